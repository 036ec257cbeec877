// ImagePort: how the page interpreter places images, which the document
// driver's image conversion turns into OFD image resources.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/page_object.h"
#include "pdf/object/image_dict.h"

namespace ofd::pdf2ofd {

struct PageContext;

class ImagePort {
 public:
  virtual ~ImagePort() = default;

  // place_image_xobject: Do on an image XObject. `image_key` is the object
  // number of the XObject's reference (the generation is not part of the
  // key), under which the image is converted once per conversion. Emits an
  // ImageObject for the current graphics state into the object sink,
  // unless the content is hidden or the geometry is unusable ("图像几何非法，
  // 已跳过"). Nothing is returned and nothing fails.
  virtual void place_image_xobject(PageContext& ctx, std::uint64_t image_key,
                                   const pdf::ImageXObject& image) = 0;

  // place_inline_image: BI ... ID ... EI, with the stream record the content
  // parser built; the same as above, an identical inline image filed
  // before being reused.
  virtual void place_inline_image(PageContext& ctx, const pdf::ImageXObject& image) = 0;

  // place_image_mask_in_paint: an image mask (ImageMask true) drawn while
  // the fill is a pattern. `paint` is what the pattern paints over the
  // image's unit square, objects of the page the call may change; the
  // stencil cuts them out, and the result, one raster image, goes into the
  // object sink. False, with nothing emitted, when that cannot be done
  // (the mask does not decode, no raster can be made); the caller then
  // places the image mask in the fill colour as any other.
  virtual bool place_image_mask_in_paint(PageContext& ctx, const pdf::ImageXObject& image,
                                         std::vector<PageObject>& paint) = 0;
};

}  // namespace ofd::pdf2ofd
