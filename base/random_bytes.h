// Bytes from the kernel's random source, and the version 4 UUID text made
// of them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace ofd::base {

// Fills `out` from the kernel's random source. getrandom blocks only until
// the pool is first initialised; an interrupted call is retried, and a
// kernel without the call is read through /dev/urandom, the same source.
// The system's reason when it gives no bytes.
std::expected<void, std::string> random_bytes(std::span<std::uint8_t> out);

enum class HexCase { Lower, Upper };

// The 8-4-4-4-12 hexadecimal text of a version 4 UUID (RFC 9562) made of
// `bytes`, with its version and variant bits set.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes, HexCase hex_case);

}  // namespace ofd::base
