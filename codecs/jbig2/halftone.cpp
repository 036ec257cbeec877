// Halftone region data, big-endian:
//   0..16  region segment information
//   17     flags: bit 0 HMMR, 1-2 HTEMPLATE, 3 HENABLESKIP, 4-6 HCOMBOP,
//          7 HDEFPIXEL
//   18..21 HGW, 22..25 HGH: grid size (unsigned)
//   26..29 HGX, 30..33 HGY: grid origin, signed, 1/256 pixel
//   34..35 HRX, 36..37 HRY: grid vector, unsigned, 1/256 pixel
//   38..   the bit planes, most significant first
//
// The planes are turned from Gray code into plain binary in place, each
// decoded plane XORed byte-wise with the one above it, so that the gray
// value of a cell is read bit by bit from the planes. Skipping (HENABLESKIP)
// is not provided: a region that asks for it leaves the page undecodable.
//
// The planes and the cells are charged to the work budget before any of
// them is decoded or drawn: the grid may have 2^26 cells of a 127-pixel
// pattern each.
#include "codecs/jbig2/detail/halftone.h"

#include <algorithm>

#include "base/byte_order.h"
#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/mmr.h"
#include "codecs/jbig2/detail/page.h"
#include "codecs/jbig2/detail/region_info.h"
#include "codecs/jbig2/detail/text_region.h"

namespace ofd::codecs::jbig2 {

namespace {

std::vector<Jbig2Bitmap> decode_planes(std::span<const std::uint8_t> coded, bool mmr, unsigned tmpl,
                                       unsigned bpp, std::uint32_t gw, std::uint32_t gh) {
  std::vector<Jbig2Bitmap> planes(bpp);  // planes[j] holds bit j of the gray values
  MmrBitReader reader{coded};
  MqDecoder decoder = mq_init(coded);
  MqContexts contexts(generic_context_count(tmpl));
  GenericRegionParams gp;
  gp.width = gw;
  gp.height = gh;
  gp.gb_template = tmpl;
  gp.at.push_back({static_cast<std::int8_t>(tmpl <= 1 ? 3 : 2), -1});
  if (tmpl == 0) {
    gp.at.push_back({-3, -1});
    gp.at.push_back({2, -2});
    gp.at.push_back({-2, -2});
  }
  for (unsigned j = bpp; j-- > 0;) {
    if (mmr) {
      planes[j] = mmr_decode_region(reader, gw, gh);
      reader.consume(reader.count % 8);
    } else {
      planes[j] = decode_generic_mq(decoder, contexts, gp);
    }
    if (j + 1 < bpp) {
      std::vector<std::uint8_t>& d = planes[j].data;
      const std::vector<std::uint8_t>& above = planes[j + 1].data;
      const std::size_t n = std::min(d.size(), above.size());
      for (std::size_t i = 0; i < n; ++i) d[i] ^= above[i];
    }
  }
  return planes;
}

}  // namespace

std::optional<Jbig2Bitmap> decode_halftone_region(const Jbig2Segment& seg, const Jbig2Context& ctx,
                                                  WorkBudget& budget) {
  const std::span<const std::uint8_t> data = seg.data;
  const std::optional<RegionInfo> info = read_region_info(data);
  if (!info || data.size() < 38 || seg.referred.empty()) return std::nullopt;
  const auto dict = ctx.pattern_dicts.find(seg.referred.front());
  if (dict == ctx.pattern_dicts.end()) return std::nullopt;
  const std::vector<Jbig2Bitmap>& patterns = dict->second;

  const std::uint8_t flags = data[17];
  const bool mmr = (flags & 1) != 0;
  const unsigned tmpl = (flags >> 1) & 3;
  const bool skip = (flags & 8) != 0;
  const std::uint8_t op = (flags >> 4) & 7;
  const int default_pixel = (flags >> 7) & 1;
  const std::uint32_t gw = base::load_be32(data, 18);
  const std::uint32_t gh = base::load_be32(data, 22);
  const std::int64_t gx = static_cast<std::int32_t>(base::load_be32(data, 26));
  const std::int64_t gy = static_cast<std::int32_t>(base::load_be32(data, 30));
  const std::int64_t rx = base::load_be16(data, 34);
  const std::int64_t ry = base::load_be16(data, 36);
  if (!bitmap_fits_caps(info->width, info->height) || op > 4 || patterns.empty() || skip ||
      !bitmap_fits_caps(gw, gh)) {
    return std::nullopt;
  }
  const std::uint64_t num_patterns = patterns.size();
  const unsigned bpp = symbol_code_length(num_patterns);
  const std::uint32_t pw = patterns.front().width;
  const std::uint32_t ph = patterns.front().height;
  const std::uint64_t cells = std::uint64_t{gw} * gh;
  const std::uint64_t plane_pixel_work = mmr ? 1 : kArithmeticPixelWork;
  if (!budget.charge(std::uint64_t{info->width} * info->height + cells * bpp * plane_pixel_work +
                     cells * std::max<std::uint64_t>(1, std::uint64_t{pw} * ph))) {
    return std::nullopt;
  }

  Jbig2Bitmap region = make_bitmap(info->width, info->height, 0);
  if (default_pixel) region = new_region_bitmap(info->width, info->height, 1);
  if (cells == 0) return region;
  const std::vector<Jbig2Bitmap> planes = decode_planes(data.subspan(38), mmr, tmpl, bpp, gw, gh);
  const bool drawable = pw != 0 && ph != 0;
  for (std::uint32_t mg = 0; mg < gh; ++mg) {
    for (std::uint32_t ng = 0; ng < gw; ++ng) {
      std::uint64_t gray = 0;
      for (unsigned j = bpp; j-- > 0;) gray = (gray << 1) | pixel_at(planes[j], ng, mg);
      if (gray >= num_patterns || !drawable) continue;
      const std::int64_t x = (gx + std::int64_t{mg} * ry + std::int64_t{ng} * rx) >> 8;
      const std::int64_t y = (gy + std::int64_t{mg} * rx - std::int64_t{ng} * ry) >> 8;
      if (x >= region.width || y >= region.height || x + pw <= 0 || y + ph <= 0) continue;
      compose_region(region, patterns[gray], static_cast<std::int32_t>(x),
                     static_cast<std::int32_t>(y), op);
    }
  }
  return region;
}

void handle_halftone_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  const std::optional<RegionInfo> info = read_region_info(seg.data);
  if (!info) return;
  if (seg.data.size() >= 38 && (seg.data[17] & 8) != 0) {
    ctx.leave_out(LeftOutCoding::kHalftoneSkipping);
    return;
  }
  auto region = decode_halftone_region(seg, ctx, ctx.budget);
  if (region) place_region(ctx, *region, *info);
}

}  // namespace ofd::codecs::jbig2
