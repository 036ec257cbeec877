// PNG through libpng's simplified reader, which handles every colour type,
// bit depth, palette and tRNS chunk and hands back 8-bit RGBA.
#include <png.h>

#include <cstring>

#include "render/image/image_decode.h"

namespace ofd::render::detail {

std::expected<ImageData, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return std::unexpected(decode_failure(image.message));
  if (auto ok = check_decode_size(image.width, image.height); !ok) {
    png_image_free(&image);
    return std::unexpected(ok.error());
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return std::unexpected(decode_failure(why));
  }
  return new_image_data(std::move(pixels), image.width, image.height);
}

}  // namespace ofd::render::detail
