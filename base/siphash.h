// SipHash-1-3 (one compression and three finalization rounds), the keyed
// 64-bit hash the caches and the derived identifiers use.
#pragma once

#include <cstdint>
#include <span>

namespace ofd::base {

// SipHash-1-3 with the keys k0, k1 over the bytes.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace ofd::base
