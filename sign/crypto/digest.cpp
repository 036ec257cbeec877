#include "sign/crypto/digest.h"

#include <openssl/evp.h>

#include "core/package/sm3.h"

namespace ofd::sign {

namespace {

Bytes digest_with(const EVP_MD* md, ByteView data) {
  Bytes out(static_cast<std::size_t>(EVP_MAX_MD_SIZE));
  unsigned int len = 0;
  if (md == nullptr || EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) return {};
  out.resize(len);
  return out;
}

}  // namespace

Bytes sha1_digest(ByteView data) { return digest_with(EVP_sha1(), data); }
Bytes sha256_digest(ByteView data) { return digest_with(EVP_sha256(), data); }

Bytes sm3_digest_bytes(ByteView data) {
  const auto d = sm3_digest(data);
  return Bytes(d.begin(), d.end());
}

}  // namespace ofd::sign
