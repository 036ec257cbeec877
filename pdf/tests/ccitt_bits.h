// Hand-written fax bit strings for the decoder tests: "0111 10 1000" gives
// the bits in order, most significant first, spaces ignored, the last byte
// padded with zeros.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ccitt_bits {

inline std::vector<std::uint8_t> bytes_from_bits(std::string_view bits) {
  std::vector<std::uint8_t> out;
  int n = 0;
  for (const char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// Pixels of one row from a picture string: '.' white, '#' black.
inline std::vector<std::uint8_t> pixels(std::string_view picture) {
  std::vector<std::uint8_t> out;
  for (const char c : picture) {
    if (c == '.') out.push_back(0xFF);
    if (c == '#') out.push_back(0x00);
  }
  return out;
}

// One byte a pixel (0xFF white, 0x00 black, `width` a row) in the fax
// decoder's form: a bit a pixel, 1 white, the first pixel in the high bit,
// each row starting a byte and its unused bits 0.
inline std::vector<std::uint8_t> packed(std::span<const std::uint8_t> pixels, std::uint32_t width) {
  const std::size_t stride = (std::size_t{width} + 7) / 8;
  const std::size_t rows = width == 0 ? 0 : pixels.size() / width;
  std::vector<std::uint8_t> out(rows * stride, 0);
  for (std::size_t y = 0; y < rows; ++y)
    for (std::size_t x = 0; x < width; ++x)
      if (pixels[y * width + x] != 0x00)
        out[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return out;
}

}  // namespace ccitt_bits
