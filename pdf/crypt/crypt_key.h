// Key derivation of the standard security handler: the password padding,
// the file key of revisions 2 to 4, their user-password check, the hash of
// revision 6, and the per-object key. Digests come from OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf/crypt/security_handler.h"

namespace ofd::pdf {

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// The 32-byte string that pads short passwords (ISO 32000-1, 7.6.3.3).
extern const std::array<std::uint8_t, 32> kPasswordPadding;

// MD5 and SHA-2 over the concatenation of the parts.
Md5Digest md5_of(std::initializer_list<std::span<const std::uint8_t>> parts);
Sha256Digest sha256_of(std::initializer_list<std::span<const std::uint8_t>> parts);

// The password's first 32 bytes, padded with kPasswordPadding when shorter.
std::array<std::uint8_t, 32> padded_password(std::span<const std::uint8_t> password);

// File key of revisions 2 to 4 for a key length of n bytes (1 or more):
// the 16-byte digest (the zero extension to n is left implicit).
Md5Digest derive_rc4_file_key(const CryptDict& crypt, std::span<const std::uint8_t> file_id,
                              std::span<const std::uint8_t> password, std::uint64_t n);

// True when `key` (its first min(n, 16) bytes) passes the U check.
bool check_user_password_rc4(const CryptDict& crypt, std::span<const std::uint8_t> file_id,
                             const Md5Digest& key, std::uint64_t n);

// The user password that O holds for the owner password of revisions 2 to
// 4 (n at most 16).
std::vector<std::uint8_t> user_password_from_owner(const CryptDict& crypt,
                                                   std::span<const std::uint8_t> password,
                                                   std::uint64_t n);

// Hash of revision 6 (ISO 32000-2, Algorithm 2.B): password of at most 127
// bytes, 8-byte salt, 0 or 48 extra bytes.
Sha256Digest derive_r6_hash(std::span<const std::uint8_t> password,
                            std::span<const std::uint8_t> salt,
                            std::span<const std::uint8_t> extra);

// The MD5 digest whose leading bytes key one object's data: the file key's
// first min(key_size, 16) bytes, the low 3 bytes of id and the low 2 of
// gen (low byte first), then "sAlT" for AES-128.
Md5Digest object_key_digest(const Decryptor& d, std::uint64_t id, std::uint64_t gen, bool aes);

}  // namespace ofd::pdf
