// Group 3 decoding, row by row.
//
// Before each row an end-of-line code is looked for among the next 64 bits
// when EndOfLine is set; with K > 0 the bit after it tags the row as one-
// (1) or two-dimensional (0). Without a tag, every K-th row is
// one-dimensional. A row that fails to decode ends the image; the rest is
// filled white, as a fax machine would print it.
#include "pdf/filters/ccitt_g3.h"

#include <algorithm>
#include <optional>

#include "pdf/filters/ccitt_rows.h"

namespace ofd::pdf::ccitt {
namespace {

// An end-of-line code is 11 zeros and a one, and fill bits may add zeros in
// front; a one after ten or more zeros is taken as its end.
constexpr int kEolZeros = 10;
constexpr int kEolWindow = 64;

// Skips an end-of-line code ending within the next 64 bits; true if found.
bool skip_end_of_line(BitReader& bits) {
  int zeros = 0;
  const std::uint64_t window = std::min<std::uint64_t>(kEolWindow, bits.remaining());
  std::uint64_t i = 0;
  BitReader probe = bits;
  for (; i < window; ++i) {
    if (probe.bit()) {
      if (zeros >= kEolZeros) {
        bits.skip(i + 1);
        return true;
      }
      zeros = 0;
    } else {
      ++zeros;
    }
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> decode_g3(std::span<const std::uint8_t> data, const G3Options& options) {
  const std::uint32_t columns = options.columns;
  const std::size_t stride = (std::size_t{columns} + 7) / 8;
  // White from the start: rows after a damaged one stay as they are.
  std::vector<std::uint8_t> out(std::size_t{options.rows} * stride);
  for (std::uint32_t r = 0; r < options.rows; ++r)
    white_bit_row(std::span<std::uint8_t>(out).subspan(std::size_t{r} * stride, stride), columns);

  BitReader bits(data);
  const CodeTables tables;
  std::vector<std::uint16_t> reference;
  std::vector<std::uint16_t> current;
  reference.reserve(columns + 1);
  current.reserve(columns + 1);

  for (std::uint32_t r = 0; r < options.rows; ++r) {
    std::optional<bool> one_dimensional_tag;
    if (options.end_of_line && skip_end_of_line(bits) && options.k != 0 && !bits.at_end()) {
      one_dimensional_tag = bits.bit();
    }
    if (options.encoded_byte_align) bits.align_to_byte();

    bool one_dimensional = true;
    if (options.k > 0) {
      one_dimensional = one_dimensional_tag ? *one_dimensional_tag : r % options.k == 0;
    }
    const bool ok = one_dimensional ? decode_1d_row(bits, tables, columns, current)
                                    : decode_2d_row(bits, tables, columns, reference, current);
    if (!ok) break;

    bits_from_changes(current, std::span<std::uint8_t>(out).subspan(std::size_t{r} * stride, stride),
                      columns);
    std::swap(reference, current);
  }
  return out;
}

}  // namespace ofd::pdf::ccitt
