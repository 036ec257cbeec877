/*
 * Keeps the page's count of drawn offscreen pixels, draws object lists through the raster service
 * and turns pixels into image objects. A caller first asks whether its rasters fit the budget,
 * then draws, then charges the size really drawn; drawing charges nothing by itself. The image
 * functions share one path: encode to PNG, register the bytes as a resource, build an object that
 * fills its boundary. Budget arithmetic saturates, so a huge page reads as too large instead of
 * wrapping to a small number.
 */
#include "convert/pdf2ofd/page/transparency/offscreen_raster.h"

#include <cmath>
#include <limits>

#include "convert/pdf2ofd/page/state/clip.h"
#include "render/image/png_encode.h"

namespace ofd::pdf2ofd {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// ceil(max(mm, 0) · 3.78f), saturating; NaN counts as 0.
std::uint64_t page_side_pixels(double mm) {
  // Written as a negated test so that NaN, which fails every ordered comparison, also returns
  // here.
  if (!(mm > 0)) return 0;
  const double v = std::ceil(mm * kOffscreenScale);
  // Tested before the cast, which is undefined for a double outside the integer's range; the
  // literal itself rounds to 2^64.
  return v >= 18446744073709551615.0 ? kSaturated : static_cast<std::uint64_t>(v);
}

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  // Dividing finds the overflow without causing it, and a == 0 must be kept away from the
  // division.
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

}  // namespace

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return b > kSaturated - a ? kSaturated : a + b;
}

bool offscreen_pixels_fit(const PageContext& ctx) {
  return offscreen_rasters_left(ctx) >= 2;
}

std::uint64_t offscreen_rasters_left(const PageContext& ctx) {
  const std::uint64_t one =
      saturating_product(page_side_pixels(ctx.page_width), page_side_pixels(ctx.page_height));
  // An overspent budget must return here, as the unsigned subtraction below would wrap.
  if (ctx.offscreen_pixels > kOffscreenPixelBudget) return 0;
  // Also keeps a zero divisor from the division below.
  if (one == 0) return kSaturated;
  // A 210 x 297 mm page makes 794 x 1123 = 891662 pixels, so an untouched budget holds 75 rasters.
  return (kOffscreenPixelBudget - ctx.offscreen_pixels) / one;
}

void charge_offscreen_pixels(PageContext& ctx, std::uint32_t width, std::uint32_t height) {
  charge_offscreen_rasters(ctx, width, height, 2);
}

void charge_offscreen_rasters(PageContext& ctx, std::uint32_t width, std::uint32_t height,
                              std::uint64_t count) {
  // Widened first: the product of two 32-bit sides can overflow 32 bits but fits 64.
  ctx.offscreen_pixels = saturating_sum(ctx.offscreen_pixels,
                                        saturating_product(count, std::uint64_t{width} * height));
}

std::optional<RgbaImage> draw_offscreen(PageContext& ctx, std::vector<PageObject>& objects,
                                        bool transparent) {
  return ctx.services.rasters->rasterize_via_ofd(objects, ctx.page_width, ctx.page_height,
                                                 static_cast<float>(kOffscreenScale), transparent,
                                                 raster_resources_of(ctx.resource_registry));
}

namespace {

std::optional<ImageObject> raster_image_of_png(
    PageContext& ctx, std::expected<std::vector<std::uint8_t>, std::string> png,
    const StBox& boundary) {
  // Leaves before a key, an id or the image count is used up.
  if (!png) return std::nullopt;
  ResourceRegistry& registry = ctx.resource_registry;
  const std::uint64_t key = take_image_key(registry);
  const std::uint64_t resource = register_image_resource(registry, key, std::move(*png), "png");
  ++ctx.report.images;
  ImageObject image;
  image.props.id = next_id(registry);
  const ImageFrame frame = upright_image_frame(boundary);
  image.props.boundary = frame.boundary;
  image.props.ctm = frame.ctm;
  image.resource_id = resource;
  return image;
}

}  // namespace

std::optional<ImageObject> new_raster_image(PageContext& ctx, std::span<const std::uint8_t> rgba,
                                            std::uint32_t width, std::uint32_t height,
                                            const StBox& boundary) {
  return raster_image_of_png(ctx, render::encode_rgba_png(rgba, width, height), boundary);
}

std::optional<ImageObject> new_opaque_raster_image(PageContext& ctx,
                                                   std::span<const std::uint8_t> rgb,
                                                   std::uint32_t width, std::uint32_t height,
                                                   const StBox& boundary) {
  return raster_image_of_png(ctx, render::encode_sampled_rgb_png(rgb, width, height), boundary);
}

std::optional<PageObject> offscreen_image_object(PageContext& ctx, std::span<const std::uint8_t> rgba,
                                                 const PixelRect& rect,
                                                 const GraphicsState& clip_state) {
  // Back from pixels to millimetres: pixels 378 to 756 become a start of 100 mm and a width of 100
  // mm.
  const StBox boundary{rect.x0 / kOffscreenScale, rect.y0 / kOffscreenScale,
                       (rect.x1 - rect.x0) / kOffscreenScale, (rect.y1 - rect.y0) / kOffscreenScale};
  std::optional<ImageObject> image =
      new_raster_image(ctx, rgba, rect.x1 - rect.x0, rect.y1 - rect.y0, boundary);
  if (!image) return std::nullopt;
  image->props.clips = state_clip_list(clip_state, ctx.base_ctm, boundary.x, boundary.y);
  for (Clip& clip : image->props.clips) clip.trans_flag = false;  // in the Boundary's space, not the CTM's
  return PageObject{std::move(*image)};
}

}  // namespace ofd::pdf2ofd
