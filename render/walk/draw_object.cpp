// Object dispatch, images, videos, composites, clips and pattern tiles.
#include "render/walk/draw_object.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "core/model/affine.h"
#include "core/package/part_map.h"
#include "render/geometry/path_geometry.h"
#include "render/image/image_bytes.h"
#include "render/limits.h"
#include "render/raster/pixmap_target.h"
#include "render/walk/object_style.h"

namespace ofd::render {

// Draws a tree of page objects onto a RenderTarget and renders pattern cells into tiles.
// draw_object dispatches on the object's kind; blocks recurse directly, while a composite copies
// its unit's objects, rewrites their position and alpha for the place of use and hands them back
// to draw_object. Nested draws share one RenderContext, which holds the image and tile caches, the
// stack of open composites and the remaining budgets, so the stack and the offscreen depth must be
// restored after each nested draw. Clips are applied after save_state and last until the matching
// restore_state.
void translate_geometry(PathGeometry& geometry, double dx, double dy) {
  transform_geometry(geometry, CtMatrix{1, 0, 0, 1, dx, dy});
}

// The caller must have saved the target's state, and ends the clips by restoring it. The order of
// the moves matters: with a clip boundary at (2, 3), a CTM that scales by 2 and an object boundary
// at (10, 20), the clip's point (0, 0) goes to (2, 3), then (4, 6), then (14, 26). The width and
// height of the boundaries are not used.
void apply_clips(RenderTarget& target, const std::vector<Clip>& clips,
                 const std::optional<StBox>& boundary, const std::optional<CtMatrix>& ctm) {
  for (const Clip& clip : clips) {
    PathGeometry g = build_path_geometry(clip.cmds);
    if (clip.boundary) translate_geometry(g, clip.boundary->x, clip.boundary->y);
    // An Area's CTM stands in for the object's; an area of Clips
    // TransFlag="false" (older files) is not moved by the object's CTM
    // either.
    if (clip.ctm)
      transform_geometry(g, *clip.ctm);
    else if (ctm && clip.trans_flag)
      transform_geometry(g, *ctm);
    if (boundary) translate_geometry(g, boundary->x, boundary->y);
    target.clip_path(g);
  }
}

// ---- composites ----------------------------------------------------------------

namespace {

// Drops the translation, for objects whose Boundary corner has already taken it.
CtMatrix linear_part(const CtMatrix& m) { return CtMatrix{m.a, m.b, m.c, m.d, 0, 0}; }

// A clip's own matrix, the identity when it has none. Placement gives the
// composite's matrix to the clips that have their own and to those the
// object's CTM does not move; the others follow the object's placed CTM.
CtMatrix clip_ctm(const Clip& clip) { return clip.ctm.value_or(CtMatrix{}); }

// Rewrites one object of a composite in place: mc is the composite's matrix, u its origin on the
// page and factor its alpha. What has to change depends on whether mc exists and whether the
// object has a Boundary, since a Boundary carries the position and the CTM must then not carry it
// as well.
void place_one(PageObject& object, const std::optional<CtMatrix>& mc, Point u, double factor) {
  if (auto* block = std::get_if<PageBlock>(&object)) {
    for (PageObject& inner : block->objects) place_one(inner, mc, u, factor);
    return;
  }
  // The pointer is null for a kind without props, so a new kind of that sort needs its own early
  // return above, as blocks have.
  GraphicProps& props = *std::visit(
      [](auto& o) -> GraphicProps* {
        if constexpr (requires { o.props; })
          return &o.props;
        else
          return nullptr;  // blocks returned above
      },
      object.variant());
  const bool is_video = std::holds_alternative<VideoObject>(object);
  // A factor of 1 leaves the alpha field exactly as it was, unset included.
  if (!is_video && factor < 1) props.alpha = normalized_alpha(props.alpha) * factor;
  const CtMatrix offset{1, 0, 0, 1, u.first, u.second};
  auto ctm_or_identity = [&] { return props.ctm.value_or(CtMatrix{}); };
  if (mc) {
    if (props.boundary) {
      StBox& b = *props.boundary;
      // Both old coordinates are saved first, because b.x is overwritten before b.y is computed
      // from it. With a = d = 2, b = c = f = 0, e = 5 and u = (10, 10), a corner at (3, 4) moves
      // to (21, 18).
      const double ox = b.x, oy = b.y;
      b.x = u.first + mc->a * ox + mc->c * oy + mc->e;
      b.y = u.second + mc->b * ox + mc->d * oy + mc->f;
      // The square root of the area scale resizes both sides alike: a pure rotation gives 1, and
      // scales of 2 and 8 give 4 for width and height. The uneven scaling itself goes into the CTM
      // below.
      const double s = std::sqrt(std::fabs(mc->a * mc->d - mc->b * mc->c));
      b.w *= s;
      b.h *= s;
      if (is_video) return;
      // Adding e and f here too would shift the content twice, because drawing adds the Boundary
      // corner after the CTM.
      props.ctm = concat_matrix(ctm_or_identity(), linear_part(*mc));
      for (Clip& clip : props.clips)
        if (clip.ctm || !clip.trans_flag) clip.ctm = concat_matrix(clip_ctm(clip), linear_part(*mc));
    } else {
      if (is_video) return;
      // Without a Boundary nothing else can hold the position, so the CTM takes the composite's
      // whole matrix and then the origin.
      props.ctm = concat_matrix(concat_matrix(ctm_or_identity(), *mc), offset);
      for (Clip& clip : props.clips)
        if (clip.ctm || !clip.trans_flag) clip.ctm = concat_matrix(concat_matrix(clip_ctm(clip), *mc), offset);
    }
    return;
  }
  // With no composite matrix, moving the corner is enough: apply_clips adds it last, so the clips
  // move along without being touched.
  if (props.boundary) {
    props.boundary->x += u.first;
    props.boundary->y += u.second;
    return;
  }
  if (is_video) return;
  props.ctm = concat_matrix(ctm_or_identity(), offset);
  for (Clip& clip : props.clips)
    if (clip.ctm || !clip.trans_flag) clip.ctm = concat_matrix(clip_ctm(clip), offset);
}

}  // namespace

void place_composite_content(std::vector<PageObject>& objects, const std::optional<CtMatrix>& ctm,
                             Point origin, double alpha_factor) {
  for (PageObject& object : objects) place_one(object, ctm, origin, alpha_factor);
}

// ---- images ------------------------------------------------------------------------

std::optional<ImageData> apply_image_mask(const ImageData& image, const ImageData& mask) {
  if (image.width != mask.width || image.height != mask.height ||
      image.pixels.size() != mask.pixels.size())
    return std::nullopt;
  // Works on a copy, as the input may be the cached image that other objects draw from.
  ImageData out = new_image_data(image.pixels, image.width, image.height);
  for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
    // The mask is a yes-or-no test on the sum of its three colour bytes: (245, 245, 245) gives 735
    // and keeps the pixel with its own alpha, (245, 245, 244) gives 734 and clears it. The mask's
    // alpha byte is not read.
    const unsigned sum = unsigned{mask.pixels[i]} + mask.pixels[i + 1] + mask.pixels[i + 2];
    if (sum < 735) out.pixels[i + 3] = 0;
  }
  return out;
}

