// Page creation, striped pages and region placement.
//
// A striped page whose page information leaves the height open is common in
// scanned files: its height becomes known only from the end-of-stripe
// segments (and from the regions drawn on it). Such a page starts with no
// rows and grows, in the default pixel colour, to each end-of-stripe row + 1
// and to the bottom of each region placed on it, never beyond the caps;
// every stripe after the first therefore lands on the page.
#include "codecs/jbig2/detail/page.h"

#include <algorithm>

#include "base/byte_order.h"
#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

namespace {

constexpr std::uint32_t kOpenHeight = 0xFFFFFFFF;

// Work units of filling `pixels` page pixels.
std::uint64_t fill_work(std::uint64_t pixels) {
  return (pixels + kPageFillPixelsPerUnit - 1) / kPageFillPixelsPerUnit;
}

// Grows an open-height page to `rows` rows, held within the caps.
void grow_open_page(Jbig2Context& ctx, std::uint64_t rows) {
  if (!ctx.page || !ctx.page_height_open) return;
  Jbig2Bitmap& page = *ctx.page;
  std::uint64_t limit = kMaxBitmapSide;
  if (page.width > 0) limit = std::min<std::uint64_t>(limit, kMaxBitmapPixels / page.width);
  rows = std::min(rows, limit);
  if (rows <= page.height) return;
  if (!ctx.budget.charge(fill_work((rows - page.height) * page.width))) return;
  page.data.resize(page.stride * rows, ctx.page_default_pixel ? 0xFF : 0x00);
  page.height = static_cast<std::uint32_t>(rows);
}

}  // namespace

void handle_page_info(Jbig2Context& ctx, const Jbig2Segment& seg) {
  const std::uint32_t width = base::load_be32(seg.data, 0);
  const std::uint32_t height = base::load_be32(seg.data, 4);
  const bool open = height == kOpenHeight;
  if (!bitmap_fits_caps(width, open ? 0 : height)) return;
  if (!ctx.budget.charge(fill_work(std::uint64_t{width} * (open ? 0 : height)))) return;
  const int default_pixel = (seg.data[16] >> 2) & 1;
  ctx.page = make_bitmap(width, open ? 0 : height, default_pixel ? 0xFF : 0x00);
  ctx.page_height_open = open;
  ctx.page_default_pixel = default_pixel;
  ctx.page_blank = !open;
}

void handle_end_of_stripe(Jbig2Context& ctx, const Jbig2Segment& seg) {
  grow_open_page(ctx, std::uint64_t{base::load_be32(seg.data, 0)} + 1);
}

void place_region(Jbig2Context& ctx, const Jbig2Bitmap& region, const RegionInfo& info) {
  if (ctx.budget.exhausted) return;
  if (!ctx.page) {
    ctx.page = make_bitmap(region.width, region.height, 0);
    ctx.page_height_open = false;
    ctx.page_default_pixel = 0;
  }
  const std::int64_t bottom = std::int64_t{info.y} + region.height;
  if (bottom > 0) grow_open_page(ctx, static_cast<std::uint64_t>(bottom));
  if (!ctx.budget.charge(std::uint64_t{region.width} * region.height)) return;
  compose_region(*ctx.page, region, info.x, info.y, info.op);
  ctx.page_blank = false;
}

bool region_replaces_page(const Jbig2Context& ctx, const RegionInfo& info) {
  constexpr std::uint8_t kOr = 0, kXor = 2, kReplace = 4;
  return ctx.page && ctx.page_blank && ctx.page_default_pixel == 0 && !ctx.page_height_open &&
         info.x == 0 && info.y == 0 && info.width == ctx.page->width &&
         info.height == ctx.page->height &&
         (info.op == kOr || info.op == kXor || info.op == kReplace);
}

Jbig2Bitmap take_blank_page(Jbig2Context& ctx) {
  Jbig2Bitmap page = std::move(*ctx.page);
  ctx.page.reset();
  return page;
}

void adopt_as_page(Jbig2Context& ctx, Jbig2Bitmap region) {
  ctx.page = std::move(region);
  ctx.page_blank = false;
}

}  // namespace ofd::codecs::jbig2
