// ImagePlacement: the image side of the page interpreter (ImagePort) for
// one conversion.
//
// An image is converted (image_convert.h) and registered as an image
// resource once per key and document; every drawing, first or not, gets
// an ImageObject of its own with a fresh id. Keys:
//   - an image XObject: the object number of its reference;
//   - an inline image: kInlineImageKeyTag with SipHash-1-3 (keys: Width
//     and Height) of its data below it, so it never meets an XObject's
//     object number;
//   - a stencil mask (ImageMask true) of either kind: the key above and
//     the fill colour it is painted in, hashed into the kStencilKeyTag
//     space (inline stencils keep the inline tag), so one mask drawn in
//     two colours gives two resources.
// Raster keys of the interpreter count down from 2^64 - 1 and stay above
// both tags.
//
// Placement: the image's unit square (first sample row at the top) mapped
// through the CTM and the page's base matrix; the Boundary is the
// axis-aligned box of the four mapped corners (NaN corners left out). An
// upright, unmirrored placement fills that box with no CTM; any other
// (mirrored, rotated, skewed) carries the CTM that maps the image's unit
// square into the box, and its clips then lie in the untransformed box
// (trans_flag false: written with an Area CTM of their own, which the
// image's CTM does not move). A box that is not finite or has no area records
// "图像几何非法，已跳过" (SkippedObject) and places nothing; the resource
// made for it stays. Alpha: fill alpha × group alpha when below 0.999.
// Hidden content converts and places nothing.
//
// An image mask painted in a pattern (place_image_mask_in_paint): the
// pattern's objects are drawn over the image's Boundary, on transparent,
// at a whole multiple of the mask's own resolution of at least
// kOffscreenScale pixels per millimetre (at most kMaxStencilPaintScale,
// within the page's offscreen pixel budget, which it is charged), and
// every pixel whose centre falls outside the image or
// on a sample the stencil does not paint is made transparent; the picture
// becomes one upright raster image without clips (the objects were drawn
// with theirs). When no raster is made (the budget is spent, the raster
// port fails, the frame cannot be inverted) it records
// "图案填充的图像蒙版无法栅格化，已按填充色绘制" (ImageUnsupported) and the
// interpreter places the mask in the fill colour.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/pdf2ofd/page/state/image_port.h"
#include "convert/pdf2ofd/page/state/page_context.h"

namespace ofd::pdf2ofd {

inline constexpr std::uint64_t kInlineImageKeyTag = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kStencilKeyTag = std::uint64_t{1} << 61;

// The key of an inline image: the tag and the hash of its Width, Height
// and data (the data as raw_image_data gives it; Width and Height alone
// when that fails).
std::uint64_t inline_image_key(PageContext& ctx, const pdf::ImageXObject& image);

// The key a stencil mask painted in `rgb` is filed under.
std::uint64_t stencil_image_key(std::uint64_t key, std::uint32_t rgb);

class ImagePlacement final : public ImagePort {
 public:
  void place_image_xobject(PageContext& ctx, std::uint64_t image_key,
                           const pdf::ImageXObject& image) override;
  void place_inline_image(PageContext& ctx, const pdf::ImageXObject& image) override;
  bool place_image_mask_in_paint(PageContext& ctx, const pdf::ImageXObject& image,
                                 std::vector<PageObject>& paint) override;
};

}  // namespace ofd::pdf2ofd
