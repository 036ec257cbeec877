// Big-endian field reads over a byte span, bounds checked by the caller's
// length test. Offsets are 64-bit so that sums of input fields never wrap.
#pragma once

#include <cstdint>
#include <span>

#include "base/byte_order.h"

namespace ofd::codecs::jbig2 {

// True when [offset, offset + n) lies inside `bytes`.
inline bool fits(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t n) {
  return base::fits(bytes.size(), offset, n);
}

// The n-byte (1 to 4) big-endian unsigned value at `offset`; the caller has
// checked fits(bytes, offset, n).
inline std::uint32_t read_be(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                             unsigned n) {
  return base::load_be(bytes, offset, n);
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  return base::load_be32(bytes, offset);
}

inline std::int32_t read_i32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  return static_cast<std::int32_t>(read_u32(bytes, offset));
}

}  // namespace ofd::codecs::jbig2
