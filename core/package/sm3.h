// Byte utilities for file digests: the SM3 hash and uppercase hex text.
//
// Signature verification and the OFD/A checks compare digests of package
// parts; they hash with SM3 (GB/T 32905) and print digests as uppercase
// hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace ofd {

// The 32-byte SM3 digest (GB/T 32905) of all of `bytes`.
std::array<std::uint8_t, 32> sm3_digest(std::span<const std::uint8_t> bytes);

// Two digits from "0123456789ABCDEF" per byte, high digit first, nothing in
// between: {0x0A, 0xFF} gives "0AFF"; empty input gives "".
std::string hex_upper(std::span<const std::uint8_t> bytes);

}  // namespace ofd
