// Reading integers through a Huffman table (T.88 B.4): the bit reader of
// Huffman-coded segments and the decoding of one value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ofd::codecs::jbig2 {

struct HuffmanTable;

// Reads bits most significant first; bits beyond the end of `data` are 0,
// so a reader never fails and never stops by itself.
struct HuffmanBitReader {
  std::span<const std::uint8_t> data;  // the coded data (borrowed)
  std::uint64_t bit = 0;               // index of the next bit

  int read_bit() {
    const std::uint64_t byte = bit >> 3;
    const unsigned shift = 7 - static_cast<unsigned>(bit & 7);
    ++bit;
    return byte < data.size() ? (data[byte] >> shift) & 1 : 0;
  }
  // The next n bits as an unsigned value; with n above 32 only the last 32
  // bits remain.
  std::uint32_t read_bits(unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 1) | static_cast<std::uint32_t>(read_bit());
    return v;
  }
  // Drops the rest of the current byte.
  void align() { bit = (bit + 7) & ~std::uint64_t{7}; }
  // Index of the byte holding the next bit (after align(): the next byte).
  std::uint64_t byte_position() const { return bit >> 3; }
  // Moves on by n whole bytes; the caller has aligned the reader.
  void skip_bytes(std::uint64_t n) { bit += n * 8; }
};

// The result of decoding one value.
struct HuffmanResult {
  enum class Kind : std::uint8_t { kValue, kOob, kInvalid };
  Kind kind = Kind::kInvalid;
  std::int64_t value = 0;  // set for kValue

  bool is_value() const { return kind == Kind::kValue; }
};

// Walks the table's tree along the reader's bits: a missing branch gives
// kInvalid, an out-of-band line kOob, a value line its value.
HuffmanResult huffman_decode(const HuffmanTable& table, HuffmanBitReader& reader);

}  // namespace ofd::codecs::jbig2
