// The message digests signatures name, as byte vectors: SHA-1 and the SHA-2
// family through OpenSSL's EVP interface, SM3 from core's `sm3_digest`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sign/der/der_reader.h"

namespace ofd::sign {

Bytes sha1_digest(ByteView data);       // 20 octets
Bytes sha256_digest(ByteView data);     // 32 octets
Bytes sm3_digest_bytes(ByteView data);  // 32 octets

// A digest a signature description may name for its protected files.
enum class DigestMethod : std::uint8_t {
  Sm3,
  Sha1,
  Sha224,
  Sha256,
  Sha384,
  Sha512,
  Sha512_224,
  Sha512_256,
};

// The method a check-method text names: a dotted OID (SM3 as
// 1.2.156.10197.1.401, also in its ".1" keyless form; SHA-1 1.3.14.3.2.26;
// SHA-2 2.16.840.1.101.3.4.2.1 to .6) or a name ("SM3", "SHA1", "SHA-256",
// "sha512/256", ...; ASCII case, "-" and "_" ignored), white space around
// it ignored. None for anything else, the keyed SM3 OID included.
std::optional<DigestMethod> digest_method_named(std::string_view text);

Bytes digest_with(DigestMethod method, ByteView data);

}  // namespace ofd::sign
