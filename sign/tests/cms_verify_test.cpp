// CMS SignedData: reading and verify_cms with SM2 and RSA signers built in code.
#include <gtest/gtest.h>

#include "sign/cms/cms_signed_data.h"
#include "sign/cms/cms_verify.h"
#include "sign/crypto/rsa_pkcs1.h"
#include "sign/crypto/sm2_signature.h"
#include "sign/tests/kit/cms_builder.h"

namespace ofd::sign::cms_verify_test {
namespace {

using namespace kit;

// Used both as the issuer field of the certificates and, through name_der, as the issuer in the
// signer identifier. Sharing one value is what makes the lookup by issuer and serial number
// succeed.
const Name kIssuer = {{"C", "CN"}, {"CN", "CMS CA"}};

// Pairs a key with its certificate. Some cases deliberately combine the key of one Signer with the
// certificate of another.
struct Signer {
  TestKey key;
  Bytes cert;
};

Signer make_signer(TestKey key, Bytes serial, std::vector<Bytes> extensions = {}) {
  CertSpec spec;
  spec.subject = {{"CN", "CMS signer"}};
  spec.issuer = kIssuer;
  spec.serial = std::move(serial);
  spec.extensions = std::move(extensions);
  // The issuer signature comes from a throwaway key, so the certificate does not chain to
  // anything. The tests still expect valid results, because verify_cms is judged here on the CMS
  // signature and not on the certificate's origin. The key must be used here before the next line
  // moves it away.
  Bytes cert = make_cert(spec, key, TestKey::sm2());
  return Signer{std::move(key), std::move(cert)};
}

// Filling sid_issuer selects the issuer and serial number form of the signer identifier; leaving
// it empty selects the subject key identifier form. The other settings keep the builder's
// defaults, which give a valid SM2 signer with SM3 digest and signed attributes.
SignerSpec by_issuer_serial(Bytes serial) {
  SignerSpec s;
  s.sid_issuer = name_der(kIssuer);
  s.sid_serial = std::move(serial);
  return s;
}

// For inputs that must be readable: value() throws if the reader refused them, and the test fails
// at that point.
CmsSignedData read(const Bytes& der) { return read_signed_data(der).value(); }

// The serial numbers 1 and 2 act as selectors: a SignerSpec with {0x01} looks for the SM2
// certificate and one with {0x02} for the RSA certificate.
class CmsVerifyTest : public ::testing::Test {
 protected:
  Bytes content = bytes_of("<ofd:Signature>the Signature.xml bytes</ofd:Signature>");
  Signer sm2 = make_signer(TestKey::sm2(), {0x01});
  Signer rsa = make_signer(TestKey::rsa(), {0x02});
};

// Each failing row breaks one step of verify_cms and pins its message. The number at the start of
// a row's label is the step it reaches.
TEST_F(CmsVerifyTest, MessagesInStepOrder) {
  // Only its key is used, to sign on behalf of the fixture's SM2 certificate in row 5.3.
  const Signer other = make_signer(TestKey::sm2(), {0x01});
  SignerSpec no_md = by_issuer_serial({0x01});
  no_md.message_digest = false;
  SignerSpec bad_md = by_issuer_serial({0x01});
  // Has the 32-octet length of an SM3 digest, so the value is what differs and not the size.
  bad_md.message_digest_value = Bytes(32, 0x00);
  SignerSpec sha512 = by_issuer_serial({0x01});
  sha512.digest_oid = kSha512;
  SignerSpec odd_alg = by_issuer_serial({0x01});
  odd_alg.signature_oid = "1.2.3.4";
  SignerSpec sm2_for_rsa = by_issuer_serial({0x02});  // SM2 algorithm, RSA certificate
  SignerSpec rsa_signer = by_issuer_serial({0x02});
  rsa_signer.signature_oid = kSha256WithRsa;
  SignerSpec rsa_for_sm2 = by_issuer_serial({0x01});
  rsa_for_sm2.signature_oid = kSha256WithRsa;

  struct Case {
    const char* what;
    Bytes cms;
    std::optional<Bytes> trusted_key;
    // Empty means the signature is expected to be valid; the loop derives the expected valid flag
    // from this.
    std::optional<std::string> message;
    // Has three states: empty when verification ended before the comparison, false when the
    // attribute is missing or differs, true when it matched. True does not imply a valid
    // signature, as the rows from step 4 on show.
    std::optional<bool> digest_matched;
    bool signer_cert_set;
  };
  // Builds a message with a single signer. Specification, signing key and certificates are
  // separate arguments so that a row can make them disagree.
  const auto one = [&](const SignerSpec& s, const TestKey& k, std::vector<Bytes> certs) {
    SignedDataSpec sd;
    sd.certificates = std::move(certs);
    sd.signer_infos = {signer_info(s, k, content)};
    return signed_data(sd);
  };
  // The two result fields reveal the order of the steps. An unsupported digest has a signer
  // certificate but no digest result, so the lookup comes first. An unknown signature algorithm
  // already has a matched digest, so the comparison precedes that check.
  const Case cases[] = {
      {"valid SM2", one(by_issuer_serial({0x01}), sm2.key, {sm2.cert}), std::nullopt, std::nullopt, true, true},
      {"1: no certificate with that serial", one(by_issuer_serial({0x09}), sm2.key, {sm2.cert}), std::nullopt,
       "CMS 证书集内找不到签名者证书（IssuerAndSerialNumber 不匹配）", std::nullopt, false},
      {"2: SHA-512 digest", one(sha512, sm2.key, {sm2.cert}), std::nullopt, "CMS 摘要算法不支持：2.16.840.1.101.3.4.2.3",
       std::nullopt, true},
      {"3: no messageDigest attribute", one(no_md, sm2.key, {sm2.cert}), std::nullopt,
       "CMS signedAttrs 缺少 messageDigest 属性", false, true},
      {"3: messageDigest differs", one(bad_md, sm2.key, {sm2.cert}), std::nullopt,
       "CMS messageDigest 属性与被签数据摘要不符（数据被篡改或算法不符）", false, true},
      {"4: unknown signature algorithm", one(odd_alg, sm2.key, {sm2.cert}), std::nullopt, "CMS 签名算法不支持：1.2.3.4",
       true, true},
      {"5.1: SM2 algorithm, RSA certificate", one(sm2_for_rsa, sm2.key, {rsa.cert}), std::nullopt,
       "CMS 签名算法为 SM2（SM3withSM2/SM2-1），但签名者证书不是 SM2 证书", true, true},
      {"5.2: trusted key differs", one(by_issuer_serial({0x01}), sm2.key, {sm2.cert}), TestKey::sm2().point(),
       "签名者证书公钥与传入的信任公钥不一致（显式信任优先，判无效）", true, true},
      {"5.2: trusted key equal", one(by_issuer_serial({0x01}), sm2.key, {sm2.cert}), sm2.key.point(), std::nullopt,
       true, true},
      {"5.3: signed by another key", one(by_issuer_serial({0x01}), other.key, {sm2.cert}), std::nullopt,
       "CMS 签名值验证失败（公钥不匹配或数据被篡改）", true, true},
      {"6.1: RSA algorithm, SM2 certificate", one(rsa_for_sm2, rsa.key, {sm2.cert}), std::nullopt,
       "CMS 签名算法为 RSA，但签名者证书不是 RSA 证书", true, true},
      {"6.2: RSA signer with a trusted key", one(rsa_signer, rsa.key, {rsa.cert}), sm2.key.point(),
       "签名者证书为 RSA 公钥，与传入的 SM2 信任公钥不一致（显式信任优先，判无效）", true, true},
  };
  for (const auto& c : cases) {
    const CmsSignedData sd = read(c.cms);
    ASSERT_EQ(sd.signer_infos.size(), 1u) << c.what;
    // The signer_infos entry belongs to the same sd that is passed along, since the signer's
    // certificate is looked up in that message's certificate set.
    const CmsVerification v = verify_cms(sd, sd.signer_infos[0], content, c.trusted_key);
    EXPECT_EQ(v.message, c.message) << c.what;
    EXPECT_EQ(v.valid, !c.message.has_value()) << c.what;
    EXPECT_EQ(v.digest_matched, c.digest_matched) << c.what;
    EXPECT_EQ(v.signer_cert.has_value(), c.signer_cert_set) << c.what;
  }
}

TEST_F(CmsVerifyTest, SignerKeyIsSetOnTheSm2PathEvenWhenTheTrustedKeyDiffers) {
  SignedDataSpec sd;
  sd.certificates = {sm2.cert};
  sd.signer_infos = {signer_info(by_issuer_serial({0x01}), sm2.key, content)};
  const CmsSignedData data = read(signed_data(sd));
  // The trusted key is a newly made one and verification fails, yet signer_key must hold the key
  // from the certificate, so a caller can show whose key was found.
  const auto v = verify_cms(data, data.signer_infos[0], content, TestKey::sm2().point());
  EXPECT_EQ(v.signer_key, sm2.key.point());
}

TEST_F(CmsVerifyTest, RsaSigners) {
  struct Case {
    const char* what;
    std::string signature_oid, digest_oid;
    bool signed_attrs;
  };
  // The signature OID and the digest OID vary independently. sha256WithRSAEncryption fixes its own
  // hash, so messageDigest may use SM3 beside it. Plain rsaEncryption names no hash, so it has to
  // come from the digest algorithm.
  const Case cases[] = {
      {"sha256WithRSAEncryption", kSha256WithRsa, kSha256, true},
      {"sha1WithRSAEncryption", kSha1WithRsa, kSha1, true},
      {"sha256WithRSAEncryption, SM3 messageDigest", kSha256WithRsa, kSm3, true},
      {"rsaEncryption with SHA-256", kRsaEncryption, kSha256, true},
      {"rsaEncryption with SHA-1, no signed attributes", kRsaEncryption, kSha1, false},
      {"sha256WithRSAEncryption, no signed attributes", kSha256WithRsa, kSha256, false},
  };
  for (const auto& c : cases) {
    SignerSpec s = by_issuer_serial({0x02});
    s.signature_oid = c.signature_oid;
    s.digest_oid = c.digest_oid;
    s.signed_attrs = c.signed_attrs;
    SignedDataSpec sd;
    // The SM2 certificate comes first, so the signer's certificate has to be found by serial
    // number and not by position.
    sd.certificates = {sm2.cert, rsa.cert};
    sd.signer_infos = {signer_info(s, rsa.key, content)};
    const CmsSignedData data = read(signed_data(sd));
    const auto v = verify_cms(data, data.signer_infos[0], content, std::nullopt);
    EXPECT_TRUE(v.valid) << c.what << ": " << v.message.value_or("");
    // signer_key is left empty on the RSA path, even when the signature is valid.
    EXPECT_FALSE(v.signer_key.has_value()) << c.what;
    Bytes changed = content;
    // Flips the lowest bit of the last octet. With signed attributes the change shows up against
    // messageDigest; without them the signature covers the content directly and must fail itself.
    changed.back() ^= 1;
    const auto tampered = verify_cms(data, data.signer_infos[0], changed, std::nullopt);
    EXPECT_FALSE(tampered.valid) << c.what;
  }
}

TEST(RsaPkcs1Verify, RejectsASignatureNotBelowTheModulus) {
  const TestKey key = TestKey::rsa();
  const Bytes n = key.rsa_param("n"), e = key.rsa_param("e");
  const Bytes digest = digest_of(kSha256, bytes_of("m"));
  const Bytes good = key.sign(bytes_of("m"), std::nullopt, "SHA256");
  const Bytes sha256_oid = oid_content_from_text(kSha256).value();
  // Baseline: the same arguments must verify before the rejections below mean anything.
  EXPECT_TRUE(rsa_pkcs1_verify(n, e, sha256_oid, digest, good));
  // An RSA signature value must lie between 0 and n - 1, so n is the smallest value that is too
  // large.
  EXPECT_FALSE(rsa_pkcs1_verify(n, e, sha256_oid, digest, n)) << "s = n";
  // The digest and signature are unchanged. The hash OID is part of the signed PKCS#1 v1.5 block,
  // so naming another hash must fail.
  EXPECT_FALSE(rsa_pkcs1_verify(n, e, oid_content_from_text(kSha1).value(), digest, good)) << "other digest OID";
  // Samples every seventh octet, starting with the first, instead of all of them to keep the
  // number of RSA operations small.
  for (std::size_t i = 0; i < good.size(); i += 7) {
    Bytes s = good;
    s[i] ^= 0x01;
    EXPECT_FALSE(rsa_pkcs1_verify(n, e, sha256_oid, digest, s)) << "signature byte " << i;
  }
}

// One leading zero octet is dropped on either side before comparing. 00 80 01 becomes 80 01 and
// matches; 00 00 01 becomes 00 01, while 00 01 becomes 01, so those two differ.
TEST(VerifyCmsSigner, SerialLeadingZeroRule) {
  struct Case {
    Bytes cert_serial, signer_serial;
    bool match;
  };
  const Case cases[] = {
      {{0x00, 0x80, 0x01}, {0x80, 0x01}, true},
      {{0x80, 0x01}, {0x00, 0x80, 0x01}, true},
      {{0x01}, {0x00, 0x01}, true},
      {{0x00, 0x00, 0x01}, {0x00, 0x01}, false},  // only one leading zero octet is dropped
      {{0x01}, {0x02}, false},
  };
  const Bytes content = bytes_of("c");
  for (const auto& c : cases) {
    const Signer s = make_signer(TestKey::sm2(), c.cert_serial);
    SignedDataSpec sd;
    sd.certificates = {s.cert};
    sd.signer_infos = {signer_info(by_issuer_serial(c.signer_serial), s.key, content)};
    const CmsSignedData data = read(signed_data(sd));
    const auto v = verify_cms(data, data.signer_infos[0], content, std::nullopt);
    EXPECT_EQ(v.signer_cert.has_value(), c.match) << testing::PrintToString(c.cert_serial);
    // Without a matching certificate there is no key to verify with, so validity follows the
    // lookup result.
    EXPECT_EQ(v.valid, c.match);
  }
}

TEST(VerifyCmsSigner, IssuerDecidesBetweenEqualSerials) {
  const TestKey key = TestKey::sm2();
  CertSpec elsewhere;
  elsewhere.subject = {{"CN", "CMS signer"}};
  elsewhere.issuer = {{"CN", "Other CA"}};
  // This certificate goes first in the set and holds an unrelated key. Taking it would show up
  // twice: in the reported certificate and as a failed signature.
  const Bytes first = make_cert(elsewhere, TestKey::sm2(), TestKey::sm2());
  const Signer right = make_signer(key, {0x01});
  const Bytes content = bytes_of("c");
  SignedDataSpec sd;
  sd.certificates = {first, right.cert};
  sd.signer_infos = {signer_info(by_issuer_serial({0x01}), key, content)};
  const CmsSignedData data = read(signed_data(sd));
  const auto v = verify_cms(data, data.signer_infos[0], content, std::nullopt);
  EXPECT_EQ(v.signer_cert, right.cert);
  EXPECT_TRUE(v.valid);
}

TEST(VerifyCmsSigner, SubjectKeyIdentifierMatchesTheExtension) {
  const TestKey key = TestKey::sm2();
  const Bytes key_id = {0xAB, 0xCD, 0xEF, 0x01};
  // The serial number ends in 0x01 ^ 0x02 = 0x03 and so differs from key_id. The certificate can
  // then be found through its extension alone.
  const Signer with_id = make_signer(key, {0xAB, 0xCD, 0xEF, 0x01 ^ 0x02}, {subject_key_id_ext(key_id)});
  // A decoy whose serial number equals the key identifier must not be taken.
  const Signer decoy = make_signer(TestKey::sm2(), key_id);
  const Bytes content = bytes_of("c");
  SignerSpec s;
  s.sid_serial = key_id;  // no issuer: the [0] subjectKeyIdentifier form
  SignedDataSpec sd;
  sd.certificates = {decoy.cert, with_id.cert};
  sd.signer_infos = {signer_info(s, key, content)};
  const CmsSignedData data = read(signed_data(sd));
  ASSERT_EQ(data.signer_infos.size(), 1u);
  // An empty sid_issuer is how the parsed form tells a key identifier from an issuer and serial
  // number.
  EXPECT_TRUE(data.signer_infos[0].sid_issuer.empty());
  const auto v = verify_cms(data, data.signer_infos[0], content, std::nullopt);
  EXPECT_EQ(v.signer_cert, with_id.cert);
  EXPECT_TRUE(v.valid) << v.message.value_or("");
}

// Reading is tested apart from verification: the certificate has another issuer than the one the
// signer names, and the reader accepts that.
TEST(ReadSignedData, ContentTypesAndStructure) {
  const TestKey key = TestKey::sm2();
  const Bytes info = signer_info(by_issuer_serial({0x01}), key, bytes_of("c"));
  SignedDataSpec base;
  base.certificates = {self_signed(key, {{"CN", "x"}})};
  base.signer_infos = {info};
  base.econtent = bytes_of("embedded");

  const auto pkcs7 = read_signed_data(signed_data(base));
  ASSERT_TRUE(pkcs7.has_value());
  EXPECT_EQ(pkcs7->certificates, base.certificates);
  EXPECT_EQ(pkcs7->content, bytes_of("embedded"));
  ASSERT_EQ(pkcs7->signer_infos.size(), 1u);
  EXPECT_EQ(oid_to_text(pkcs7->signer_infos[0].digest_algorithm), kSm3);
  // In the message the signed attributes carry a context-specific [0] tag, but CMS computes the
  // signature over their encoding as a SET. The stored bytes must therefore begin with the SET tag
  // to be usable for verification.
  EXPECT_EQ(pkcs7->signer_infos[0].signed_attributes_der.value().front(), der_tag::kSet);
  EXPECT_EQ(pkcs7->signer_infos[0].signed_attributes.size(), 2u);

  SignedDataSpec gm = base;
  gm.content_type = kGmSignedData;
  // Compares the complete parsed results, so no field may depend on which of the two content types
  // was used.
  EXPECT_EQ(read_signed_data(signed_data(gm)), pkcs7) << "GM/T 0010 signedData reads like PKCS#7";

  SignedDataSpec data_type = base;
  data_type.content_type = "1.2.840.113549.1.7.1";
  EXPECT_FALSE(read_signed_data(signed_data(data_type)).has_value()) << "another content type";

  SignedDataSpec no_set = base;
  // A missing signerInfos SET makes the whole message unreadable, in contrast to the malformed
  // entries below, which are dropped one by one.
  no_set.signer_infos_set = false;
  EXPECT_FALSE(read_signed_data(signed_data(no_set)).has_value()) << "no signerInfos SET";

  SignedDataSpec malformed = base;
  // One SEQUENCE stops after its version number and the other starts with an OCTET STRING. Neither
  // is a SignerInfo, yet the message itself must still be read.
  malformed.signer_infos = {seq({der_small_integer(1)}), seq({octets(Bytes{1})})};
  const auto empty = read_signed_data(signed_data(malformed));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->signer_infos.empty()) << "malformed SignerInfos are dropped";

