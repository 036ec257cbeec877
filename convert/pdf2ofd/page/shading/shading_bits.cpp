/*
 * Extracts one unsigned bit field, high bit first, by loading the bytes it touches into a 64-bit
 * word.
 */
#include "convert/pdf2ofd/page/shading/shading_bits.h"

namespace ofd::pdf2ofd {

std::optional<std::uint32_t> read_bit_field(std::span<const std::uint8_t> data, std::uint64_t pos,
                                            std::uint32_t bits) {
  if (bits < 1 || bits > 32) return std::nullopt;
  const std::uint64_t total = std::uint64_t{data.size()} * 8;
  // Subtracting, rather than adding bits to pos, avoids overflow.
  if (pos > total || total - pos < bits) return std::nullopt;
  // At most five bytes hold a 32-bit field at any bit offset.
  std::uint64_t byte = pos >> 3;
  const unsigned skip = static_cast<unsigned>(pos & 7);
  const unsigned span_bits = skip + bits;
  std::uint64_t word = 0;
  // At pos 6 with 5 bits, span_bits is 11: two bytes load and the word shifts right by 5.
  for (unsigned read = 0; read < span_bits; read += 8) word = (word << 8) | data[byte++];
  const unsigned loaded = ((span_bits + 7) / 8) * 8;
  word >>= loaded - span_bits;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  return static_cast<std::uint32_t>(word & mask);
}

}  // namespace ofd::pdf2ofd
