// Bitmap operations shared by the JBIG2 region decoders.
//
// Every bitmap is made through make_bitmap, which enforces the caps of
// limits.h before it allocates; a request beyond them yields a 1 x 1 white
// bitmap, the last guard behind the callers' own tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// True when a width x height bitmap is within the caps (side and area).
bool bitmap_fits_caps(std::uint64_t width, std::uint64_t height);

// A width x height bitmap with every byte set to `fill` (0x00 white, 0xFF
// black including the spare bits), or a 1 x 1 white bitmap beyond the caps.
Jbig2Bitmap make_bitmap(std::uint32_t width, std::uint32_t height, std::uint8_t fill);

// `white` itself when it is a width x height bitmap, else a new all-white
// one (1 x 1 beyond the caps). The caller hands over storage it knows to be
// all white, spare bits included, so that a decoder can fill it in place.
Jbig2Bitmap white_bitmap_from(Jbig2Bitmap white, std::uint32_t width, std::uint32_t height);

// A region's starting bitmap: all white, or all black inside the width with
// the spare bits clear when `default_pixel` is 1. 1 x 1 beyond the caps.
Jbig2Bitmap new_region_bitmap(std::uint32_t width, std::uint32_t height, int default_pixel);

// ORs every set pixel of `src` into `dst` at offset (x, y); pixels that fall
// outside `dst` are skipped.
void or_bitmap_at(Jbig2Bitmap& dst, const Jbig2Bitmap& src, std::int32_t x, std::int32_t y);

// Number of set bits in the whole buffer (spare bits included).
std::uint64_t count_black_bits(const Jbig2Bitmap& bitmap);

// Pixel access without bounds checks; callers keep x < width, y < height.
inline int pixel_at(const Jbig2Bitmap& b, std::uint32_t x, std::uint32_t y) {
  return (b.data[y * b.stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}
inline void set_pixel(Jbig2Bitmap& b, std::uint32_t x, std::uint32_t y, int v) {
  std::uint8_t& byte = b.data[y * b.stride + (x >> 3)];
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
  byte = v ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

// Sets pixels [from, to) of one row (row points at its first byte).
void fill_row_span(std::uint8_t* row, std::uint32_t from, std::uint32_t to);

}  // namespace ofd::codecs::jbig2
