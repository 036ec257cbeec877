// SM3 through OpenSSL 3's EVP interface, and hex text.
//
// OpenSSL's default provider has carried SM3 since 3.0. A build whose
// provider lacks it cannot verify any signature at all, so that is a broken
// installation, not a property of the input: it stops the program with a
// message rather than returning a digest that would silently never match.
#include "core/package/sm3.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace ofd {

std::array<std::uint8_t, 32> sm3_digest(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int len = 0;
  const EVP_MD* md = EVP_sm3();
  if (md == nullptr || EVP_MD_get_size(md) != static_cast<int>(digest.size()) ||
      EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, md, nullptr) != 1 ||
      len != digest.size()) {
    std::fputs("ofd: OpenSSL provides no working SM3 digest\n", stderr);
    std::abort();
  }
  return digest;
}

std::string hex_upper(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace ofd
