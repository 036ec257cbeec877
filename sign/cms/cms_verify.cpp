/*
 * Verifies one SignerInfo against the content it signs. verify_cms finds the signer's certificate
 * in the message, digests the content, compares that with the messageDigest attribute if there are
 * signed attributes, and then checks the SM2 or RSA signature over the octets it covers. The steps
 * build on each other, and the first failure ends the run with a message. The result speaks of the
 * signature alone: certificate chain, validity dates and revocation are not looked at.
 */
#include "sign/cms/cms_verify.h"

#include <algorithm>

#include <fmt/format.h>

#include "sign/cert/cert_info.h"
#include "sign/cert/x509_cert.h"
#include "sign/crypto/digest.h"
#include "sign/crypto/rsa_pkcs1.h"
#include "sign/crypto/sm2_signature.h"

namespace ofd::sign {

namespace {

bool is_signer_cert(const X509Cert& cert, const CmsSignerInfo& signer) {
  if (signer.sid_issuer.empty()) {
    // Subject key identifier form: matched against the certificate's own
    // subjectKeyIdentifier; a serial number is a different thing.
    const auto id = cert.subject_key_id();
    return id && *id == signer.sid_serial;
  }
  // Serials are compared without their sign octet, but issuer names must match byte for byte.
  return bytes_equal(normalized_serial(cert.serial()), normalized_serial(signer.sid_serial)) &&
         cert.issuer_der() == signer.sid_issuer;
}

enum class SignatureKind { Sm2, Rsa, Unsupported };

// `rsa_digest` is a view of either a constant or the SignerInfo's own `digest_algorithm`, so the
// SignerInfo must outlive this object.
struct Algorithm {
  SignatureKind kind = SignatureKind::Unsupported;
  ByteView rsa_digest;  // the digest of an RSA signature
};

Algorithm signature_algorithm_of(const CmsSignerInfo& signer) {
  const ByteView alg = signer.signature_algorithm;
  if (bytes_equal(alg, cms_oid::kSm3WithSm2) || bytes_equal(alg, cms_oid::kSm2_1)) return {SignatureKind::Sm2, {}};
  if (bytes_equal(alg, cms_oid::kSha256WithRsa)) return {SignatureKind::Rsa, cms_oid::kSha256};
  if (bytes_equal(alg, cms_oid::kSha1WithRsa)) return {SignatureKind::Rsa, cms_oid::kSha1};
  // rsaEncryption names only the key; the digest is the SignerInfo's own,
  // which is how OpenSSL and most signers write RSA SignerInfos.
  if (bytes_equal(alg, cms_oid::kRsaEncryption)) return {SignatureKind::Rsa, signer.digest_algorithm};
  return {};
}

struct RsaKey {
  Bytes n, e;
};

// Reads the first two INTEGERs of the SEQUENCE inside the key bits. Their content octets are
// copied as stored, including a leading 00 if there is one.
std::optional<RsaKey> rsa_key_of(const X509Cert& cert) {
  if (cert.public_key_algorithm() != "1.2.840.113549.1.1.1") return std::nullopt;
  const Bytes bits = cert.public_key_bits();
  const auto seq = read_der_header(bits);
  if (!seq || seq->tag != der_tag::kSequence || seq->content.size() < 2) return std::nullopt;
  const auto members = read_der_element(seq->content);
  if (members.size() < 2 || members[0].tag != der_tag::kInteger || members[1].tag != der_tag::kInteger) {
    return std::nullopt;
  }
  return RsaKey{Bytes(members[0].content.begin(), members[0].content.end()),
                Bytes(members[1].content.begin(), members[1].content.end())};
}

// Takes the result by value and passes it on, so whatever was filled in before the failure, such
// as the signer's certificate, still reaches the caller.
CmsVerification fail(CmsVerification v, std::string message) {
  v.valid = false;
  v.message = std::move(message);
  return v;
}

}  // namespace

// Chooses the hash by the OID's content octets. None means an unsupported algorithm, which callers
// must tell apart from a mismatch.
std::optional<Bytes> cms_digest(ByteView digest_oid, ByteView data) {
  if (bytes_equal(digest_oid, cms_oid::kSha1)) return sha1_digest(data);
  if (bytes_equal(digest_oid, cms_oid::kSha256)) return sha256_digest(data);
  if (bytes_equal(digest_oid, cms_oid::kSm3)) return sm3_digest_bytes(data);
  return std::nullopt;
}

CmsVerification verify_cms(const CmsSignedData& signed_data, const CmsSignerInfo& signer, ByteView content,
                           const std::optional<Bytes>& trusted_key) {
  CmsVerification v;
  std::optional<X509Cert> signer_cert;
  for (const Bytes& der : signed_data.certificates) {
    auto cert = X509Cert::load(der);
    // Certificates that do not load are passed over; the first match is used and later ones are
    // not tried.
    if (cert && is_signer_cert(*cert, signer)) {
      v.signer_cert = der;
      signer_cert = std::move(*cert);
      break;
    }
  }
  if (!signer_cert) return fail(std::move(v), "CMS 证书集内找不到签名者证书（IssuerAndSerialNumber 不匹配）");

  // Computed even when there are no signed attributes to compare it with, so an unsupported digest
  // algorithm fails in either case.
  const auto digest = cms_digest(signer.digest_algorithm, content);
  if (!digest) return fail(std::move(v), fmt::format("CMS 摘要算法不支持：{}", oid_to_text(signer.digest_algorithm)));

  // Without signed attributes the signature covers the content directly. With them it covers only
  // the attributes, and the messageDigest comparison is what ties the content to it; leaving that
  // out would let any content pass with a valid signature.
  ByteView signed_octets = content;
  if (signer.signed_attributes_der) {
    const auto attr = std::find_if(signer.signed_attributes.begin(), signer.signed_attributes.end(),
                                   [](const CmsAttribute& a) { return bytes_equal(a.attr_type, cms_oid::kMessageDigest); });
    // `values` holds the inside of the SET, so the OCTET STRING is expected right at its start.
    const auto value = attr == signer.signed_attributes.end() ? std::nullopt : read_octet_string(attr->values);
    if (!value) {
      v.digest_matched = false;
      return fail(std::move(v), "CMS signedAttrs 缺少 messageDigest 属性");
    }
    if (*value != *digest) {
      v.digest_matched = false;
      return fail(std::move(v), "CMS messageDigest 属性与被签数据摘要不符（数据被篡改或算法不符）");
    }
    v.digest_matched = true;
    signed_octets = *signer.signed_attributes_der;
  }

  const Algorithm alg = signature_algorithm_of(signer);
  switch (alg.kind) {
    case SignatureKind::Unsupported:
      return fail(std::move(v), fmt::format("CMS 签名算法不支持：{}", oid_to_text(signer.signature_algorithm)));
    case SignatureKind::Sm2: {
      auto key = check_sm2_public_key(*signer_cert);
      if (!key) return fail(std::move(v), "CMS 签名算法为 SM2（SM3withSM2/SM2-1），但签名者证书不是 SM2 证书");
      // Stored before the checks below, so a failed result still shows which key the signer used.
      v.signer_key = *key;
      // Compared before the signature is verified, so a different key is reported as such even
      // when the signature itself would hold.
      if (trusted_key && *trusted_key != *key) {
        return fail(std::move(v), "签名者证书公钥与传入的信任公钥不一致（显式信任优先，判无效）");
      }
      if (!sm2_verify(*key, signed_octets, signer.signature)) {
        return fail(std::move(v), "CMS 签名值验证失败（公钥不匹配或数据被篡改）");
      }
      break;
    }
    case SignatureKind::Rsa: {
      const auto key = rsa_key_of(*signer_cert);
      if (!key) return fail(std::move(v), "CMS 签名算法为 RSA，但签名者证书不是 RSA 证书");
      // A key given by the caller is an SM2 key, which an RSA signer cannot match, so no
      // comparison is needed.
      if (trusted_key) {
        return fail(std::move(v), "签名者证书为 RSA 公钥，与传入的 SM2 信任公钥不一致（显式信任优先，判无效）");
      }
      // This hash may differ from the content digest above: with SHA-256 as `digest_algorithm` and
      // kSha1WithRsa as signature algorithm, messageDigest is checked with SHA-256 and the signed
      // octets are hashed with SHA-1.
      const auto hash = cms_digest(alg.rsa_digest, signed_octets);
      if (!hash || !rsa_pkcs1_verify(key->n, key->e, alg.rsa_digest, *hash, signer.signature)) {
        return fail(std::move(v), "CMS 签名值验证失败（公钥不匹配或数据被篡改）");
      }
      break;
    }
  }
  // Reached only through the two breaks, after a successful SM2 or RSA check.
  v.valid = true;
  return v;
}

}  // namespace ofd::sign
