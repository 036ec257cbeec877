// The value of one hexadecimal digit, as hex strings, name escapes and the
// ASCIIHexDecode filter read them.
#pragma once

#include <cstdint>

namespace ofd::pdf {

// 0 to 15 for 0-9, A-F and a-f; -1 for any other byte.
constexpr int hex_digit_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

}  // namespace ofd::pdf
