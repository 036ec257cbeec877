// SM2 verification through OpenSSL 3.
//
// Two things OpenSSL does differently from what signers of OFD documents
// expect, and which are handled here:
// - OpenSSL 3.0 does not default to the identity "1234567812345678"; it is
//   set on every verification with EVP_PKEY_CTX_set1_id.
// - OpenSSL accepts only canonical DER for the signature; (r, s) are
//   re-encoded minimally from the decoded halves before verifying, so a
//   raw 64-octet value or a DER value with padded INTEGERs verifies too.
#include "sign/crypto/sm2_signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

#include "sign/der/der_writer.h"

namespace ofd::sign {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

bool copy_half(ByteView content, std::array<std::uint8_t, 32>& out) {
  if (!content.empty() && content[0] == 0x00) content = content.subspan(1);
  if (content.empty() || content.size() > 32) return false;
  out.fill(0);
  std::copy(content.begin(), content.end(), out.end() - static_cast<std::ptrdiff_t>(content.size()));
  return true;
}

// The key as an SM2 EVP_PKEY, or null when it is not a point on the curve.
std::unique_ptr<EVP_PKEY, PkeyFree> load_sm2_key(ByteView public_key) {
  const bool uncompressed = public_key.size() == 65 && public_key[0] == 0x04;
  const bool compressed =
      public_key.size() == 33 && (public_key[0] == 0x02 || public_key[0] == 0x03);
  if (!uncompressed && !compressed) return nullptr;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  char group[] = "SM2";
  Bytes point(public_key.begin(), public_key.end());
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1) {
    return nullptr;
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
  // fromdata decodes the point; the public-key check confirms it lies on
  // the curve and is not the point at infinity.
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return key;
}

}  // namespace

std::optional<Sm2SignatureValue> decode_sm2_signature(ByteView value) {
  if (value.empty()) return std::nullopt;
  Sm2SignatureValue out;
  if (value[0] == der_tag::kSequence) {
    if (!is_whole_der_element(value, der_tag::kSequence)) return std::nullopt;
    const auto outer = read_der_header(value);
    const auto members = read_der_element(outer->content);
    if (members.size() != 2) return std::nullopt;
    if (!copy_half(members[0].content, out.r) || !copy_half(members[1].content, out.s)) {
      return std::nullopt;
    }
    return out;
  }
  return sm2_signature_from_raw(value);
}

std::optional<Sm2SignatureValue> sm2_signature_from_raw(ByteView value) {
  if (value.size() != 64) return std::nullopt;
  Sm2SignatureValue out;
  std::copy(value.begin(), value.begin() + 32, out.r.begin());
  std::copy(value.begin() + 32, value.end(), out.s.begin());
  return out;
}

Bytes encode_sm2_signature_der(const Sm2SignatureValue& value) {
  return der_encode_all(der_tag::kSequence, {der_unsigned_integer(value.r), der_unsigned_integer(value.s)});
}

bool sm2_verify(ByteView public_key, ByteView message, ByteView signature) {
  const auto decoded = decode_sm2_signature(signature);
  return decoded && sm2_verify(public_key, message, *decoded);
}

bool sm2_verify(ByteView public_key, ByteView message, const Sm2SignatureValue& signature) {
  const auto key = load_sm2_key(public_key);
  if (!key) return false;
  const Bytes der = encode_sm2_signature_der(signature);

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
  if (!md) return false;
  EVP_PKEY_CTX* pctx = nullptr;  // owned by `md`
  if (EVP_DigestVerifyInit_ex(md.get(), &pctx, "SM3", nullptr, nullptr, key.get(), nullptr) != 1 ||
      pctx == nullptr) {
    return false;
  }
  if (EVP_PKEY_CTX_set1_id(pctx, kSm2DefaultId, sizeof(kSm2DefaultId) - 1) != 1) return false;
  return EVP_DigestVerify(md.get(), der.data(), der.size(), message.data(), message.size()) == 1;
}

}  // namespace ofd::sign
