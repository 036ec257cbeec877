// Format sniffing, the size cap and PNG output.
#include "render/image/image_decode.h"

#include <fmt/format.h>

#include <cstring>

#include "render/limits.h"

namespace ofd::render {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> sig) {
  // std::equal reads as many bytes as the signature has, so shorter input must be turned away
  // first.
  if (bytes.size() < sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), bytes.begin());
}

}  // namespace

ImageFormat sniff_image_format(std::span<const std::uint8_t> b) {
  if (starts_with(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
  if (starts_with(b, {0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
  if (starts_with(b, {'G', 'I', 'F', '8', '7', 'a'}) || starts_with(b, {'G', 'I', 'F', '8', '9', 'a'}))
    return ImageFormat::Gif;
  // Two letters are a weak signature, so the length must also cover the smallest headers: 14 bytes
  // of file header and 12 of core header.
  if (starts_with(b, {'B', 'M'}) && b.size() >= 26) return ImageFormat::Bmp;
  if (starts_with(b, {'I', 'I', 0x2A, 0x00}) || starts_with(b, {'M', 'M', 0x00, 0x2A}))
    return ImageFormat::Tiff;
  return ImageFormat::Unknown;
}

namespace detail {

bool decode_size_fits(std::uint64_t w, std::uint64_t h) {
  // Either side alone over the cap would overflow the product.
  return w != 0 && h != 0 && w <= kMaxDecodedImageBytes && h <= kMaxDecodedImageBytes &&
         w * h * 4 <= kMaxDecodedImageBytes;
}

std::expected<void, std::string> check_decode_size(std::uint64_t w, std::uint64_t h) {
  // A side of 0 is reported with this same text, because decode_size_fits refuses it too.
  if (!decode_size_fits(w, h)) return std::unexpected(fmt::format("图像尺寸 {}×{} 超出解码上限", w, h));
  return {};
}

std::string decode_failure(std::string_view why) { return fmt::format("图像解码失败: {}", why); }

}  // namespace detail

std::expected<ImageData, std::string> decode_raster_image(std::span<const std::uint8_t> bytes) {
  // The signature alone picks the decoder. If that decoder fails, its error is returned and no
  // other format is tried.
  switch (sniff_image_format(bytes)) {
    case ImageFormat::Png:
      return detail::decode_png(bytes);
    case ImageFormat::Jpeg:
      return detail::decode_jpeg(bytes);
    case ImageFormat::Gif:
      return detail::decode_gif(bytes);
    case ImageFormat::Bmp:
      return detail::decode_bmp(bytes);
    case ImageFormat::Tiff:
      return detail::decode_tiff(bytes);
    case ImageFormat::Unknown:
      break;
  }
  return std::unexpected(std::string("无法识别的图像格式"));
}

void unpremultiply_rgba(std::span<std::uint8_t> px) {
  // The bound leaves a trailing group of fewer than four bytes untouched.
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    const unsigned a = px[i + 3];
    if (a == 255) continue;
    // Zero alpha has no colour to recover and would divide by zero below.
    if (a == 0) {
      px[i] = px[i + 1] = px[i + 2] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
      // colour above its alpha would exceed 255, as 200 at alpha 100 gives 510, hence the cap.
      const unsigned v = (px[i + c] * 255u + a / 2) / a;
      px[i + c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
}

ImageData image_from_premultiplied(const Pixmap& pixmap) {
  // Works on a copy, so the caller's pixmap stays premultiplied.
  std::vector<std::uint8_t> px = pixmap.rgba;
  unpremultiply_rgba(px);
  return new_image_data(std::move(px), pixmap.width, pixmap.height);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Pixmap& canvas,
                                                                 PngRowFilter filter) {
  // The row callback below copies straight from the canvas by row offset, so a buffer of the wrong
  // length has to be refused before encoding starts.
  if (canvas.width == 0 || canvas.height == 0 ||
      canvas.rgba.size() != std::size_t{canvas.width} * canvas.height * 4)
    return std::unexpected(std::string("画布尺寸与像素数据不符"));
  const std::size_t row_size = std::size_t{canvas.width} * 4;
  return encode_rgba_png_rows(
      canvas.width, canvas.height,
      [&](std::uint32_t y, std::span<std::uint8_t> out) {
        // The row is copied into the encoder's buffer and converted there, so the const canvas is
        // left alone and no second full-size image is needed. The source is found from y, not from
        // a running position.
        std::memcpy(out.data(), canvas.rgba.data() + row_size * y, row_size);
        unpremultiply_rgba(out);
      },
      filter);
}

}  // namespace ofd::render
