// ASCIIHexDecode: pairs of hex digits up to ">", white space anywhere.
#include "pdf/filters/filters_impl.h"

#include "pdf/core/hex_digit.h"

namespace ofd::pdf {
namespace {

// Turns hex text into bytes in one forward pass: a helper skips white space and yields one
// character at a time, and the loop joins them in pairs. Input may end at ">" or just stop, and
// whatever follows ">" is ignored.
bool is_hex_white(std::uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

}  // namespace

PdfResult<Bytes> decode_ascii_hex_filter(std::span<const std::uint8_t> data) {
  Bytes out;
  out.reserve(data.size() / 2);
  std::size_t i = 0;
  auto next_char = [&]() -> int {
    while (i < data.size() && is_hex_white(data[i])) ++i;
    // The ">" is not consumed, and -1 cannot collide with a byte value (0 to 255).
    if (i == data.size() || data[i] == '>') return -1;
    return data[i++];
  };
  for (;;) {
    const int hi = next_char();
    if (hi < 0) break;
    const int lo = next_char();
    if (lo < 0) {
      // A lone last digit is the high nibble of a byte ending in 0.
      const int h = hex_digit_value(static_cast<std::uint8_t>(hi));
      if (h < 0) {
        return pdf_fail(
            PdfReadError::HexDecode{out.size() * 2, {static_cast<std::uint8_t>(hi), 0}});
      }
      // A final "7" gives 0x70.
      out.push_back(static_cast<std::uint8_t>(h << 4));
      break;
    }
    const int h = hex_digit_value(static_cast<std::uint8_t>(hi));
    const int l = hex_digit_value(static_cast<std::uint8_t>(lo));
    if (h < 0 || l < 0) {
      // The position counts digits without white space: after three decoded bytes it is 6.
      return pdf_fail(PdfReadError::HexDecode{
          out.size() * 2, {static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(lo)}});
    }
    out.push_back(static_cast<std::uint8_t>(h * 16 + l));
  }
  return out;
}

}  // namespace ofd::pdf
