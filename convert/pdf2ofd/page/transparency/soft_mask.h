// Soft masks: the objects painted while an ExtGState soft mask is in force
// are captured (ext_gstate.h starts the capture, the object sink fills it)
// and, when the mask ends (the state that carried it is gone, another mask
// is set, the page ends), replaced by one PNG image whose alpha carries
// the mask.
//
// Applying a capture:
//   1. Nothing captured: nothing to do. Captured objects without a finite
//      boundary go back unmasked (they draw no pixels to mask).
//   2. The mask group (/G, a form) is run into objects of its own, as a
//      transparency group is: in the coordinate system of the ctm the mask
//      was set in, with the form's matrix and bounding-box clip, its own
//      resources (typed and named: ExtGState, ColorSpace, Shading), the
//      clips in force when the mask was set (they are in page space
//      already; those in force when it ends may lie elsewhere), and blend
//      mode Normal, no soft mask and alphas of 1, as every transparency
//      group starts. Masks set inside a mask group are applied within it,
//      up to kMaxSoftMaskNesting groups deep; deeper ones stay unmasked.
//   3. A /G that does not resolve to a form, or whose content does not
//      decode, leaves the content unmasked with a warning (each time):
//        "软掩码组 {} 无法解析，按无掩码基线渲染"
//        "软掩码组 {} 内容流解码失败，按无掩码基线渲染: {}"
//      A group that paints nothing masks everything away when the mask's
//      backdrop value (a luminosity mask's backdrop_luminosity, an alpha
//      mask's last /BC component, 0 without) is 0 (the content is discarded) and masks by the
//      backdrop value otherwise.
//   4. Only small masks are drawn: more than kMaxMaskObjects mask objects,
//      or captured content other than exactly one non-image object, goes
//      back unmasked in its order, without a message.
//   5. With the page's offscreen pixels spent (offscreen_raster.h): back
//      unmasked with "软掩码栅格化像素超预算，按无掩码基线渲染" (BlendApprox,
//      every time).
//   6. The mask objects and the content are drawn on transparent at
//      kOffscreenScale, combined over the content's pixel box
//      (combine_soft_mask) and placed as an image without clips (the
//      content was drawn with its own) at the place in paint order where
//      the capture began.
//      A raster not made, rasters of different sizes, an empty box or a PNG
//      failure put the content back unmasked without a message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {

void apply_soft_mask(PageContext& ctx);

using TransferTable = std::array<std::uint8_t, 256>;

// One table per transfer function of the mask: entry j the nearest byte to
// clamp(f(j / 255), 0, 1) · 255 (f's first output; 1 when it gives none;
// j itself when it fails).
std::vector<TransferTable> soft_mask_transfer_tables(const SoftMask& mask);

// The luminosity of a mask's backdrop /BC (`backdrop`) in its group's
// colour space of `components` components (1 gray, 3 RGB, 4 CMYK by the
// naive formula; 0: unknown, taken from /BC's length): 0.3 R + 0.59 G +
// 0.11 B of the colour, components clamped to 0..1 (non-finite 0),
// missing ones 0. Without /BC every component is 0: black, but white in a
// CMYK space. A space of another count gives 0.
double backdrop_luminosity(const std::optional<std::vector<double>>& backdrop, std::size_t components);

// The masked content over `rect`: straight RGBA rows of the rect, the
// content's colour with its alpha times the mask value U of each pixel.
// Both rasters are width x height straight RGBA (a pixel past the end of
// either counts as all zero); `backdrop` d is the mask's backdrop value.
//   alpha mask       U = d where the mask is fully transparent, else its
//                    alpha (through the first table when there is one)
//   luminosity mask  L = (0.3 R + 0.59 G + 0.11 B) / 255, the group over
//                    the backdrop U = clamp((1 − a) d + L a, 0, 1), then U
//                    through the first table: the transfer function maps
//                    the mask's value, so the backdrop passes through it
//                    too (an inverting function shows what the group left
//                    unpainted over a black backdrop); outside
//                    `group_box` (the corners, in pixels, of the group's
//                    bounding box on the raster; empty: no outside) U = d
//                    untransferred, as poppler and MuPDF take it
// A pixel is outside the box when its centre is.
std::vector<std::uint8_t> combine_soft_mask(std::span<const std::uint8_t> mask,
                                            std::span<const std::uint8_t> content,
                                            std::uint32_t width, const PixelRect& rect, bool alpha,
                                            double backdrop,
                                            std::span<const TransferTable> tables,
                                            std::span<const StPos> group_box = {});

}  // namespace ofd::pdf2ofd
