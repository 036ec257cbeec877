// The decoder chain for embedded images.
#include "render/image/image_bytes.h"

#include "codecs/jpx/jpx.h"
#include "render/image/image_decode.h"
#include "render/limits.h"

namespace ofd::render {

std::optional<ImageData> decode_jpx_image(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return std::nullopt;
  const bool codestream = b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51;
  // The signature is tested at bytes 4 to 7 because a JP2 file opens with a four-byte box length.
  const bool jp2 = b.size() > 7 && b[4] == 0x6A && b[5] == 0x50 && b[6] == 0x20 && b[7] == 0x20;
  if (!codestream && !jp2) return std::nullopt;
  auto img = codecs::decode_jpx(b);
  if (!img) return std::nullopt;
  // A buffer shorter than its stated size is refused here, since new_image_data does not compare
  // the two.
  if (img->rgba.size() < std::uint64_t{img->width} * img->height * 4) return std::nullopt;
  return new_image_data(std::move(img->rgba), img->width, img->height);
}

// Nothing is checked here: the data must hold stride * height bytes and a row at least width bits.
// decode_image_bytes tests both before calling.
ImageData bitmap_to_image(const codecs::jbig2::Jbig2Bitmap& bitmap) {
  std::vector<std::uint8_t> px(std::size_t{bitmap.width} * bitmap.height * 4);
  std::uint8_t* o = px.data();
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* row = bitmap.data.data() + std::size_t{y} * bitmap.stride;
    for (std::uint32_t x = 0; x < bitmap.width; ++x, o += 4) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
      const std::uint8_t v = black ? 0 : 255;
      o[0] = o[1] = o[2] = v;
      o[3] = 255;
    }
  }
  return new_image_data(std::move(px), bitmap.width, bitmap.height);
}

std::optional<ImageData> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  // A failure drops the error text and goes on to the next decoder, even when the signature was
  // recognised. A JBIG2 bitmap that fails the checks below falls through likewise.
  if (auto img = decode_raster_image(bytes)) return std::move(*img);
  if (auto bitmap = codecs::jbig2::decode_jbig2(bytes)) {
    // The page bitmap becomes four bytes a pixel: the same cap as any
    // decoded image.
    if (std::uint64_t{bitmap->width} * bitmap->height * 4 <= kMaxDecodedImageBytes &&
        bitmap->data.size() >= bitmap->stride * bitmap->height && bitmap->stride * 8 >= bitmap->width)
      return bitmap_to_image(*bitmap);
  }
  return decode_jpx_image(bytes);
}

}  // namespace ofd::render
