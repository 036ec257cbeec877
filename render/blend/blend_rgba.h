// Blend compositing of RGBA images.
//
// OFD has no blend modes, so the PDF to OFD conversion flattens a PDF
// transparency group with a blend mode other than Normal into a picture: it
// renders the backdrop and the group to RGBA images of one size, composites
// them here under the PDF blend mode (ISO 32000-1, 11.3.5), cuts out the
// part it needs and places that as an image object.
//
// Images here are plain byte strings: width x height pixels, rows top to
// bottom, R, G, B, A bytes with straight alpha unless said otherwise, no
// row padding. Every operation answers "no result" (an empty optional)
// instead of failing: zero sizes, byte counts that do not match the size,
// widths beyond the rasterizer's row limit and crop rectangles that start
// outside the image. The caller decides what to warn about.
//
// The composite is Cairo's, the rasterizer of the raster surface; it works
// on premultiplied 8-bit values, so a blended channel may differ by one
// step from an exact evaluation of the blend formula.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "render/image/image_data.h"

namespace ofd::render {

// The separable and non-separable blend modes of PDF; Normal is plain
// source-over.
enum class BlendMode {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
};

// The mode a PDF name stands for: the text trimmed of Unicode white space
// and of every leading "/", then compared exactly (case matters). Empty
// and "Compatible" are Normal; any other unknown name is none.
std::optional<BlendMode> parse_blend_mode(std::string_view name);

// The premultiplied copy: each colour byte c of a pixel with alpha a
// becomes (c * a + 127) / 255, truncated; alpha stays. None for a zero
// size, a byte count other than width * height * 4, or a width above
// kMaxPixmapWidth.
std::optional<Pixmap> premultiply_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                       std::uint32_t height);

// The source drawn over the backdrop one to one under the mode (the PDF
// compositing formula with shape and opacity 1), as straight RGBA of the
// same size. Un-premultiplying: alpha 255 is left as it is, alpha 0 gives
// colour 0, otherwise c * (255 / alpha as a 32-bit float), rounded half
// away from zero and clamped to 0..255. None when either input fails
// premultiply_rgba at the given size.
std::optional<std::vector<std::uint8_t>> blend_rgba(std::span<const std::uint8_t> backdrop,
                                                    std::span<const std::uint8_t> source,
                                                    std::uint32_t width, std::uint32_t height,
                                                    BlendMode mode);

// The rectangle (x, y, w, h) of the image, clamped to its right and bottom
// edges, rows packed. None unless x < width, y < height, w > 0, h > 0 and
// the byte count is width * height * 4.
std::optional<std::vector<std::uint8_t>> crop_rgba(std::span<const std::uint8_t> pixels,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                                   std::uint32_t h);

}  // namespace ofd::render
