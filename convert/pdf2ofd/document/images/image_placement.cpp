#include "convert/pdf2ofd/document/images/image_placement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/siphash.h"
#include "convert/pdf2ofd/document/images/image_convert.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/paint/pattern_fill.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/transparency/offscreen_raster.h"
#include "convert/pdf2ofd/records/conversion_report.h"

namespace ofd::pdf2ofd {

namespace {

constexpr std::uint64_t kKeyHashMask = kStencilKeyTag - 1;

// The image's unit square with its first row at the top, (u, v) with v
// down, is PDF image space (u, 1 - v).
CtMatrix image_to_page(const PageContext& ctx) {
  return concat_matrix(concat_matrix(CtMatrix{1, 0, 0, -1, 0, 1}, ctx.gstate.ctm), ctx.base_ctm);
}

// `object` moved on the page by (dx, dy): its boundary origin and, for a
// pattern colour it paints with (placed on the page, not in the object's
// boundary), the pattern's position.
void move_painted_object(PageObject& object, double dx, double dy) {
  move_object_origin(object, dx, dy);
  GraphicProps* props = nullptr;
  if (auto* path = std::get_if<PathObject>(&object.variant())) props = &path->props;
  if (auto* text = std::get_if<TextObject>(&object.variant())) props = &text->props;
  if (props == nullptr) return;
  for (std::optional<ColorFill>* fill : {&props->fill_color, &props->stroke_color}) {
    auto* pattern = *fill ? std::get_if<PatternColor>(&static_cast<ColorFillVariant&>(**fill)) : nullptr;
    if (pattern == nullptr) continue;
    CtMatrix ctm = pattern->ctm ? *pattern->ctm : CtMatrix{};
    ctm.e += dx;
    ctm.f += dy;
    pattern->ctm = ctm;
  }
}

// The raster of an image mask painted in a pattern: at the mask's own
// resolution (its samples per millimetre along the longer-sampled edge)
// times the least whole number that reaches kOffscreenScale, so that the
// mask's samples cover whole pixels and keep sharp edges; at most
// kMaxStencilPaintScale, and kOffscreenScale when the page's offscreen
// pixels left do not take that; none when they do not take even that.
struct PaintRaster {
  float scale = 0;
};

std::optional<PaintRaster> paint_raster(const PageContext& ctx, const pdf::ImageDict& info,
                                        const CtMatrix& to_page, const StBox& box) {
  const double along_u = info.width / std::hypot(to_page.a, to_page.b);
  const double along_v = info.height / std::hypot(to_page.c, to_page.d);
  const double own = std::max(along_u, along_v);
  double scale = kOffscreenScale;
  if (std::isfinite(own) && own > 0)
    scale = std::min(own * std::max(1.0, std::ceil(kOffscreenScale / own)), kMaxStencilPaintScale);
  const std::uint64_t left =
      ctx.offscreen_pixels < kOffscreenPixelBudget ? kOffscreenPixelBudget - ctx.offscreen_pixels : 0;
  for (const double s : {scale, kOffscreenScale}) {
    // The sides as the raster port makes them: round(mm × scale), at least 1.
    const double w = std::max(1.0, std::round(box.w * static_cast<float>(s)));
    const double h = std::max(1.0, std::round(box.h * static_cast<float>(s)));
    if (w * h <= static_cast<double>(left))
      return PaintRaster{static_cast<float>(s)};
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t inline_image_key(PageContext& ctx, const pdf::ImageXObject& image) {
  std::span<const std::uint8_t> data;
  auto raw = pdf::raw_image_data(image, ctx.resolver);
  if (raw) data = *raw->data;
  const std::uint64_t h = base::siphash13(data, image.info.width, image.info.height);
  return kInlineImageKeyTag | (h & kKeyHashMask);
}

std::uint64_t stencil_image_key(std::uint64_t key, std::uint32_t rgb) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(key >> (8 * i));
  const std::uint64_t h = base::siphash13(bytes, rgb, 0);
  return (key & kInlineImageKeyTag) | kStencilKeyTag | (h & kKeyHashMask);
}

void ImagePlacement::place_image_xobject(PageContext& ctx, std::uint64_t image_key,
                                         const pdf::ImageXObject& image) {
  if (content_hidden(ctx)) return;
  ResourceRegistry& registry = ctx.resource_registry;
  if (image.info.image_mask) image_key = stencil_image_key(image_key, stencil_fill_rgb(ctx));
  std::uint64_t resource_id = 0;
  if (const auto known = registry.image_ids.find(image_key); known != registry.image_ids.end()) {
    resource_id = known->second;
  } else {
    auto converted = convert_image_xobject(ctx, image);
    if (!converted) {
      warn_image_dropped(ctx, image);
      return;
    }
    ctx.report.images += 1;
    resource_id = register_image_resource(registry, image_key, std::move(converted->bytes),
                                          converted->ext);
  }

  const std::optional<ImageFrame> frame = image_frame(image_to_page(ctx));
  if (!frame) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, "图像几何非法，已跳过");
    return;
  }