  const Bytes good = signed_data(base);
  // Feeds in cut-off messages of 0, 3, 6 and so on octets. The results are ignored on purpose: the
  // reader just has to return without crashing or throwing.
  for (std::size_t n = 0; n + 1 < good.size(); n += 3) (void)read_signed_data(ByteView(good).first(n));
}

TEST(ReadAttributes, SkipsWhatIsNotAnAttribute) {
  Bytes content = attribute("1.2.3", Bytes{0x05, 0x00});
  // A SEQUENCE that opens with an OCTET STRING where an attribute has its OID. It sits between two
  // good attributes to show that the reader skips it and carries on.
  const Bytes odd = seq({octets(Bytes{1}), der_encode(der_tag::kSet, Bytes{})});
  content.insert(content.end(), odd.begin(), odd.end());
  const Bytes second = attribute("1.2.4", Bytes{0x02, 0x01, 0x07});
  content.insert(content.end(), second.begin(), second.end());
  const auto attrs = read_attributes(content);
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(oid_to_text(attrs[1].attr_type), "1.2.4");
  // The stored values are the content of the attribute's SET without its tag and length, here one
  // complete INTEGER element.
  EXPECT_EQ(attrs[1].values, (Bytes{0x02, 0x01, 0x07}));
}

}  // namespace
}  // namespace ofd::sign::cms_verify_test