SharedImage load_image_resource(const RenderContext& ctx, std::uint64_t id) {
  // Null results are cached too, so a failing id is looked up, decoded and noted only once per
  // context cache.
  if (auto it = ctx.image_cache.find(id); it != ctx.image_cache.end()) return it->second;
  SharedImage result;
  // A record without a file is there and names nothing to draw; a missing
  // record is a resource the page asked for and did not get.
  if (!ctx.multimedia.contains(id)) note_missed_resource(ctx, ResourceKind::MultiMedia, id);
  if (auto path = ctx.media_files.find(id); path != ctx.media_files.end()) {
    if (PartBuffer part = find_part(ctx.package->parts, path->second)) {
      // The shared cache is keyed by the part, not the id. An empty optional means the part is not
      // known there; a null image inside it means that decoding it has already failed.
      if (auto kept = ctx.shared_images ? ctx.shared_images->find(part) : std::nullopt) {
        result = std::move(*kept);
      } else {
        if (auto img = decode_image_bytes(*part)) result = std::make_shared<const ImageData>(std::move(*img));
        if (ctx.shared_images) ctx.shared_images->insert(part, result);
      }
      // Also when another page's failure is what the shared cache kept.
      if (!result) note_left_out(ctx, LeftOutPart::ImageUnreadable, path->second);
    } else {
      note_left_out(ctx, LeftOutPart::ImageMissing, path->second);
    }
  }
  ctx.image_cache.emplace(id, result);
  return result;
}

