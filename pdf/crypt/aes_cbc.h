// AES in CBC mode without padding, and the PKCS#7 padding check, over
// OpenSSL's EVP interface.
//
// Padding is never left to OpenSSL: the handler checks and strips it
// itself so that a bad pad comes out as the reader's own error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ofd::pdf {

// Decrypts whole 16-byte blocks in place under a 16- or 32-byte key
// (AES-128 or AES-256). False when the sizes are wrong or OpenSSL fails.
bool aes_cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                     std::span<std::uint8_t> data);

// Encrypts whole blocks in place (AES-128 or AES-256); same refusals.
bool aes_cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                     std::span<std::uint8_t> data);

// Length of the data without its PKCS#7 padding: the last byte c is 1 to
// 16 and the last c bytes all equal c. None for anything else, the empty
// buffer included.
std::optional<std::size_t> pkcs7_unpadded_size(std::span<const std::uint8_t> data);

}  // namespace ofd::pdf
