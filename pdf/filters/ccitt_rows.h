// Row-level coding shared by the Group 3 and Group 4 fax decoders: the bit
// reader, run-length reading, one-dimensional (modified Huffman) and
// two-dimensional (modified READ) rows, and turning a row's change list into
// packed pixels (one bit each, 1 white).
//
// A row is a change list: the pixel positions at which the colour switches,
// in decoding order, every row starting white. Positions are below the row
// width, which is at most 65535, so they fit 16 bits. The change list of the
// previous row is the reference line of two-dimensional coding.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "pdf/filters/ccitt_tables.h"

namespace ofd::pdf::ccitt {

// Reads bits most significant first; bits past the end read as zero, and
// callers compare a code's length with `remaining()` to detect the end.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data)
      : data_(data), size_bits_(std::uint64_t{data.size()} * 8) {}

  // The next `n` bits (1 to 24) without consuming them.
  std::uint32_t peek(int n) const {
    const std::uint64_t byte = pos_ >> 3;
    std::uint64_t word = 0;
    if (byte + 8 <= data_.size()) {
      std::memcpy(&word, data_.data() + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
      for (std::uint64_t i = 0; i < 8; ++i) {
        word <<= 8;
        if (byte + i < data_.size()) word |= data_[byte + i];
      }
    }
    word <<= (pos_ & 7);
    return static_cast<std::uint32_t>(word >> (64 - n));
  }
  void skip(std::uint64_t n) { pos_ = pos_ + n > size_bits_ ? size_bits_ : pos_ + n; }
  bool bit() {
    const bool b = peek(1) != 0;
    skip(1);
    return b;
  }
  std::uint64_t remaining() const { return size_bits_ - pos_; }
  bool at_end() const { return pos_ >= size_bits_; }
  void align_to_byte() { skip((8 - (pos_ & 7)) & 7); }
  std::uint64_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t size_bits_;
  std::uint64_t pos_ = 0;
};

// The lookup tables one decoder uses, fetched once per decode.
struct CodeTables {
  const RunLookup& white = white_run_lookup();
  const RunLookup& black = black_run_lookup();
  const ModeLookup& modes = mode_lookup();
};

// Decodes one row into `changes` (cleared first). False when the row is
// damaged: the data ends inside it, a bit sequence is no code word, or the
// row breaks one of the consistency bounds in the .cpp.
bool decode_1d_row(BitReader& bits, const CodeTables& tables, std::uint32_t columns,
                   std::vector<std::uint16_t>& changes);
bool decode_2d_row(BitReader& bits, const CodeTables& tables, std::uint32_t columns,
                   std::span<const std::uint16_t> reference, std::vector<std::uint16_t>& changes);

// Paints a row given as changes into `row`, `width` pixels packed eight to
// a byte, the first in the high bit, which must be white (bits 1) on
// entry: white up to the first change, then toggling at each change (a
// repeated position toggles twice); the black runs' bits become 0. `row`
// holds (width + 7) / 8 bytes; bits past `width` are left as they are.
void bits_from_changes(std::span<const std::uint16_t> changes, std::span<std::uint8_t> row,
                       std::uint32_t width);

// A white row of `width` pixels packed as above: every pixel's bit 1, the
// bits past `width` in the last byte 0.
void white_bit_row(std::span<std::uint8_t> row, std::uint32_t width);

}  // namespace ofd::pdf::ccitt