namespace {

void draw_image_object(RenderContext& ctx, RenderTarget& target, const ImageObject& object,
                       std::optional<std::uint64_t> inherited) {
  const GraphicProps& props = object.props;
  if (props.visible == false || !object.resource_id || !props.boundary) return;
  const ObjectStyle style = resolve_object_style(ctx, props, inherited);
  const StBox& box = *props.boundary;
  std::optional<CtMatrix> placement;
  if (props.ctm && *props.ctm != CtMatrix{}) {
    // With a = 50, d = 30, no other terms and a box at (10, 20), the unit square's far corner (1,
    // 1) lands at (60, 50).
    const CtMatrix& m = *props.ctm;
    // A turn or shear without any translation fills the Boundary box
    // unturned; every other matrix maps the image's unit square.
    if (!(m.e == 0 && m.f == 0 && (m.b != 0 || m.c != 0)))
      placement = CtMatrix{m.a, m.b, m.c, m.d, m.e + box.x, m.f + box.y};
  }
  SharedImage image = load_image_resource(ctx, *object.resource_id);
  if (!image) return;
  // Set once the pixels differ from the file's. The encoded bytes may go to draw_image only while
  // this is false, since they would lack the mask or the alpha.
  bool derived = false;
  if (object.image_mask) {
    if (SharedImage mask = load_image_resource(ctx, *object.image_mask)) {
      // A mask of another size is ignored and the image is drawn unmasked, just as when the mask
      // does not load.
      if (auto masked = apply_image_mask(*image, *mask)) {
        image = std::make_shared<const ImageData>(std::move(*masked));
        derived = true;
      }
    }
  }
  // The early returns all lie above this line, which keeps save and restore paired.
  target.save_state();
  apply_clips(target, props.clips, props.boundary, props.ctm);
  if (style.alpha < 0.999) {
    image = std::make_shared<const ImageData>(apply_image_alpha(*image, style.alpha));
    derived = true;
  }
  std::optional<std::span<const std::uint8_t>> source;
  // Declared outside the block because source only views its bytes; the buffer has to live until
  // draw_image returns.
  PartBuffer part;
  if (!derived) {
    if (auto path = ctx.media_files.find(*object.resource_id); path != ctx.media_files.end()) {
      part = find_part(ctx.package->parts, path->second);
      if (part) source = std::span<const std::uint8_t>(*part);
    }
  }
  target.draw_image(*image, box, source, placement);
  target.restore_state();
}

void draw_video_object(RenderContext& ctx, RenderTarget& target, const VideoObject& object) {
  const GraphicProps& props = object.props;
  if (!props.boundary || props.visible == false) return;
  const StBox& b = *props.boundary;
  // A poster that is absent or does not load falls through to the grey outline of the box.
  if (object.poster_id) {
    if (SharedImage poster = load_image_resource(ctx, *object.poster_id)) {
      target.save_state();
      apply_clips(target, props.clips, props.boundary, props.ctm);
      target.draw_image(*poster, b, std::nullopt, std::nullopt);
      target.restore_state();
      return;
    }
  }
  const PathGeometry frame{{seg::MoveTo{b.x, b.y}, seg::LineTo{b.x + b.w, b.y},
                            seg::LineTo{b.x + b.w, b.y + b.h}, seg::LineTo{b.x, b.y + b.h}, seg::Close{}},
                           false};
  target.stroke_path(frame, paint::Solid{{0.5f, 0.5f, 0.5f, 0.8f}}, StrokeStyle{{}, 0.3, 3.86, 0, 0, 0});
}

void draw_composite_object(RenderContext& ctx, RenderTarget& target, const CompositeObject& object,
                           std::optional<std::uint64_t> inherited) {
  const GraphicProps& props = object.props;
  if (props.visible == false || !object.resource_id) return;
  auto unit = ctx.composites.find(*object.resource_id);
  if (unit == ctx.composites.end())
    return note_missed_resource(ctx, ResourceKind::CompositeUnit, *object.resource_id);
  // A unit drawn inside itself (directly or through others) stops there,
  // and so does nesting past the bound.
  if (ctx.composite_stack.size() >= kMaxCompositeDepth ||
      std::find(ctx.composite_stack.begin(), ctx.composite_stack.end(), *object.resource_id) !=
          ctx.composite_stack.end())
    return;
  // Every object of the unit counts against the page's budget, nested
  // units' objects again each time they are drawn; a unit that no longer
  // fits is left out whole.
  std::uint64_t cost = 0;
  for (const PageBlock& block : unit->second.blocks) cost += block.objects.size();
  if (cost > ctx.composite_draws_left) {
    // Emptying the budget makes later units with any objects fail as well, even small ones that
    // would still have fitted.
    ctx.composite_draws_left = 0;
    ctx.composite_budget_hit = true;
    return;
  }
  ctx.composite_draws_left -= cost;
  target.save_state();
  apply_clips(target, props.clips, props.boundary, props.ctm);
  const Point origin = props.boundary ? Point{props.boundary->x, props.boundary->y} : Point{0, 0};
  const double factor = normalized_alpha(props.alpha);
  // The id stays on the stack only while the unit's blocks are drawn, so the same unit may be used
  // again by a sibling.
  ctx.composite_stack.push_back(*object.resource_id);
  for (const PageBlock& block : unit->second.blocks) {
    // Placement changes objects in place. The unit must keep its own coordinates, or a second use
    // would start from the first one's position and alpha.
    std::vector<PageObject> copy = block.objects;
    place_composite_content(copy, props.ctm, origin, factor);
    draw_object(ctx, target, copy, inherited);
  }
  ctx.composite_stack.pop_back();
  target.restore_state();
}

}  // namespace

