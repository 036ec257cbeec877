#include "convert/pdf2ofd/document/images/image_placement.h"

#include <array>

#include "base/siphash.h"
#include "convert/pdf2ofd/document/images/image_convert.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/records/conversion_report.h"

namespace ofd::pdf2ofd {

namespace {

constexpr std::uint64_t kKeyHashMask = kStencilKeyTag - 1;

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

  // The image's unit square with its first row at the top, (u, v) with v
  // down, is PDF image space (u, 1 - v).
  const CtMatrix to_page =
      concat_matrix(concat_matrix(CtMatrix{1, 0, 0, -1, 0, 1}, ctx.gstate.ctm), ctx.base_ctm);
  const std::optional<ImageFrame> frame = image_frame(to_page);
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

}  // namespace ofd::pdf2ofd
