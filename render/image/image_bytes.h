// Encoded image bytes of any kind the documents embed, to pixels: the
// common raster formats (image_decode.h), then JBIG2, then JPEG 2000, the
// first decoder that accepts the bytes winning. Names and declared formats
// play no part.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codecs/jbig2/jbig2.h"
#include "render/image/image_data.h"

namespace ofd::render {

// PNG, JPEG, GIF, BMP or TIFF; else JBIG2; else JPEG 2000; else none.
std::optional<ImageData> decode_image_bytes(std::span<const std::uint8_t> bytes);

// JPEG 2000 bytes (a codestream beginning FF 4F FF 51, or a JP2 file whose
// bytes 4 to 7 are "jP  ") as RGBA; none for anything else or a failure.
std::optional<ImageData> decode_jpx_image(std::span<const std::uint8_t> bytes);

// Set bits opaque black, clear bits opaque white.
ImageData bitmap_to_image(const codecs::jbig2::Jbig2Bitmap& bitmap);

}  // namespace ofd::render
