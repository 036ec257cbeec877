// The image decoding layer of the whole system: PNG, JPEG, GIF, BMP and
// TIFF recognised by content (never by file name), decoded to 8-bit RGBA
// with straight alpha, and PNG encoding of premultiplied canvases.
//
// PNG goes through libpng, JPEG through libjpeg-turbo (CMYK and
// Adobe-inverted CMYK end as RGB), GIF through giflib (the first frame on
// its logical screen), TIFF through libtiff (the first directory); BMP has a
// small decoder of its own (uncompressed 1, 4, 8, 16, 24 and 32 bits, and
// the bit-field forms). Every decoder checks width x height x 4 against
// kMaxDecodedImageBytes (limits.h) from the header, before it allocates.
//
// Thread-safe: no decoder keeps state between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "render/image/image_data.h"
#include "render/image/png_encode.h"

namespace ofd::render {

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff };

// The format named by the leading bytes (signatures: 89 "PNG" 0D 0A 1A 0A;
// FF D8 FF; "GIF87a"/"GIF89a"; "BM"; "II*\0"/"MM\0*").
ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes);

// Decodes a PNG, JPEG, GIF, BMP or TIFF file. Errors are texts:
//   "无法识别的图像格式"                  no known signature
//   "图像尺寸 {}×{} 超出解码上限"         header size over the cap
//   "图像解码失败: {}"                    the decoder's own complaint
std::expected<ImageData, std::string> decode_raster_image(std::span<const std::uint8_t> bytes);

// The samples of a four-component JPEG exactly as stored, four bytes a
// pixel, rows top first: read as YCCK when `ycck`, else as CMYK, whatever
// the file's own Adobe segment says, and never converted or inverted (the
// caller owns the colour rules). Refused before any pixel is allocated:
// a side above `max_side` or over the decoding cap ("图像尺寸 {}×{} 超出解码
// 上限"); a file of another component count or one libjpeg rejects
// ("图像解码失败: {}").
struct JpegSamples {
  std::vector<std::uint8_t> samples;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::expected<JpegSamples, std::string> decode_jpeg_four_components(
    std::span<const std::uint8_t> bytes, bool ycck, std::uint32_t max_side);

// A PNG file (8 bits per sample, RGBA) of a premultiplied canvas, colour
// un-premultiplied row by row on the way (png_encode.h); the encoder's
// complaint as text on failure.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(
    const Pixmap& canvas, PngRowFilter filter = PngRowFilter::Adaptive);

// The straight-alpha image of a premultiplied pixmap: a pixel with alpha
// 255 is copied, a transparent one becomes 0, 0, 0, 0, others have each
// colour c turned into c * 255 / alpha rounded and capped at 255.
ImageData image_from_premultiplied(const Pixmap& pixmap);
// The same rule in place over premultiplied R, G, B, A bytes.
void unpremultiply_rgba(std::span<std::uint8_t> pixels);

namespace detail {
// The per-format decoders behind decode_raster_image.
std::expected<ImageData, std::string> decode_png(std::span<const std::uint8_t> bytes);
std::expected<ImageData, std::string> decode_jpeg(std::span<const std::uint8_t> bytes);
std::expected<ImageData, std::string> decode_gif(std::span<const std::uint8_t> bytes);
std::expected<ImageData, std::string> decode_bmp(std::span<const std::uint8_t> bytes);
std::expected<ImageData, std::string> decode_tiff(std::span<const std::uint8_t> bytes);
// "图像尺寸 {}×{} 超出解码上限" when w x h x 4 is over the cap or a side is 0.
std::expected<void, std::string> check_decode_size(std::uint64_t w, std::uint64_t h);
// The same test without a message, for frames that must build no string.
bool decode_size_fits(std::uint64_t w, std::uint64_t h);
std::string decode_failure(std::string_view why);
}  // namespace detail

}  // namespace ofd::render
