// Generic region segment data, big-endian:
//   0..16  region segment information
//   17     flags: bit 0 MMR, bits 1-2 GBTEMPLATE, bit 3 TPGDON
//   18..   AT pixels (arithmetic only): 4 pairs for template 0, else 1;
//          each a signed X byte then a signed Y byte, read while both bytes
//          are in the data
//   then   the coded data
// The end-of-data marker and row count that follow an immediate region of
// open length are not looked for: the stream parse has already given such a
// segment every remaining byte.
#include "codecs/jbig2/detail/generic_region_segment.h"

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/debug_log.h"
#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/mmr.h"
#include "codecs/jbig2/detail/page.h"
#include "codecs/jbig2/detail/region_info.h"

namespace ofd::codecs::jbig2 {

void handle_generic_region_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  const std::optional<RegionInfo> info = read_region_info(seg.data);
  if (!info || seg.data.size() < kRegionInfoSize + 1) return;
  const std::uint8_t flags = seg.data[17];
  const bool mmr = (flags & 1) != 0;

  GenericRegionParams params;
  params.width = info->width;
  params.height = info->height;
  params.gb_template = (flags >> 1) & 3;
  params.tpgdon = (flags & 8) != 0;
  std::size_t offset = kRegionInfoSize + 1;
  if (!mmr) {
    for (unsigned i = 0; i < generic_at_count(params.gb_template); ++i) {
      if (offset + 2 > seg.data.size()) break;
      params.at.push_back({static_cast<std::int8_t>(seg.data[offset]),
                           static_cast<std::int8_t>(seg.data[offset + 1])});
      offset += 2;
    }
  }
  if (!bitmap_fits_caps(params.width, params.height)) return;
  // A region that makes a blank page a copy of itself is decoded into the
  // page and never placed: only its decoding is charged, so that a page of
  // the largest size coded as one region fits the budget's ceiling.
  const bool into_page = seg.seg_type != 36 && region_replaces_page(ctx, *info);
  if (!ctx.budget.charge(
          decoding_work(mmr ? 1 : kArithmeticPixelWork, params.width, params.height)))
    return;

  Jbig2Bitmap white = into_page ? take_blank_page(ctx) : Jbig2Bitmap{};
  const std::span<const std::uint8_t> coded = seg.data.subspan(offset);
  Jbig2Bitmap region;
  if (mmr) {
    MmrBitReader reader{coded};
    region = mmr_decode_region(reader, params.width, params.height, std::move(white));
  } else {
    region = decode_generic_region(coded, params, std::move(white), &ctx.budget);
  }
  log_generic_result(seg, region);

  if (ctx.is_referred(seg.number)) {
    ctx.region_results[seg.number] = StoredRegion{region, info->x, info->y};
  }
  if (into_page) {
    adopt_as_page(ctx, std::move(region));
  } else if (seg.seg_type != 36) {
    place_region(ctx, region, *info);
  }
}

}  // namespace ofd::codecs::jbig2
