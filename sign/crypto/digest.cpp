/*
 * Computes message digests as byte vectors and maps the texts that name them to methods. A caller
 * resolves a text to a DigestMethod first and then runs that method over the data; the functions
 * share no mutable state.
 */
#include "sign/crypto/digest.h"

#include <openssl/evp.h>

#include <array>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/package/sm3.h"

namespace ofd::sign {

namespace {

// The buffer starts at the largest size EVP can write and is cut to the length reported. A null
// `md` or an EVP failure gives an empty vector, which no real digest is.
Bytes evp_digest(const EVP_MD* md, ByteView data) {
  Bytes out(static_cast<std::size_t>(EVP_MAX_MD_SIZE));
  unsigned int len = 0;
  if (md == nullptr || EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) return {};
  out.resize(len);
  return out;
}

}  // namespace

Bytes sha1_digest(ByteView data) { return evp_digest(EVP_sha1(), data); }
Bytes sha256_digest(ByteView data) { return evp_digest(EVP_sha256(), data); }

Bytes sm3_digest_bytes(ByteView data) {
  const auto d = sm3_digest(data);
  return Bytes(d.begin(), d.end());
}

std::optional<DigestMethod> digest_method_named(std::string_view text) {
  // Names here must be lower case and free of "-" and "_", since they are compared with a key
  // normalised that way. Dots and slashes stay significant.
  static constexpr std::array<std::pair<std::string_view, DigestMethod>, 17> kNames = {{
      {"1.2.156.10197.1.401", DigestMethod::Sm3},
      {"1.2.156.10197.1.401.1", DigestMethod::Sm3},
      {"1.3.14.3.2.26", DigestMethod::Sha1},
      {"2.16.840.1.101.3.4.2.4", DigestMethod::Sha224},
      {"2.16.840.1.101.3.4.2.1", DigestMethod::Sha256},
      {"2.16.840.1.101.3.4.2.2", DigestMethod::Sha384},
      {"2.16.840.1.101.3.4.2.3", DigestMethod::Sha512},
      {"2.16.840.1.101.3.4.2.5", DigestMethod::Sha512_224},
      {"2.16.840.1.101.3.4.2.6", DigestMethod::Sha512_256},
      {"sm3", DigestMethod::Sm3},
      {"sha1", DigestMethod::Sha1},
      {"sha224", DigestMethod::Sha224},
      {"sha256", DigestMethod::Sha256},
      {"sha384", DigestMethod::Sha384},
      {"sha512", DigestMethod::Sha512},
      {"sha512/224", DigestMethod::Sha512_224},
      {"sha512/256", DigestMethod::Sha512_256},
  }};
  // " SHA-512/256 " becomes "sha512/256" and "SHA_256" becomes "sha256". The comparison below is
  // on the whole key, so a longer OID does not match by its prefix.
  std::string key = base::ascii_lower(base::trim_unicode_space(text));
  std::erase_if(key, [](char c) { return c == '-' || c == '_'; });
  for (const auto& [name, method] : kNames) {
    if (key == name) return method;
  }
  return std::nullopt;
}

Bytes digest_with(DigestMethod method, ByteView data) {
  switch (method) {
    case DigestMethod::Sm3: return sm3_digest_bytes(data);
    case DigestMethod::Sha1: return sha1_digest(data);
    case DigestMethod::Sha224: return evp_digest(EVP_sha224(), data);
    case DigestMethod::Sha256: return sha256_digest(data);
    case DigestMethod::Sha384: return evp_digest(EVP_sha384(), data);
    case DigestMethod::Sha512: return evp_digest(EVP_sha512(), data);
    case DigestMethod::Sha512_224: return evp_digest(EVP_sha512_224(), data);
    case DigestMethod::Sha512_256: return evp_digest(EVP_sha512_256(), data);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace ofd::sign
