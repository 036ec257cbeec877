// Pattern dictionary data, big-endian:
//   0     flags: bit 0 HDMMR, bits 1-2 HDTEMPLATE
//   1     HDPW, pattern width (1 to 127 accepted)
//   2     HDPH, pattern height
//   3..6  GRAYMAX (at most 0xFFFF accepted)
//   7..   the collective bitmap, (GRAYMAX + 1) * HDPW by HDPH, MMR or
//         arithmetic coded
//
// The arithmetic collective bitmap takes its first adaptive pixel one
// pattern to the left, so each pattern is coded against the one before it.
#include "codecs/jbig2/detail/pattern_dict.h"

#include "base/byte_order.h"
#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/mmr.h"
#include "codecs/jbig2/detail/symbol_dict.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

std::optional<std::vector<Jbig2Bitmap>> decode_pattern_dictionary(const Jbig2Segment& seg,
                                                                  WorkBudget& budget) {
  const std::span<const std::uint8_t> data = seg.data;
  if (data.size() < 7) return std::nullopt;
  const bool mmr = (data[0] & 1) != 0;
  const unsigned tmpl = (data[0] >> 1) & 3;
  const std::uint32_t pw = data[1];
  const std::uint32_t ph = data[2];
  const std::uint32_t gray_max = base::load_be32(data, 3);
  if (pw < 1 || pw > kMaxPatternWidth || ph < 1 || gray_max > kMaxGrayMax) return std::nullopt;
  const std::uint64_t count = std::uint64_t{gray_max} + 1;
  const std::uint64_t width = count * pw;
  if (!bitmap_fits_caps(width, ph)) return std::nullopt;
  // Decoding the collective bitmap, then cutting it into patterns.
  if (!budget.charge((mmr ? 1 : kArithmeticPixelWork) * width * ph + width * ph)) {
    return std::nullopt;
  }

  const auto w = static_cast<std::uint32_t>(width);
  Jbig2Bitmap collective;
  if (mmr) {
    MmrBitReader reader{data.subspan(7)};
    collective = mmr_decode_region(reader, w, ph);
  } else {
    GenericRegionParams gp;
    gp.width = w;
    gp.height = ph;
    gp.gb_template = tmpl;
    gp.at.push_back({static_cast<std::int8_t>(-static_cast<int>(pw)), 0});
    if (tmpl == 0) {
      gp.at.push_back({-3, -1});
      gp.at.push_back({2, -2});
      gp.at.push_back({-2, -2});
    }
    collective = decode_generic_region(data.subspan(7), gp);
  }
  std::vector<Jbig2Bitmap> patterns;
  patterns.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t g = 0; g < count; ++g) {
    patterns.push_back(extract_bitmap_columns(collective, g * pw, (g + 1) * pw));
  }
  return patterns;
}

void handle_pattern_dict_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  auto patterns = decode_pattern_dictionary(seg, ctx.budget);
  if (patterns) ctx.pattern_dicts[seg.number] = std::move(*patterns);
}

}  // namespace ofd::codecs::jbig2
