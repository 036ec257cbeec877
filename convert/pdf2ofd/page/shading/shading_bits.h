// Bit fields of shading data: the samples of sampled functions and the
// flags, coordinates and colour values of mesh shadings.
//
// Fields are 1 to 32 bits, read most significant bit first within each
// byte, with no alignment anywhere: consecutive fields follow one another
// bit after bit. A read that needs a bit past the last byte fails and
// leaves the position where it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ofd::pdf2ofd {

// The `bits`-bit field at bit offset `pos` of `data`; none when `bits` is
// outside 1..32 or the field runs past the end.
std::optional<std::uint32_t> read_bit_field(std::span<const std::uint8_t> data, std::uint64_t pos,
                                            std::uint32_t bits);

// Sequential reading from bit 0.
class ShadingBitCursor {
 public:
  explicit ShadingBitCursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::optional<std::uint32_t> read(std::uint32_t bits) {
    std::optional<std::uint32_t> v = read_bit_field(data_, pos_, bits);
    if (v) pos_ += bits;
    return v;
  }
  // True while at least one unread bit remains.
  bool has_bits() const { return pos_ < std::uint64_t{data_.size()} * 8; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t pos_ = 0;
};

}  // namespace ofd::pdf2ofd
