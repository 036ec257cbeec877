// Timestamp tokens on CMS signatures, SM2 tokens built in code.
#include <gtest/gtest.h>

#include "sign/cms/timestamp.h"
#include "sign/tests/kit/cms_builder.h"

namespace ofd::sign::timestamp_test {
namespace {

using namespace kit;

// One second after the TSA certificate's not_after of 1767225599, so a chain judged at this
// instant finds it expired.
constexpr std::int64_t kNow = 1767225600;  // 2026-01-01T00:00:00Z

// A TSA with its own root; the authority certificate is valid only in 2025,
// so the instant its chain is judged at shows in the result.
class TimestampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root's subject, the issuer in the TSA certificate and sid_issuer below must be the same
    // name, or the chain or the signer lookup breaks.
    root_cert = self_signed(root, {{"CN", "TSA Root"}}, {basic_constraints_ext(true)});
    CertSpec spec;
    spec.subject = {{"CN", "TSA"}};
    spec.issuer = {{"CN", "TSA Root"}};
    spec.serial = {0x07};
    spec.not_before = 1735689600;  // 2025-01-01
    spec.not_after = 1767225599;   // 2025-12-31T23:59:59Z
    tsa_cert = make_cert(spec, tsa, root);
    // The signer is identified by its certificate's issuer and serial, so this is the root's name
    // and not the TSA's own. The serial must equal spec.serial.
    tsa_signer.sid_issuer = name_der({{"CN", "TSA Root"}});
    tsa_signer.sid_serial = {0x07};
  }

  // Builds and signs a real token, then reads it back, so the checks run on parsed data. The certs
  // are the ones the token carries; an empty list leaves the signer's certificate unfindable. A
  // token that does not read makes value() throw.
  TstInfo token_info(const TstSpec& t, std::vector<Bytes> certs) {
    const Bytes token = timestamp_token(tst_info(t), tsa, tsa_signer, std::move(certs));
    return read_tst_info(token).value();
  }

  // The digest covers the same octets that the tests hand to verify_timestamp, so an unaltered
  // spec matches. Everything else keeps the TstSpec defaults.
  TstSpec imprint_of_signature() {
    TstSpec t;
    t.hashed_message = sm3_of(stamped);
    return t;
  }

  TestKey root = TestKey::sm2();
  TestKey tsa = TestKey::sm2();
  Bytes root_cert, tsa_cert;
  SignerSpec tsa_signer;
  Bytes stamped = bytes_of("signature octets of the stamped SignerInfo");
};

TEST_F(TimestampTest, Outcomes) {
  TstSpec sha256 = imprint_of_signature();
  // Only the algorithm name changes and the digest stays SM3, yet the expected message is about
  // the algorithm and not about a mismatch.
  sha256.hash_oid = kSha256;
  TstSpec other = imprint_of_signature();
  other.hashed_message = sm3_of(bytes_of("another signature"));
  TstSpec twice = imprint_of_signature();
  twice.wrap_hash_twice = true;
  TstSpec future = imprint_of_signature();
  future.gen_time = "20260101000501Z";  // 301 s ahead: judged at now, when the TSA cert has expired
  TstSpec near_future = imprint_of_signature();
  // Equal to the certificate's not_after and one second before kNow: the chain passes only when it
  // is judged at genTime.
  near_future.gen_time = "20251231235959Z";
  TstSpec unreadable_time = imprint_of_signature();
  unreadable_time.gen_time = "2025Z";
  // A non-empty anchor list turns the chain check on, while this unrelated root can anchor nothing
  // in the tokens.
  const Bytes other_root = self_signed(TestKey::sm2(), {{"CN", "Other Root"}});

  struct Case {
    const char* what;
    TstInfo info;
    std::vector<Bytes> anchors;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"valid, no anchors: no chain check", token_info(imprint_of_signature(), {tsa_cert}), {}, std::nullopt},
      {"valid, TSA chain anchored", token_info(imprint_of_signature(), {tsa_cert}), {root_cert}, std::nullopt},
      {"SHA-256 imprint", token_info(sha256, {tsa_cert}), {}, "时间戳摘要算法不支持：2.16.840.1.101.3.4.2.1"},
      {"imprint of another signature", token_info(other, {tsa_cert}), {},
       "时间戳 messageImprint 与签名值摘要不符（签名值或时间戳被替换）"},
      {"hash wrapped twice is unwrapped", token_info(twice, {tsa_cert}), {}, std::nullopt},
      {"TSA root carried but not an anchor", token_info(imprint_of_signature(), {tsa_cert, root_cert}), {other_root},
       "TSA 证书链不受信任：根证书不在信任锚内"},
      {"TSA root neither carried nor anchored", token_info(imprint_of_signature(), {tsa_cert}), {other_root},
       "TSA 证书链不受信任：链不完整（缺签发者证书）"},
      {"TSA certificate not carried", token_info(imprint_of_signature(), {}), {root_cert},
       "CMS 证书集内找不到签名者证书（IssuerAndSerialNumber 不匹配）"},
      {"genTime within 300 s: judged at genTime", token_info(near_future, {tsa_cert}), {root_cert}, std::nullopt},
      {"genTime beyond 300 s: judged now", token_info(future, {tsa_cert}), {root_cert},
       "TSA 证书链不受信任：证书已过期/未生效"},
      {"unreadable genTime: judged now", token_info(unreadable_time, {tsa_cert}), {root_cert},
       "TSA 证书链不受信任：证书已过期/未生效"},
  };
  for (const auto& c : cases) {
    // Passing kNow keeps the outcomes independent of the machine's clock.
    const TimestampCheck r = verify_timestamp(c.info, stamped, c.anchors, kNow);
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.valid, !c.message.has_value()) << c.what;
    // The time is reported for failed tokens too, even when it is the unreadable "2025Z".
    EXPECT_EQ(r.gen_time, c.info.gen_time) << c.what;
  }
}

