// CMS SignedData built in code: SM2 or RSA signers, with or without signed
// attributes, issuer-and-serial or subject-key-identifier signer ids, the
// PKCS#7 or the GM/T 0010 content type, and RFC 3161 timestamp tokens
// (which the openssl command cannot make with SM2).
#pragma once

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <vector>

#include "sign/tests/kit/cert_builder.h"

namespace ofd::sign::kit {

inline constexpr const char* kPkcs7SignedData = "1.2.840.113549.1.7.2";
inline constexpr const char* kGmSignedData = "1.2.156.10197.6.1.4.2.2";
inline constexpr const char* kSm3 = "1.2.156.10197.1.401";
inline constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr const char* kSha1 = "1.3.14.3.2.26";
inline constexpr const char* kSha512 = "2.16.840.1.101.3.4.2.3";
inline constexpr const char* kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr const char* kSha1WithRsa = "1.2.840.113549.1.1.5";

// Maps a digest OID to the name under which OpenSSL looks the digest up. Unlisted OIDs give
// nullptr, so digest_of() and RSA signing need one of these four.
inline const char* digest_name(std::string_view oid_text) {
  if (oid_text == kSm3) return "SM3";
  if (oid_text == kSha256) return "SHA256";
  if (oid_text == kSha1) return "SHA1";
  if (oid_text == kSha512) return "SHA512";
  return nullptr;
}

inline Bytes digest_of(std::string_view oid_text, ByteView data) {
  // The buffer fits the longest digest OpenSSL has; `len` then cuts the result to the real size,
  // 32 octets for SM3 or 20 for SHA-1.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_get_digestbyname(digest_name(oid_text)), nullptr);
  return Bytes(out, out + len);
}

inline Bytes sm3_of(ByteView data) { return digest_of(kSm3, data); }

// An attribute's values form a SET, here with the single element `value`, which must already be
// whole DER.
inline Bytes attribute(std::string_view type, ByteView value) {
  return seq({oid(type), der_encode(der_tag::kSet, value)});
}

struct SignerSpec {
  Bytes sid_issuer;  // whole Name DER; empty: subject key identifier form with `sid_serial` as the id
  Bytes sid_serial{0x01};
  std::string digest_oid = kSm3;
  // For an SM2 key this is just the OID that gets written. For an RSA key it can also choose the
  // digest, see rsa_digest_for().
  std::string signature_oid = kSm3WithSm2;
  // When false, the signature covers the content itself and the two messageDigest settings below
  // have no effect.
  bool signed_attrs = true;
  bool message_digest = true;                 // include the messageDigest attribute
  std::optional<Bytes> message_digest_value;  // overrides the computed digest
  std::vector<Bytes> unsigned_attrs;          // whole Attribute elements
};

// The digest an RSA signer signs with: named by its signature algorithm,
// or by its digest algorithm for rsaEncryption.
inline const char* rsa_digest_for(const SignerSpec& s) {
  if (s.signature_oid == kSha256WithRsa) return "SHA256";
  if (s.signature_oid == kSha1WithRsa) return "SHA1";
  return digest_name(s.digest_oid);
}

inline Bytes signer_info(const SignerSpec& s, const TestKey& key, ByteView content) {
  // The key identifier is an implicitly tagged [0]: the primitive context tag replaces the OCTET
  // STRING tag, so the id's octets follow directly. The other form is a SEQUENCE of issuer name
  // and serial.
  const Bytes sid = s.sid_issuer.empty() ? der_encode(der_tag::context_primitive(0), s.sid_serial)
                                         : seq({s.sid_issuer, der_encode(der_tag::kInteger, s.sid_serial)});
  // CMS ties the version to the signer id: 3 for a subject key identifier, 1 for issuer and
  // serial.
  const Bytes version = der_small_integer(s.sid_issuer.empty() ? 3 : 1);
  const Bytes digest_alg = seq({oid(s.digest_oid)});
  const Bytes sig_alg = key.is_rsa() ? seq({oid(s.signature_oid), der_encode(der_tag::kNull, Bytes{})})
                                     : seq({oid(s.signature_oid)});
  Bytes attrs_content;
  Bytes to_sign(content.begin(), content.end());
  if (s.signed_attrs) {
    // Signed attributes must include the content type. It goes before messageDigest because DER
    // sorts the members of a SET by their encoding: with a 32-octet digest the two attributes
    // start 30 18 and 30 2F.
    const Bytes ct = attribute("1.2.840.113549.1.9.3", oid("1.2.840.113549.1.7.1"));
    attrs_content.insert(attrs_content.end(), ct.begin(), ct.end());
    if (s.message_digest) {
      // The argument of value_or is evaluated even when an override is present, so `digest_oid`
      // must be a known digest in that case too.
      const Bytes md = attribute("1.2.840.113549.1.9.4",
                                 octets(s.message_digest_value.value_or(digest_of(s.digest_oid, content))));
      attrs_content.insert(attrs_content.end(), md.begin(), md.end());
    }
    // With attributes present the signature covers them and no longer the content, which is then
    // bound through messageDigest. CMS signs them under the SET tag although they are stored under
    // [0] below; both encodings are built from the same `attrs_content` so that they cannot drift
    // apart.
    to_sign = der_encode(der_tag::kSet, attrs_content);
  }
  // The identity means nothing to RSA and is passed as none; an SM2 key signs under sign()'s
  // default identity.
  const Bytes signature = key.is_rsa() ? key.sign(to_sign, std::nullopt, rsa_digest_for(s)) : key.sign(to_sign);
  Bytes unsigned_content;
  for (const auto& a : s.unsigned_attrs) unsigned_content.insert(unsigned_content.end(), a.begin(), a.end());
  Bytes out_content;
  for (const Bytes& part : {version, sid, digest_alg}) out_content.insert(out_content.end(), part.begin(), part.end());
  if (s.signed_attrs) {
    // [0] stands in for the SET tag here and does not wrap it, so a verifier puts the SET tag back
    // before it checks the signature.
    const Bytes a = der_encode(der_tag::context(0), attrs_content);
    out_content.insert(out_content.end(), a.begin(), a.end());
  }
  for (const Bytes& part : {sig_alg, octets(signature)}) out_content.insert(out_content.end(), part.begin(), part.end());
  // Unsigned attributes lie outside the signed octets, so a timestamp over the signature value can
  // be added without invalidating it. The [1] member is left out when there are none.
  if (!s.unsigned_attrs.empty()) {
    const Bytes u = der_encode(der_tag::context(1), unsigned_content);
    out_content.insert(out_content.end(), u.begin(), u.end());
  }
  return der_encode(der_tag::kSequence, out_content);
}

struct SignedDataSpec {
  std::string content_type = kPkcs7SignedData;
  std::vector<Bytes> certificates;
  std::optional<Bytes> econtent;    // carried eContent
  std::vector<Bytes> signer_infos;  // whole SignerInfo elements
  // True with no signer infos still writes an empty SET, which is a different input from a missing
  // one.
  bool signer_infos_set = true;     // false: leave the signerInfos SET out
};

inline Bytes signed_data(const SignedDataSpec& s) {
  Bytes certs;
  for (const auto& c : s.certificates) certs.insert(certs.end(), c.begin(), c.end());
  // Carried content is labelled as RFC 3161 TSTInfo, since timestamp tokens are what carries
  // content here. Without it the type is plain data and the eContent is absent, which makes the
  // signature detached.
  const Bytes encap = s.econtent ? seq({oid("1.2.840.113549.1.9.16.1.4"),
                                        der_encode(der_tag::context(0), octets(*s.econtent))})
                                 : seq({oid("1.2.840.113549.1.7.1")});
  Bytes infos;
  for (const auto& i : s.signer_infos) infos.insert(infos.end(), i.begin(), i.end());
  Bytes sd = der_small_integer(1);
  // This set names SM3 alone, whatever digests the signer infos use.
  const Bytes digests = der_encode(der_tag::kSet, seq({oid(kSm3)}));
  sd.insert(sd.end(), digests.begin(), digests.end());
  sd.insert(sd.end(), encap.begin(), encap.end());
  if (!s.certificates.empty()) {
    const Bytes c = der_encode(der_tag::context(0), certs);
    sd.insert(sd.end(), c.begin(), c.end());
  }
  if (s.signer_infos_set) {
    const Bytes i = der_encode(der_tag::kSet, infos);
    sd.insert(sd.end(), i.begin(), i.end());
  }
  // The outer [0] is explicit: it wraps the complete SignedData SEQUENCE, unlike the implicit [0]
  // around the certificates.
  return seq({oid(s.content_type), der_encode(der_tag::context(0), der_encode(der_tag::kSequence, sd))});
}

struct TstSpec {
  std::string hash_oid = kSm3;
  Bytes hashed_message;  // the SM3 digest of the stamped signature, usually
  std::string gen_time = "20250101000000Z";
  bool wrap_hash_twice = false;
};

inline Bytes tst_info(const TstSpec& t) {
  // Wrapping twice makes the hash's content an OCTET STRING element itself: a 32-octet digest is
  // then stored as 04 22 04 20 and the digest, so a reader finds 34 octets instead of 32.
  const Bytes hashed = t.wrap_hash_twice ? octets(octets(t.hashed_message)) : octets(t.hashed_message);
  return seq({der_small_integer(1), oid("1.2.3.4"), seq({seq({oid(t.hash_oid)}), hashed}), der_small_integer(77),
              gtime(t.gen_time)});
}

// A timestamp token over `tst` signed by the authority's key, carrying `certs`.
inline Bytes timestamp_token(const Bytes& tst, const TestKey& tsa_key, const SignerSpec& tsa_signer,
                             std::vector<Bytes> certs) {
  SignedDataSpec sd;
  sd.certificates = std::move(certs);
  sd.econtent = tst;
  // The signer info is made over the same `tst` octets that the token carries, so the
  // messageDigest computed by default matches the content.
  sd.signer_infos = {signer_info(tsa_signer, tsa_key, tst)};
  return signed_data(sd);
}

// `token` is the whole ContentInfo from timestamp_token(). The result is a whole Attribute, the
// form SignerSpec::unsigned_attrs takes.
inline Bytes timestamp_attribute(ByteView token) { return attribute("1.2.840.113549.1.9.16.2.14", token); }

}  // namespace ofd::sign::kit
