// The message digests signatures name, through OpenSSL's EVP interface.
#pragma once

#include "sign/der/der_reader.h"

namespace ofd::sign {

Bytes sha1_digest(ByteView data);    // 20 octets
Bytes sha256_digest(ByteView data);  // 32 octets

}  // namespace ofd::sign
