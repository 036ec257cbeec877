// Group 3 decoding, row by row.
//
// Before each row an end-of-line code is looked for among the next 64 bits
// when EndOfLine is set; without EndOfLine (and without byte alignment)
// only one that starts the row, after zero fill, is taken. With K > 0 the
// bit after an end-of-line code tags the row as one- (1) or
// two-dimensional (0). Without a tag, every K-th row is one-dimensional. A row that fails to decode ends the image; the rest is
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

// Skips an end-of-line code that stands right at the row start, after any
// zero fill bits; true if one was there. Only a run of at least 11 zeros
// ended by a one counts: no code of a row begins with more than 7 zeros,
// so no row is mistaken for one.
bool skip_leading_end_of_line(BitReader& bits) {
  BitReader probe = bits;
  while (probe.remaining() >= 12 && probe.peek(12) == 0) probe.skip(1);
  if (probe.remaining() < 12 || probe.peek(12) != 1) return false;
  probe.skip(12);
  bits = probe;
  return true;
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
    // Writers put end-of-line codes before rows without saying so
    // (EndOfLine false): one that stands at the row start is skipped all
    // the same, as other readers do, unless rows are byte-aligned (where
    // the zero padding of a row and the start of the next could look like
    // one).
    const bool end_of_line = options.end_of_line ? skip_end_of_line(bits)
                             : !options.encoded_byte_align && skip_leading_end_of_line(bits);
    if (end_of_line && options.k != 0 && !bits.at_end()) one_dimensional_tag = bits.bit();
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