  ImageObject object;
  object.props.id = next_id(registry);
  object.props.boundary = frame->boundary;
  object.props.ctm = frame->ctm;
  const double alpha = ctx.gstate.fill_alpha * ctx.gstate.group_alpha;
  if (alpha < 0.999) object.props.alpha = alpha;
  // The clips lie in the Boundary's space, which the CTM (the image's
  // unit square) must not move.
  object.props.clips =
      state_clip_list(ctx.gstate, ctx.base_ctm, frame->boundary.x, frame->boundary.y);
  for (Clip& clip : object.props.clips) clip.trans_flag = false;
  object.resource_id = resource_id;
  push_page_object(ctx, PageObject(std::move(object)));
}

void ImagePlacement::place_inline_image(PageContext& ctx, const pdf::ImageXObject& image) {
  if (content_hidden(ctx)) return;
  place_image_xobject(ctx, inline_image_key(ctx, image), image);
}

bool ImagePlacement::place_image_mask_in_paint(PageContext& ctx, const pdf::ImageXObject& image,
                                               std::vector<PageObject>& paint) {
  const CtMatrix to_page = image_to_page(ctx);
  const std::optional<ImageFrame> frame = image_frame(to_page);
  if (!frame) return false;
  const std::optional<StencilRows> stencil = decode_stencil_mask(ctx, image);
  if (!stencil) return false;
  const StBox& box = frame->boundary;
  const CtMatrix& m = frame->ctm;
  const double det = m.a * m.d - m.b * m.c;
  const std::optional<PaintRaster> size = paint_raster(ctx, image.info, to_page, box);
  std::optional<RgbaImage> raster;
  if (size && det != 0 && std::isfinite(det)) {
    for (PageObject& object : paint) move_painted_object(object, -box.x, -box.y);
    raster = ctx.services.rasters->rasterize_via_ofd(paint, box.w, box.h, size->scale, true,
                                                     raster_resources_of(ctx.resource_registry));
  }
  if (!raster || raster->width == 0 || raster->height == 0 ||
      raster->rgba.size() < std::size_t{raster->width} * raster->height * 4) {
    push_warning(ctx.report, WarningKind::ImageUnsupported, ctx.page_number,
                 "图案填充的图像蒙版无法栅格化，已按填充色绘制");
    return false;
  }
  charge_offscreen_rasters(ctx, raster->width, raster->height, 1);
  // Each raster pixel's centre back in the image's unit square, through the
  // inverse of the frame's CTM; outside the square or on a sample the
  // stencil does not paint, the pattern is cut away.
  const double px = box.w / raster->width, py = box.h / raster->height;
  for (std::uint32_t y = 0; y < raster->height; ++y) {
    for (std::uint32_t x = 0; x < raster->width; ++x) {
      const double qx = (x + 0.5) * px - m.e, qy = (y + 0.5) * py - m.f;
      const double u = (m.d * qx - m.c * qy) / det, v = (m.a * qy - m.b * qx) / det;
      const bool inside = u >= 0 && u < 1 && v >= 0 && v < 1;
      const bool shown =
          inside && stencil->painted(std::min(static_cast<std::uint32_t>(u * stencil->width), stencil->width - 1),
                                     std::min(static_cast<std::uint32_t>(v * stencil->height), stencil->height - 1));
      if (!shown) raster->rgba[(std::size_t{y} * raster->width + x) * 4 + 3] = 0;
    }
  }
  std::optional<ImageObject> object = new_raster_image(ctx, raster->rgba, raster->width, raster->height, box);
  if (!object) return false;
  push_page_object(ctx, PageObject(std::move(*object)));
  return true;
}

}  // namespace ofd::pdf2ofd
