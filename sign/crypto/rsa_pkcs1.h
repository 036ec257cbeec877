// RSASSA-PKCS1-v1_5 signature verification (RFC 8017, 8.2.2) on big
// integers: the encoded message is recovered with s^e mod n and compared
// with the expected DigestInfo.
#pragma once

#include "sign/der/der_reader.h"

namespace ofd::sign {

// True when `signature` is a valid PKCS#1 v1.5 signature of `digest`
// (made with the digest whose OID content octets are `digest_oid`) under
// the key (n, e), both unsigned big-endian. The padding string must be all
// 0xFF; its length is not checked beyond what the encoded length implies.
bool rsa_pkcs1_verify(ByteView modulus, ByteView exponent, ByteView digest_oid, ByteView digest,
                      ByteView signature);

}  // namespace ofd::sign
