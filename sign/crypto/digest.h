// The message digests signatures name, as byte vectors: SHA-1 and SHA-256
// through OpenSSL's EVP interface, SM3 from core's `sm3_digest`.
#pragma once

#include "sign/der/der_reader.h"

namespace ofd::sign {

Bytes sha1_digest(ByteView data);       // 20 octets
Bytes sha256_digest(ByteView data);     // 32 octets
Bytes sm3_digest_bytes(ByteView data);  // 32 octets

}  // namespace ofd::sign
