// The big-integer work is OpenSSL's BIGNUM (import, modular exponentiation,
// export); the encoding check is ours, so that exactly the DigestInfo the
// caller names is accepted.
#include "sign/crypto/rsa_pkcs1.h"

#include <openssl/bn.h>

#include <algorithm>
#include <memory>

#include "sign/der/der_writer.h"

namespace ofd::sign {

namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads unsigned big-endian, so the leading 0x00 of a DER INTEGER does not change the value, and
// empty input gives zero.
Bn bn_from(ByteView bytes) { return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)); }

}  // namespace

bool rsa_pkcs1_verify(ByteView modulus, ByteView exponent, ByteView digest_oid, ByteView digest,
                      ByteView signature) {
  const Bn n = bn_from(modulus), e = bn_from(exponent), s = bn_from(signature);
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  Bn m(BN_new());
  if (!n || !e || !s || !ctx || !m || BN_is_zero(n.get())) return false;
  // Without this range check, s + n would verify wherever s does.
  if (BN_cmp(s.get(), n.get()) >= 0) return false;
  if (BN_mod_exp(m.get(), s.get(), e.get(), n.get(), ctx.get()) != 1) return false;
  const int k = BN_num_bytes(n.get());
  Bytes em(static_cast<std::size_t>(k));
  // Padded to the modulus length because the encoded message starts with 0x00, which a plain
  // export would drop.
  if (BN_bn2binpad(m.get(), em.data(), k) != k) return false;

  // For SHA-256 this is 15 octets, and `t` is 2 + 15 + 34 = 51.
  const Bytes alg = der_encode_all(der_tag::kSequence, {der_encode(der_tag::kOid, digest_oid),
                                                        der_encode(der_tag::kNull, Bytes{})});
  const Bytes t = der_encode_all(der_tag::kSequence, {alg, der_encode(der_tag::kOctetString, digest)});
  // The 3 covers 00, 01 and the separator, and keeps `pad_end` from wrapping. With a 256-octet
  // modulus and a 51-octet `t`, `pad_end` is 204: FF fills 2 to 203 and `t` runs from 205 to the
  // end.
  if (em.size() < t.size() + 3 || em[0] != 0x00 || em[1] != 0x01) return false;
  const std::size_t pad_end = em.size() - t.size() - 1;  // index of the 00 separator
  if (!std::all_of(em.begin() + 2, em.begin() + static_cast<std::ptrdiff_t>(pad_end),
                   [](std::uint8_t b) { return b == 0xFF; })) {
    return false;
  }
  return em[pad_end] == 0x00 && std::equal(t.begin(), t.end(), em.begin() + static_cast<std::ptrdiff_t>(pad_end) + 1);
}

}  // namespace ofd::sign
