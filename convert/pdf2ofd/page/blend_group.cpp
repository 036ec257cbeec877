#include "convert/pdf2ofd/page/blend_group.h"

#include <iterator>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/page/offscreen_raster.h"
#include "convert/pdf2ofd/page/page_geometry.h"
#include "render/blend/blend_rgba.h"

namespace ofd::pdf2ofd {
namespace {

void put_group_back(PageContext& ctx, std::vector<PageObject>& group) {
  ctx.objects.insert(ctx.objects.end(), std::make_move_iterator(group.begin()),
                     std::make_move_iterator(group.end()));
}

// Where the innermost isolated group that holds the whole pending group
// began; none when the group blends with the page.
std::optional<std::size_t> isolated_backdrop_start(const PageContext& ctx) {
  const auto& starts = ctx.isolated_group_starts;
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    if (*it <= ctx.group_start_index) return *it;
  }
  return std::nullopt;
}

// The backdrop the group blends with: the whole page so far on white, or
// what an isolated group painted from `start` on, on transparent (the
// objects are lent and put back in place).
std::optional<RgbaImage> draw_backdrop(PageContext& ctx, std::size_t start) {
  if (start == 0) return draw_offscreen(ctx, ctx.objects, false);
  const auto first = ctx.objects.begin() + static_cast<std::ptrdiff_t>(start);
  std::vector<PageObject> lent(std::make_move_iterator(first), std::make_move_iterator(ctx.objects.end()));
  ctx.objects.erase(first, ctx.objects.end());
  std::optional<RgbaImage> raster = draw_offscreen(ctx, lent, true);
  put_group_back(ctx, lent);
  return raster;
}

}  // namespace

void flatten_blend_group(PageContext& ctx) {
  if (!ctx.group_start_state) return;
  const GraphicsState start = std::move(*ctx.group_start_state);
  ctx.group_start_state.reset();
  if (ctx.isolation_depth > 0 || ctx.smask_capture) {
    warn_blend_once(ctx, "混合模式位于图案/软掩码组内，按普通透明度合成");
    return;
  }
  if (ctx.group_start_index >= ctx.objects.size()) return;
  // Inside an isolated group the group's objects blend with what that
  // group painted before them, over its own transparent backdrop; the
  // result is then laid over the page as it stands. With nothing painted
  // before them there is nothing to blend with: the objects as painted
  // are that result.
  const std::optional<std::size_t> isolated = isolated_backdrop_start(ctx);
  if (isolated && *isolated == ctx.group_start_index) return;
  const std::size_t backdrop_start = isolated.value_or(0);

  if (ctx.flatten_count >= kMaxFlattenings) {
    warn_blend_once(ctx, "单页混合模式扁平化次数超限，其余按普通透明度合成");
    return;
  }
  const std::size_t n = ctx.objects.size() - backdrop_start;
  if (n > kMaxFlattenObjects || saturating_sum(ctx.rerender_total, n) > kMaxRerenderedObjects) {
    warn_blend_once(ctx, "混合模式扁平化需重算的内容过多，按普通透明度合成");
    return;
  }
  if (!offscreen_pixels_fit(ctx)) {
    warn_blend_once(ctx, "单页离屏栅格化像素超预算，按普通透明度合成");
    return;
  }

  const auto first = ctx.objects.begin() + static_cast<std::ptrdiff_t>(ctx.group_start_index);
  std::vector<PageObject> group(std::make_move_iterator(first),
                                std::make_move_iterator(ctx.objects.end()));
  ctx.objects.erase(first, ctx.objects.end());
  const std::optional<StBox> box = objects_bounds(group);
  if (!box) {
    put_group_back(ctx, group);
    return;
  }

  std::optional<RgbaImage> backdrop = draw_backdrop(ctx, backdrop_start);
  std::optional<RgbaImage> source =
      backdrop ? draw_offscreen(ctx, group, true) : std::optional<RgbaImage>{};
  if (!backdrop || !source) {
    put_group_back(ctx, group);
    warn_blend_once(ctx, "混合模式扁平化栅格化失败，按普通透明度合成");
    return;
  }
  ctx.rerender_total = saturating_sum(ctx.rerender_total, n);
  const std::uint32_t w = backdrop->width;
  const std::uint32_t h = backdrop->height;
  charge_offscreen_pixels(ctx, w, h);
  if (source->width != w || source->height != h) {
    put_group_back(ctx, group);
    return;
  }

  auto blended = render::blend_rgba(backdrop->rgba, source->rgba, w, h, ctx.group_blend_mode);
  if (!blended) {
    put_group_back(ctx, group);
    warn_blend_once(ctx, "混合模式合成失败，按普通透明度合成");
    return;
  }
  const std::optional<PixelRect> rect = raster_pixel_rect(*box, w, h);
  std::optional<std::vector<std::uint8_t>> crop;
  if (rect) crop = render::crop_rgba(*blended, w, h, rect->x0, rect->y0, rect->x1 - rect->x0, rect->y1 - rect->y0);
  std::optional<PageObject> image;
  if (crop) image = offscreen_image_object(ctx, *crop, *rect, start);
  if (!image) {
    put_group_back(ctx, group);
    return;
  }
  ++ctx.flatten_count;
  ctx.objects.push_back(std::move(*image));
}

}  // namespace ofd::pdf2ofd