TEST_F(TimestampTest, TokenWithoutSignerInfoOrContent) {
  TstInfo info = token_info(imprint_of_signature(), {tsa_cert});
  // Each case alters its own copy, so one defect cannot hide another.
  TstInfo no_signer = info;
  no_signer.signed_data.signer_infos.clear();
  EXPECT_EQ(verify_timestamp(no_signer, stamped, {}, kNow).message, "时间戳 Token 无 SignerInfo");
  TstInfo no_content = info;
  no_content.signed_data.content.reset();
  EXPECT_EQ(verify_timestamp(no_content, stamped, {}, kNow).message, "时间戳 Token 无 eContent（TSTInfo）");
  TstInfo tampered = info;
  // Changes the encapsulated octets after parsing, so info's own fields, the imprint included,
  // still match. The failure shows that the digest is recomputed over the content.
  tampered.signed_data.content->back() ^= 1;
  EXPECT_EQ(verify_timestamp(tampered, stamped, {}, kNow).message, "CMS messageDigest 属性与被签数据摘要不符（数据被篡改或算法不符）");
}

TEST_F(TimestampTest, ReadTstInfoFields) {
  const TstInfo info = token_info(imprint_of_signature(), {tsa_cert});
  EXPECT_EQ(oid_to_text(info.hash_algorithm), kSm3);
  EXPECT_EQ(info.hashed_message, sm3_of(stamped));
  // Neither 77 nor the genTime below is set in this fixture; both are TstSpec defaults, so
  // changing those defaults breaks this test.
  EXPECT_EQ(info.serial_number, (Bytes{77}));
  EXPECT_EQ(info.gen_time, "20250101000000Z");
  // A token without eContent does not read.
  SignedDataSpec sd;
  sd.signer_infos = {signer_info(tsa_signer, tsa, bytes_of("x"))};
  EXPECT_FALSE(read_tst_info(signed_data(sd)).has_value());
  EXPECT_FALSE(read_tst_info(bytes_of("junk")).has_value());
}

TEST_F(TimestampTest, FindTokenTakesTheFirstAttribute) {
  const Bytes first = timestamp_token(tst_info(imprint_of_signature()), tsa, tsa_signer, {tsa_cert});
  TstSpec second_spec = imprint_of_signature();
  // An earlier genTime than the first token's, so picking the oldest token instead of the first
  // attribute would fail.
  second_spec.gen_time = "20240101000000Z";
  const Bytes second = timestamp_token(tst_info(second_spec), tsa, tsa_signer, {tsa_cert});
  const TestKey signer_key = TestKey::sm2();
  SignerSpec outer;
  // The unrelated attribute in front shows that the lookup goes by attribute type and not by
  // position alone.
  outer.unsigned_attrs = {attribute("1.2.3", Bytes{0x05, 0x00}), timestamp_attribute(first), timestamp_attribute(second)};
  SignedDataSpec sd;
  sd.signer_infos = {signer_info(outer, signer_key, bytes_of("content"))};
  const auto data = read_signed_data(signed_data(sd)).value();
  EXPECT_EQ(find_timestamp_token(data.signer_infos[0]), first);

  SignerSpec none;
  // A SignerSpec left at its defaults has no timestamp attribute, and the lookup must then return
  // an empty result.
  sd.signer_infos = {signer_info(none, signer_key, bytes_of("content"))};
  EXPECT_FALSE(find_timestamp_token(read_signed_data(signed_data(sd))->signer_infos[0]).has_value());
}

}  // namespace
}  // namespace ofd::sign::timestamp_test
