// Test keys: SM2 and RSA key pairs made through OpenSSL's API, and signing
// with them. SM2 signatures are made under the identity
// "1234567812345678" unless a test asks for another one (or none, which
// under OpenSSL 3.0 means its own default).
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "sign/der/der_reader.h"

namespace ofd::sign::kit {

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

class TestKey {
 public:
  static TestKey sm2() {
    EVP_PKEY* p = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    if (p == nullptr) throw std::runtime_error("SM2 key generation failed");
    return TestKey(p, false);
  }
  static TestKey rsa(unsigned bits = 1024) {
    EVP_PKEY* p = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (p == nullptr) throw std::runtime_error("RSA key generation failed");
    return TestKey(p, true);
  }

  bool is_rsa() const { return rsa_; }
  EVP_PKEY* get() const { return key_.get(); }

  // SM2: 04 || x || y.
  Bytes point() const {
    unsigned char buf[133];
    size_t len = 0;
    if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, buf, sizeof(buf), &len) != 1) {
      throw std::runtime_error("no public point");
    }
    return Bytes(buf, buf + len);
  }
  // SM2: 02/03 || x, the parity of y in the prefix.
  Bytes compressed_point() const {
    const Bytes p = point();
    Bytes out(33);
    out[0] = (p[64] & 1) ? 0x03 : 0x02;
    std::copy(p.begin() + 1, p.begin() + 33, out.begin() + 1);
    return out;
  }
  // SubjectPublicKeyInfo DER.
  Bytes spki() const {
    unsigned char* der = nullptr;
    const int len = i2d_PUBKEY(key_.get(), &der);
    Bytes out(der, der + len);
    OPENSSL_free(der);
    return out;
  }
  // RSA: modulus and exponent, big-endian.
  Bytes rsa_param(const char* name) const {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key_.get(), name, &bn);
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
  }

  // SM2 with SM3 under `id` (none: OpenSSL's own default identity); RSA
  // PKCS#1 v1.5 with `rsa_digest`. The SM2 value is DER.
  Bytes sign(ByteView message, std::optional<std::string> id = std::string("1234567812345678"),
             const char* rsa_digest = "SHA256") const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* pctx = nullptr;
    if (EVP_DigestSignInit_ex(md.get(), &pctx, rsa_ ? rsa_digest : "SM3", nullptr, nullptr, key_.get(),
                              nullptr) != 1) {
      throw std::runtime_error("sign init failed");
    }
    if (rsa_) {
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
    } else if (id) {
      EVP_PKEY_CTX_set1_id(pctx, id->data(), id->size());
    }
    size_t len = 0;
    if (EVP_DigestSign(md.get(), nullptr, &len, message.data(), message.size()) != 1) {
      throw std::runtime_error("sign size failed");
    }
    Bytes sig(len);
    if (EVP_DigestSign(md.get(), sig.data(), &len, message.data(), message.size()) != 1) {
      throw std::runtime_error("sign failed");
    }
    sig.resize(len);
    return sig;
  }

 private:
  TestKey(EVP_PKEY* p, bool rsa) : key_(p, EVP_PKEY_free), rsa_(rsa) {}
  std::shared_ptr<EVP_PKEY> key_;
  bool rsa_ = false;
};

}  // namespace ofd::sign::kit
