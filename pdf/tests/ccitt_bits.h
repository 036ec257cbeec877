// Hand-written fax bit strings for the decoder tests: "0111 10 1000" gives
// the bits in order, most significant first, spaces ignored, the last byte
// padded with zeros.
#pragma once

#include <cstdint>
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

}  // namespace ccitt_bits
