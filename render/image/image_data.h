// ImageData: a decoded image, the one picture record of the renderer.
//
// Every image that reaches a drawing surface, every pattern tile and every
// seal picture is an ImageData: 8-bit R, G, B, A bytes with straight (not
// premultiplied) alpha, rows top to bottom, no row padding. The drawing
// surfaces read `pixels`, `width` and `height`; the raster surface also asks
// for the premultiplied form (image_pixmap), which is made once per image
// and kept inside it.
//
// Images are shared between the render context's caches, paints and the
// surfaces through std::shared_ptr<const ImageData>; the premultiplied memo
// is the only part that changes after construction. Like the rest of one
// page drawing it belongs to a single thread and takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ofd::render {

// A premultiplied picture for the rasterizer: R, G, B, A bytes with colour
// already multiplied by alpha, rows top to bottom, no padding.
struct Pixmap {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ImageData {
  std::vector<std::uint8_t> pixels;  // straight RGBA, normally width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The premultiplied form: a memo filled by image_pixmap only, for an
  // image whose pixels no longer change. Copies share the pixmap handle.
  mutable std::shared_ptr<const Pixmap> pixmap_cache;
};

using SharedImage = std::shared_ptr<const ImageData>;

// The pixels as given (their length is not compared with the size here).
ImageData new_image_data(std::vector<std::uint8_t> pixels, std::uint32_t width,
                         std::uint32_t height);

// No pixels, 0 x 0.
ImageData empty_image_data();

// A copy of the pixels and size; the memo's pixmap handle is shared.
ImageData clone_image_data(const ImageData& image);

// The image with every alpha byte a replaced by floor(a * f / 255), where f
// is round(max(alpha, 0) * 255) clamped to 0..255 (NaN gives 0). An alpha
// of 1 or more gives an unchanged copy.
ImageData apply_image_alpha(const ImageData& image, double alpha);

// A box-filtered reduction to at most (w, h) pixels, never an enlargement:
// each target is min(requested, source) with 0 asking for 1. Colour is
// averaged weighted by alpha, alpha plainly. An image already at the target
// size comes back as a copy. The pixel buffer must hold width * height * 4
// bytes (callers pass decoded images only).
ImageData resample_image(const ImageData& image, std::uint32_t w, std::uint32_t h);

// The rows of resample_image(image, w, h) handed to `row` one at a time,
// top to bottom, as (row index, pointer to its target-width x 4 bytes,
// valid during the call), without the whole reduction held: for a caller
// that converts each row into its own form. At the image's own size the
// rows are the image's.
void resample_image_rows(const ImageData& image, std::uint32_t w, std::uint32_t h,
                         const std::function<void(std::uint32_t, const std::uint8_t*)>& row);

// The premultiplied form (colour c of a pixel with alpha a != 255 becomes
// floor((c * a + 127) / 255)), made on the first call and the same handle
// afterwards. None for an empty image, one wider than 536,870,911 pixels,
// or one whose buffer is not width * height * 4 bytes.
std::shared_ptr<const Pixmap> image_pixmap(const ImageData& image);

// "ImageData { pixels: [..], width: .., height: .. }": the record's content
// in the debug text form of the drawing records (records/record_debug.h).
// The premultiplied memo is derived data and is not part of it.
std::string debug_text(const ImageData& image);

}  // namespace ofd::render
