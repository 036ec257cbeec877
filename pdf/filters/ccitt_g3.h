// Group 3 fax decoding (ITU-T T.4): one-dimensional rows, or rows mixing one-
// and two-dimensional coding, with optional end-of-line codes and byte
// alignment.
//
// The decoder never fails: a damaged or short stream yields the rows decoded
// before the damage, followed by white rows. Parameter checks (row and
// column bounds, the pixel budget) are the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ofd::pdf::ccitt {

struct G3Options {
  std::uint16_t k = 0;              // 0: all rows 1-D; n: every n-th row 1-D unless tagged
  // Rows may be preceded by an end-of-line code, looked for among the next
  // 64 bits. Without it one that starts a row is still skipped (unless
  // rows are byte-aligned): writers put them there without saying so.
  bool end_of_line = false;
  bool encoded_byte_align = false;  // each row starts on a byte boundary
  std::uint32_t columns = 1728;     // 1 to 65535
  std::uint32_t rows = 0;           // 1 to 65535
};

// One bit per pixel, 1 white and 0 black, the first pixel of a byte in its
// high bit; each row starts a byte and its unused low bits are 0: exactly
// rows x ((columns + 7) / 8) bytes.
std::vector<std::uint8_t> decode_g3(std::span<const std::uint8_t> data, const G3Options& options);

}  // namespace ofd::pdf::ccitt
