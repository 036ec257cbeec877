// Image conversion: one PDF image (an image XObject, or the stream record
// the content parser builds for an inline image) to one encoded image file
// for the package: the image's own JPEG bytes where nothing needs to
// change, else a PNG of 8-bit straight-alpha RGBA.
//
// By the reader's last image filter (raw_image_data keeps it for inline
// images too, so an inline JPEG stays a JPEG and an inline JBIG2 image
// takes the JBIG2 route):
//   JPXDecode     decoded by the codecs, SMask applied; failure: a light
//                 grey placeholder (Width and Height clamped to 1..4096,
//                 a one-pixel darker border) and, once per page, the
//                 warning "JPX 图像解码失败，已用浅灰占位图替代";
//   DCTDecode     taken from the SOI marker on (bytes before it dropped;
//                 no SOI: nothing); four components: the stored CMYK or YCCK samples
//                 converted here (Adobe-marked CMYK is stored inverted;
//                 YCCK's K is the black ink, 0 for none);
//                 otherwise the bytes unchanged as "jpg", or, with an
//                 SMask or a stencil Mask (or no frame header found),
//                 decoded by the shared image decoders and masked;
//   JBIG2Decode   the globals first, the data, decoded; when that fails
//                 once more with the end-of-page and end-of-file segments
//                 appended; black on white, Decode [1 0] swapping them;
//                 a stencil (ImageMask) paints its black bits in the fill
//                 colour and leaves the rest clear;
//   anything else decoded by the reader (decode_image_data), then sample
//                 by sample through the image's colour model, with
//                 stencils in the fill colour, colour-key masks and SMask;
//                 fax data is one grey sample a pixel whatever space it
//                 names, and a bare family name (/CalGray) reads as its
//                 family's device space.
// A /Mask that is a stencil image stream cuts the image out where the
// stencil would not paint, on every route; an SMask overrides it.
//
// Exactly once, on every path:
//   - predictors: the reader's Flate and LZW decoders undo every
//     Predictor (2 and 10 to 15), so the samples reaching this step are
//     never predicted and nothing here undoes a predictor;
//   - Decode [1 0] on 1-bit data: decode_image_data complements the bytes
//     when BitsPerComponent is present and 1. What is left here is a
//     stencil mask without BitsPerComponent, whose Decode chooses the
//     painted polarity, and the CCITT BlackIs1 flag (the fax decoder
//     always gives packed bits, 1 white and 0 black).
//
// Size: Width × Height × 4 is checked against the decoding cap
// (render::kMaxDecodedImageBytes, 512 MiB) before anything is decoded or
// allocated on the sample path and before the JBIG2 page becomes pixels;
// the JPEG decoders check their header sizes. Such an image yields
// nothing, and the first on a page records "图像尺寸 {}×{} 超出上限，已跳过"
// (ImageUnsupported).
//
// Every other failure yields nothing; placement draws nothing and records
// the page's one warning (warn_image_dropped).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/core/primitive.h"
#include "pdf/object/color_space.h"
#include "pdf/object/image_dict.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

struct ConvertedImage {
  std::vector<std::uint8_t> bytes;  // the complete file
  std::string_view ext;             // "png" or "jpg"
};

std::optional<ConvertedImage> convert_image_xobject(PageContext& ctx,
                                                    const pdf::ImageXObject& image);

// Records that an image was drawn but yields nothing (its data does not
// decode, a coding the decoders pass over, no colour space, ...): the
// warning "图像无法转换，已跳过（{coding}，{Width}×{Height}）"
// (ImageUnsupported), once per page; the flag is the one the size refusal
// sets, so a page gets one such warning in all.
void warn_image_dropped(PageContext& ctx, const pdf::ImageXObject& image);

// The bits of a stencil as they are read for painting: 1 bit a pixel in
// rows of ⌈Width / 8⌉ bytes, the reader's decoding done (fax data as the
// decoder packs it, BlackIs1 applied), and whether a sample is painted when its bit is
// 1 (`painted_bit`) or 0. Bits past the rows count as 0.
struct StencilRows {
  std::vector<std::uint8_t> rows;
  std::uint32_t width = 0, height = 0;
  bool painted_bit = false;
  bool painted(std::uint32_t x, std::uint32_t y) const {
    const std::uint64_t byte = std::uint64_t{y} * ((width + 7) / 8) + x / 8;
    const bool bit = byte < rows.size() && ((rows[byte] >> (7 - x % 8)) & 1);
    return bit == painted_bit;
  }
};

// The stencil of an image mask (ImageMask true) in any coding the reader
// decodes (fax and JBIG2 data included), its Decode applied; none for
// another image, one past the decoding cap, or data that does not decode.
std::optional<StencilRows> decode_stencil_mask(PageContext& ctx, const pdf::ImageXObject& image);

// The paint colour of a stencil mask drawn now: the fill colour as RGB
// bytes (CMYK by the naive formula; no colour black).
Rgb24 stencil_fill_rgb(const PageContext& ctx);

// Writes every pixel's alpha from the image's SMask (nearest neighbour when
// the sizes differ; Decode [1 0] inverts; Matte is not used). A JPEG 2000
// coded SMask gives its decoded grey at 8 bits. True without
// an SMask, for an SMask or image side of 0 (pixels unchanged), and when
// applied; false when the SMask does not resolve or decode or its
// BitsPerComponent is outside 1..16.
bool apply_image_smask(pdf::ObjectResolver& resolver, const pdf::ImageXObject& image,
                       std::vector<std::uint8_t>& pixels, std::uint32_t width,
                       std::uint32_t height);

// Each Integer or Number v as round(v × scale) clamped to 0..255; other
// values skipped.
std::vector<std::uint8_t> color_key_bytes(std::span<const pdf::Primitive> values, double scale);

// Consecutive bytes as pairs (a last odd byte is dropped).
std::vector<std::pair<std::uint8_t, std::uint8_t>> byte_pairs(std::span<const std::uint8_t> bytes);

// A Separation or DeviceN space's alternate and tint transform in usable
// form (clone_color_space); none for every other space.
std::optional<TintSpace> tint_color_space(const pdf::ColorSpace& space);

}  // namespace ofd::pdf2ofd
