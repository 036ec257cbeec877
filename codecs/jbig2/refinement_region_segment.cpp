// Refinement region segment data, big-endian:
//   0..16  region segment information
//   17     flags: bit 0 GRTEMPLATE, bit 1 TPGRON
//   18..21 template 0 only: GRAT1 and GRAT2, signed X then Y bytes
//   then   the coded data
//
// The reference is the OR of the referred-to stored regions, each at its
// own place relative to this region, or else the page under the region.
//
// The decoded region is kept as the stream codes it, however far it moves
// from its reference: a refinement may add content to a blank reference or
// redraw a very different one, and both are legitimate streams.
#include "codecs/jbig2/detail/refinement_region_segment.h"

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/page.h"
#include "codecs/jbig2/detail/refinement_region.h"
#include "codecs/jbig2/detail/region_info.h"

namespace ofd::codecs::jbig2 {

namespace {

// The reference, or nothing when the segment refers to regions of which
// none was decoded (an intermediate text region, which is not decoded, or
// a region that was passed over): refining the page in their place would
// draw noise where the stream meant a picture.
std::optional<Jbig2Bitmap> build_reference(const Jbig2Context& ctx, const Jbig2Segment& seg,
                                           const RegionInfo& info) {
  Jbig2Bitmap ref = make_bitmap(info.width, info.height, 0);
  bool found = false;
  for (std::uint32_t number : seg.referred) {
    const auto it = ctx.region_results.find(number);
    if (it == ctx.region_results.end()) continue;
    found = true;
    const std::int64_t dx = std::int64_t{it->second.x} - info.x;
    const std::int64_t dy = std::int64_t{it->second.y} - info.y;
    if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) continue;
    or_bitmap_at(ref, it->second.bitmap, static_cast<std::int32_t>(dx),
                 static_cast<std::int32_t>(dy));
  }
  if (!found && !seg.referred.empty()) return std::nullopt;
  if (!found && ctx.page) {
    // The page under the region, moved so that page (X, Y) lands on (0, 0).
    const std::int64_t dx = -std::int64_t{info.x};
    const std::int64_t dy = -std::int64_t{info.y};
    if (dx >= INT32_MIN && dx <= INT32_MAX && dy >= INT32_MIN && dy <= INT32_MAX) {
      // The page may carry set spare bits; compose_region never reads them.
      or_bitmap_at(ref, *ctx.page, static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
    }
  }
  return ref;
}

}  // namespace

void handle_refinement_region_segment(Jbig2Context& ctx, const Jbig2Segment& seg) {
  const std::optional<RegionInfo> info = read_region_info(seg.data);
  if (!info || seg.data.size() < kRegionInfoSize + 1) return;
  if (!bitmap_fits_caps(info->width, info->height)) return;
  const std::uint8_t flags = seg.data[17];
  RefinementParams params;
  params.width = info->width;
  params.height = info->height;
  params.gr_template = flags & 1;
  params.tpgron = (flags & 2) != 0;
  std::size_t offset = kRegionInfoSize + 1;
  if (params.gr_template == 0) {
    for (int i = 0; i < 2 && offset + 2 <= seg.data.size(); ++i, offset += 2) {
      params.at.push_back({static_cast<std::int8_t>(seg.data[offset]),
                           static_cast<std::int8_t>(seg.data[offset + 1])});
    }
  }
  if (offset >= seg.data.size()) return;
  // Building the reference, then decoding the region.
  if (!ctx.budget.charge(decoding_work(1 + kArithmeticPixelWork, info->width, info->height))) {
    return;
  }

  const std::optional<Jbig2Bitmap> reference = build_reference(ctx, seg, *info);
  if (!reference) return;
  MqDecoder decoder = mq_init(seg.data.subspan(offset));
  RefinementContexts contexts;
  Jbig2Bitmap region = decode_refinement_region(decoder, contexts, params, *reference, &ctx.budget);

  if (seg.seg_type != 40) place_region(ctx, region, *info);
  if (ctx.is_referred(seg.number)) {
    ctx.region_results[seg.number] = StoredRegion{std::move(region), info->x, info->y};
  }
}

}  // namespace ofd::codecs::jbig2