namespace ofd::sign::cms_verify_test {
namespace {

using namespace kit;

// Seeded single-bit damage anywhere in a signed CMS value: reading and
// verifying never crash, and damage never yields a valid signature unless
// it fell on octets the signature does not cover (the certificate's own
// signature, the tags inside the SM2 value) and what is verified is intact.
TEST(CmsRobustness, SeededBitFlips) {
  const TestKey key = TestKey::sm2();
  CertSpec spec;
  spec.subject = {{"CN", "Robust"}};
  spec.issuer = kIssuer;
  const Bytes cert = make_cert(spec, key, TestKey::sm2());
  const Bytes content = bytes_of("content");
  SignedDataSpec sd;
  sd.certificates = {cert};
  sd.signer_infos = {signer_info(by_issuer_serial({0x01}), key, content)};
  const Bytes good = signed_data(sd);
  const CmsSignedData original = read_signed_data(good).value();
  // A fixed start value makes the run repeatable, so the round number in a failure message is
  // enough to find the damaged bit again.
  std::uint32_t seed = 2024;
  for (int round = 0; round < 2000; ++round) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator relies on. The
    // first round gives 2024 * 1664525 + 1013904223 = 4382902823, reduced to 87935527.
    seed = seed * 1664525u + 1013904223u;
    Bytes v = good;
    // The remainder picks the octet and the top three bits, 0 to 7, pick the bit in it. In the
    // first round 87935527 >> 29 is 0, so the mask is 0x01. Working on a copy of good keeps the
    // damage to one bit per round.
    v[seed % v.size()] ^= static_cast<std::uint8_t>(1u << (seed >> 29));
    const auto data = read_signed_data(v);
    // Refusing the message or dropping its only signer is an acceptable answer to damage.
    if (!data || data->signer_infos.empty()) continue;
    const auto r = verify_cms(*data, data->signer_infos[0], content, std::nullopt);
    if (r.valid) {
      // A valid result is tolerated only if the signed bytes are the original ones; otherwise the
      // signature would cover something that was not signed.
      EXPECT_EQ(data->signer_infos[0].signed_attributes_der, original.signer_infos[0].signed_attributes_der)
          << "round " << round;
      // The member tags of an SM2 value are not checked; (r, s) must be intact.
      EXPECT_EQ(decode_sm2_signature(data->signer_infos[0].signature),
                decode_sm2_signature(original.signer_infos[0].signature))
          << "round " << round;
    }
  }
}

}  // namespace
}  // namespace ofd::sign::cms_verify_test
