// ImagePlacement: the image side of the page interpreter (ImagePort) for
// one conversion.
//
// An image XObject or inline image is meant to be converted once per image
// key into an OFD image resource and placed as an ImageObject under the
// current graphics state. In this build placement is a frame: hidden
// content places nothing, and a visible image records the step's warning
// ("图像尚未转换，已跳过", once per page) instead of an object.
#pragma once

#include "convert/pdf2ofd/page/image_port.h"
#include "convert/pdf2ofd/page/page_context.h"

namespace ofd::pdf2ofd {

class ImagePlacement final : public ImagePort {
 public:
  void place_image_xobject(PageContext& ctx, std::uint64_t image_key,
                           const pdf::ImageXObject& image) override;
  void place_inline_image(PageContext& ctx, const pdf::ImageXObject& image) override;
};

}  // namespace ofd::pdf2ofd
