// RC4, the stream cipher of the standard security handler's V2 method.
//
// Kept here rather than taken from OpenSSL 3, which moved it to the legacy
// provider. Encryption and decryption are the same operation.
#pragma once

#include <cstdint>
#include <span>

namespace ofd::pdf {

// Longest key RC4 takes; bytes beyond it could not change the key schedule.
inline constexpr std::size_t kRc4MaxKeyBytes = 256;

// XORs data in place with the key stream of `key` (1 to 256 bytes; the
// callers never pass an empty key, and bytes past 256 are not read).
void rc4_apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace ofd::pdf
