/*
 * Answers both image calls alike: visible content goes to warn_step_once, hidden content has no
 * effect, and neither the image nor its key is read.
 */
#include "convert/pdf2ofd/document/image_placement.h"

namespace ofd::pdf2ofd {

void ImagePlacement::place_image_xobject(PageContext& ctx, std::uint64_t /*image_key*/,
                                         const pdf::ImageXObject& /*image*/) {
  if (!content_hidden(ctx)) warn_step_once(ctx, "图像");
}

void ImagePlacement::place_inline_image(PageContext& ctx, const pdf::ImageXObject& /*image*/) {
  if (!content_hidden(ctx)) warn_step_once(ctx, "图像");
}

}  // namespace ofd::pdf2ofd
