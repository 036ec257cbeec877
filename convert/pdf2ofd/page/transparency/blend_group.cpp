#include "convert/pdf2ofd/page/transparency/blend_group.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/page/state/page_build.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/transparency/offscreen_raster.h"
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
  std::vector<PageObject> lent(std::make_move_iterator(first),
                               std::make_move_iterator(ctx.objects.end()));
  ctx.objects.erase(first, ctx.objects.end());
  std::optional<RgbaImage> raster = draw_offscreen(ctx, lent, true);
  put_group_back(ctx, lent);
  return raster;
}

// The objects [begin, end) of `group` drawn on transparent, lent and put
// back in place.
std::optional<RgbaImage> draw_layer(PageContext& ctx, std::vector<PageObject>& group,
                                    std::size_t begin, std::size_t end) {
  std::vector<PageObject> lent;
  lent.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) lent.push_back(std::move(group[i]));
  std::optional<RgbaImage> raster = draw_offscreen(ctx, lent, true);
  for (std::size_t i = begin; i < end; ++i) group[i] = std::move(lent[i - begin]);
  return raster;
}

// Boxes closer than one offscreen pixel may share a pixel.
bool boxes_near(const StBox& a, const StBox& b) {
  constexpr double gap = 1.0 / kOffscreenScale;
  return a.x < b.x + b.w + gap && b.x < a.x + a.w + gap && a.y < b.y + b.h + gap &&
         b.y < a.y + a.h + gap;
}

// Where each layer of the group begins, in painting order: a layer is a
// run of objects whose boundaries lie apart from one another, so that no
// pixel is painted by two of them and blending the layer drawn whole is
// blending each of its objects in turn, each over what the ones before it
// left. An object without a usable boundary is a layer of its own. After
// `max_layers` - 1 cuts the rest is one layer: its objects that overlap
// then blend as one picture, not one over another.
std::vector<std::size_t> layer_starts(const std::vector<PageObject>& group,
                                      std::size_t max_layers) {
  std::vector<std::size_t> starts{0};
  std::vector<StBox> boxes;
  bool open = true;  // the current layer takes more objects
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::optional<StBox> box = object_bounds(group[i]);
    const bool apart = open && box && std::ranges::none_of(boxes, [&](const StBox& b) {
                         return boxes_near(b, *box);
                       });
    if (i > 0 && !apart && starts.size() < max_layers) {
      starts.push_back(i);
      boxes.clear();
    }
    open = box.has_value();
    if (box) boxes.push_back(*box);
  }
  return starts;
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
  // result is then laid over the page as it stands.
  const std::optional<std::size_t> isolated = isolated_backdrop_start(ctx);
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
  // One raster per layer besides the backdrop's, as many as the budget
  // leaves (two at least, tested above); a group blended into an isolated
  // group that painted nothing before it starts from its first layer.
  const bool backdrop_empty = isolated && *isolated == ctx.group_start_index;
  const std::uint64_t rasters = offscreen_rasters_left(ctx);
  std::vector<std::size_t> starts =
      layer_starts(group, static_cast<std::size_t>(std::min<std::uint64_t>(
                              kMaxBlendLayers, backdrop_empty ? rasters : rasters - 1)));
  // Such a group of one layer over the empty backdrop is itself.
  if (backdrop_empty && starts.size() == 1) {
    put_group_back(ctx, group);
    return;
  }
  starts.push_back(group.size());

  std::size_t layer = backdrop_empty ? 1 : 0;
  std::optional<RgbaImage> blended = backdrop_empty ? draw_layer(ctx, group, starts[0], starts[1])
                                                    : draw_backdrop(ctx, backdrop_start);
  std::uint64_t drawn = 1;
  bool mismatch = false;
  for (; blended && layer + 1 < starts.size(); ++layer) {
    const std::optional<RgbaImage> source =
        draw_layer(ctx, group, starts[layer], starts[layer + 1]);
    if (!source) {
      blended.reset();
      break;
    }
    ++drawn;
    if (source->width != blended->width || source->height != blended->height) {
      mismatch = true;
      break;
    }
    auto mixed = render::blend_rgba(blended->rgba, source->rgba, blended->width, blended->height,
                                    ctx.group_blend_mode);
    if (!mixed) {
      put_group_back(ctx, group);
      ctx.rerender_total = saturating_sum(ctx.rerender_total, n);
      charge_offscreen_rasters(ctx, blended->width, blended->height, drawn);
      warn_blend_once(ctx, "混合模式合成失败，按普通透明度合成");
      return;
    }
    blended->rgba = std::move(*mixed);
  }
  if (!blended) {
    put_group_back(ctx, group);
    warn_blend_once(ctx, "混合模式扁平化栅格化失败，按普通透明度合成");
    return;
  }
  ctx.rerender_total = saturating_sum(ctx.rerender_total, n);
  const std::uint32_t w = blended->width;
  const std::uint32_t h = blended->height;
  charge_offscreen_rasters(ctx, w, h, drawn);
  if (mismatch) {
    put_group_back(ctx, group);
    return;
  }

  const std::optional<PixelRect> rect = raster_pixel_rect(*box, w, h);
  std::optional<std::vector<std::uint8_t>> crop;
  if (rect)
    crop = render::crop_rgba(blended->rgba, w, h, rect->x0, rect->y0, rect->x1 - rect->x0,
                             rect->y1 - rect->y0);
  std::optional<PageObject> image;
  if (crop) image = offscreen_image_object(ctx, *crop, *rect, start);
  // The raster is charged like any object; past the page's build budget
  // the group stays as its objects, already charged.
  if (!image || !take_page_build(ctx, *image)) {
    put_group_back(ctx, group);
    return;
  }
  ++ctx.flatten_count;
  ctx.objects.push_back(std::move(*image));
}

}  // namespace ofd::pdf2ofd