void draw_object(RenderContext& ctx, RenderTarget& target, const std::vector<PageObject>& objects,
                 std::optional<std::uint64_t> inherited) {
  // List order is painting order: later objects are drawn over earlier ones.
  for (const PageObject& object : objects) {
    std::visit(ofd::base::Overloaded{
                   [&](const PathObject& o) { draw_path_object(ctx, target, o, inherited); },
                   [&](const TextObject& o) { draw_text_object(ctx, target, o, inherited); },
                   [&](const ImageObject& o) { draw_image_object(ctx, target, o, inherited); },
                   [&](const VideoObject& o) { draw_video_object(ctx, target, o); },
                   [&](const CompositeObject& o) { draw_composite_object(ctx, target, o, inherited); },
                   [&](const PageBlock& o) { draw_object(ctx, target, o.objects, inherited); },
               },
               object.variant());
  }
}

// ---- pattern tiles -------------------------------------------------------------------

std::optional<Paint> render_pattern_tile(RenderContext& ctx, const PatternColor& pattern, float scale) {
  const double cw = pattern.x_step > 0 ? pattern.x_step : pattern.width;
  const double ch = pattern.y_step > 0 ? pattern.y_step : pattern.height;
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(cw > 0) || !(ch > 0)) return std::nullopt;
  // Pixels along one side, at least 1: 10 mm at scale 3.78 is 37.8 and gives 38. NaN gives 1, and
  // huge values are capped before the cast, which would be undefined for a value out of range.
  auto side = [scale](double mm) -> std::uint64_t {
    const double v = std::round(mm * scale);
    if (!(v >= 1)) return 1;
    return v > 1e12 ? std::uint64_t{1} << 40 : static_cast<std::uint64_t>(v);
  };
  const std::uint64_t w = side(cw), h = side(ch);
  // The side limits are tested first, so the product is formed only from bounded sides; two capped
  // sides of 2^40 would overflow it.
  if (w > kMaxCanvasSide || h > kMaxCanvasSide || w * h > kMaxCanvasPixels) return std::nullopt;
  if (ctx.offscreen_depth > kMaxOffscreenDepth) return std::nullopt;
  const CtMatrix ctm = pattern.ctm.value_or(CtMatrix{});

  // Same pattern, scale and level: the same tile. The level is part of the
  // key because a cell that uses its own pattern gets one level less.
  const std::string key = fmt::format("{}|{}|{}", debug_text(pattern), scale, ctx.offscreen_depth);
  // A null entry records an earlier refusal, which is returned without trying again.
  if (auto it = ctx.tile_cache.find(key); it != ctx.tile_cache.end()) {
    if (!it->second) return std::nullopt;
    return Paint{paint::Pattern{it->second, ctm, 1.0f}};
  }
  if (w * h > ctx.tile_pixels_left) {
    ctx.tile_cache.emplace(key, nullptr);
    return std::nullopt;
  }
  // Charged before the target is created and not given back if that fails.
  ctx.tile_pixels_left -= w * h;
  auto tile = new_transparent_pixmap_target(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), scale);
  if (!tile) {
    ctx.tile_cache.emplace(key, nullptr);
    return std::nullopt;
  }
  // Raised for the nested draw so that a cell painted with its own pattern meets the depth test
  // above and stops.
  ++ctx.offscreen_depth;
  // No inherited id is passed in, so the tile does not depend on which object asked for it; the
  // cache key does not name one either.
  draw_object(ctx, *tile, pattern.cell, std::nullopt);
  --ctx.offscreen_depth;
  auto image = std::make_shared<const ImageData>(tile->canvas_image());
  ctx.tile_cache.emplace(key, image);
  return Paint{paint::Pattern{image, ctm, 1.0f}};
}

}  // namespace ofd::render
