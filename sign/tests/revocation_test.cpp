// Revocation lists: the CRL reader and the revocation check on a chain report.
#include <gtest/gtest.h>

#include "sign/cert/crl.h"
#include "sign/cert/revocation.h"
#include "sign/crypto/sm2_signature.h"
#include "sign/tests/kit/cert_builder.h"

namespace ofd::sign::revocation_test {
namespace {

using namespace kit;

struct CrlSpec {
  Name issuer;
  // The serial is raw INTEGER content, so tests can leave out the leading zero that the
  // certificate has.
  std::vector<std::pair<Bytes, std::string>> revoked;  // serial content, GeneralizedTime or UTCTime text
  std::string this_update = "20250101000000Z";
};

// The length picks the type: 13 characters such as "250301123456Z" make a UTCTime, and other
// lengths, such as the usual 15, a GeneralizedTime.
Bytes time_element(const std::string& t) {
  return der_encode(t.size() == 13 ? der_tag::kUtcTime : der_tag::kGeneralizedTime, bytes_of(t));
}

// A CRL signed by `key` (SM2: SM3withSM2; RSA: sha256WithRSAEncryption).
Bytes make_crl(const CrlSpec& spec, const TestKey& key) {
  // The algorithm is written both inside the signed part and beside the signature, and X.509
  // requires the two to be equal.
  const Bytes alg = key.is_rsa() ? seq({oid(kSha256WithRsa), der_encode(der_tag::kNull, Bytes{})}) : seq({oid(kSm3WithSm2)});
  Bytes entries;
  for (const auto& [serial, date] : spec.revoked) {
    const Bytes e = seq({der_encode(der_tag::kInteger, serial), time_element(date)});
    entries.insert(entries.end(), e.begin(), e.end());
  }
  // Version 1 means a v2 list. The second time is nextUpdate, fixed in 2035. With nothing revoked
  // the entry list is still written, as an empty SEQUENCE.
  const Bytes tbs = seq({der_small_integer(1), alg, name_der(spec.issuer), time_element(spec.this_update),
                         time_element("20350101000000Z"), der_encode(der_tag::kSequence, entries)});
  return seq({tbs, alg, bit_string(key.sign(tbs))});
}

// Unwraps the result at once, so it is meant for lists that must read; tests of damaged input call
// read_crl() themselves.
CrlInfo crl_of(const CrlSpec& spec, const TestKey& key) { return read_crl(make_crl(spec, key)).value(); }

class RevocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_cert = self_signed(ca, ca_name, {basic_constraints_ext(true)});
    CertSpec spec;
    spec.subject = {{"CN", "Signer"}};
    spec.issuer = ca_name;
    // The leading zero keeps the serial positive, since 0x85 has its top bit set. The lists below
    // name it as 85 01, so the check has to match serials with and without that octet.
    spec.serial = {0x00, 0x85, 0x01};
    // The signer's private key is not kept: the tests need its certificate, and the CA's key signs
    // that.
    signer = make_cert(spec, TestKey::sm2(), ca);
    // The time is 2025-01-01T00:00:00Z, inside the default validity of both certificates. The
    // report is stored as the common starting point, and each test works on a copy.
    trusted_report = validate_cert_chain(signer, {}, {ca_cert}, 1735689600);
    // A chain that is not trusted at the start would make the later status checks meaningless, so
    // the test stops here.
    ASSERT_EQ(trusted_report.status, ChainStatus::Trusted);
  }
  TestKey ca = TestKey::sm2();
  Name ca_name = {{"C", "CN"}, {"CN", "Revoking CA"}};
  Bytes ca_cert, signer;
  ChainReport trusted_report;
};

TEST_F(RevocationTest, Outcomes) {
  const TestKey rsa = TestKey::rsa();
  const TestKey stranger = TestKey::sm2();
  // It matches the list's issuer by name but cannot verify its signature, which shows that a name
  // match alone is not enough.
  const Bytes stranger_cert = self_signed(stranger, ca_name);  // right name, wrong key
  const CrlSpec lists = {ca_name, {{{0x85, 0x01}, "20250301123456Z"}}};
  CrlSpec other_serial = lists;
  other_serial.revoked = {{{0x85, 0x02}, "20250301123456Z"}};
  CrlSpec other_issuer = lists;
  other_issuer.issuer = {{"CN", "Elsewhere"}};
  CrlSpec utc = lists;
  utc.revoked = {{{0x85, 0x01}, "250301123456Z"}};

  struct Case {
    const char* what;
    std::vector<CrlInfo> crls;
    std::vector<Bytes> carried, anchors;
    ChainStatus status;
    std::vector<std::string> added_notes;
  };
  // The note shows the stored 20250301123456Z as 2025-03-01 12:34:56. Cases that share it also
  // check that the date comes from the right list.
  const std::string revoked_note = "签名者证书已被签发者（C=CN, CN=Revoking CA）于 2025-03-01 12:34:56 吊销";
  // The statuses show that a list which is not believed adds a note but leaves the chain trusted,
  // and that a candidate with the wrong key does not end the search for an issuer. In the case
  // with a later unbelieved list its note comes before the revocation note, so the lists after a
  // match are still examined before the revocation is reported.
  const Case cases[] = {
      {"no lists: report unchanged", {}, {}, {ca_cert}, ChainStatus::Trusted, {}},
      {"SM2 list from the anchors naming the serial (00 85 01 vs 85 01)", {crl_of(lists, ca)}, {}, {ca_cert},
       ChainStatus::Revoked, {revoked_note}},
      {"issuer found among the carried certificates", {crl_of(lists, ca)}, {ca_cert}, {}, ChainStatus::Revoked,
       {revoked_note}},
      {"RSA-signed list", {crl_of(lists, rsa)}, {}, {ca_cert}, ChainStatus::Trusted,
       {"CRL（thisUpdate=20250101000000Z）未采信：CRL 签名算法非 SM3withSM2（不支持，不采信）"}},
      {"issuer certificate in neither pool", {crl_of(lists, ca)}, {}, {}, ChainStatus::Trusted,
       {"CRL（thisUpdate=20250101000000Z）未采信：签发者证书不在证书池（无法验签）"}},
      {"candidate whose key does not verify", {crl_of(lists, ca)}, {stranger_cert}, {}, ChainStatus::Trusted,
       {"CRL（thisUpdate=20250101000000Z）未采信：CRL 签名验证失败"}},
      {"wrong candidate first, right one later", {crl_of(lists, ca)}, {stranger_cert}, {ca_cert}, ChainStatus::Revoked,
       {revoked_note}},
      {"list from another issuer: ignored silently", {crl_of(other_issuer, ca)}, {}, {ca_cert}, ChainStatus::Trusted, {}},
      {"believed list without the serial", {crl_of(other_serial, ca)}, {}, {ca_cert}, ChainStatus::Trusted, {}},
      {"first list's date wins", {crl_of(lists, ca), crl_of({ca_name, {{{0x85, 0x01}, "20260101000000Z"}}}, ca)}, {},
       {ca_cert}, ChainStatus::Revoked, {revoked_note}},
      {"later unbelieved list still noted", {crl_of(lists, ca), crl_of(lists, rsa)}, {}, {ca_cert}, ChainStatus::Revoked,
       {"CRL（thisUpdate=20250101000000Z）未采信：CRL 签名算法非 SM3withSM2（不支持，不采信）", revoked_note}},
      {"UTCTime dates get four-digit years", {crl_of(utc, ca)}, {}, {ca_cert}, ChainStatus::Revoked, {revoked_note}},
  };
  for (const auto& c : cases) {
    // check_revocation() changes the report in place, so each case starts from a fresh copy.
    ChainReport report = trusted_report;
    check_revocation(report, signer, c.carried, c.anchors, c.crls);
    EXPECT_EQ(report.status, c.status) << c.what;
    EXPECT_EQ(report.trusted, c.status == ChainStatus::Trusted) << c.what;
    EXPECT_TRUE(report.anchor.has_value()) << c.what << ": the anchor summary is kept";
    // Notes left by the chain validation must stay in front, unchanged, with the new ones added
    // after them.
    std::vector<std::string> expected = trusted_report.notes;
    expected.insert(expected.end(), c.added_notes.begin(), c.added_notes.end());
    EXPECT_EQ(report.notes, expected) << c.what;
  }
}

TEST_F(RevocationTest, DateWithoutFourteenDigitsShownAsStored) {
  CrlInfo crl = crl_of({ca_name, {{{0x85, 0x01}, "20250301123456Z"}}}, ca);
  // read_crl() turns UTCTime into the four-digit form, so the short date has to be put in after
  // reading. It has 12 digits where the formatting needs 14.
  crl.revoked[0].revocation_date = "250301123456Z";  // a reader that keeps UTCTime as stored
  ChainReport report = trusted_report;
  check_revocation(report, signer, {}, {ca_cert}, {crl});
  ASSERT_FALSE(report.notes.empty());
  EXPECT_EQ(report.notes.back(), "签名者证书已被签发者（C=CN, CN=Revoking CA）于 250301123456Z 吊销");
}

TEST_F(RevocationTest, UnreadableSignerDisablesTheCheck) {
  ChainReport report = trusted_report;
  check_revocation(report, bytes_of("junk"), {}, {ca_cert}, {crl_of({ca_name, {}}, ca)});
  // Without a readable signer there is no issuer or serial to look up. Comparing whole reports
  // shows that no note is added either.
  EXPECT_EQ(report, trusted_report);
}

TEST(ReadCrl, FieldsAndDamage) {
  const TestKey key = TestKey::sm2();
  const Name issuer = {{"CN", "CA"}};
  // The two entry dates sit on either side of the UTCTime pivot: 49 has to become 2049 and 50 has
  // to become 1950. The update time is a UTCTime as well.
  const Bytes der = make_crl({issuer, {{{0x01}, "491231235959Z"}, {{0x02}, "500101000000Z"}}, "240102030405Z"}, key);
  const auto crl = read_crl(der);
  ASSERT_TRUE(crl.has_value()) << crl.error();
  EXPECT_EQ(crl->issuer, name_der(issuer));
  EXPECT_EQ(oid_to_text(crl->signature_algorithm), kSm3WithSm2);
  EXPECT_EQ(crl->this_update, "20240102030405Z");
  ASSERT_EQ(crl->revoked.size(), 2u);
  EXPECT_EQ(crl->revoked[0], (RevokedEntry{{0x01}, "20491231235959Z"}));
  EXPECT_EQ(crl->revoked[1], (RevokedEntry{{0x02}, "19500101000000Z"}));
  // The reader keeps the signed part as its exact octets, tag and length included, so the
  // signature can be checked without encoding it again.
  EXPECT_TRUE(sm2_verify(key.point(), crl->tbs, crl->signature));
  EXPECT_EQ(verify_crl_signature(*crl, {self_signed(key, issuer)}), CrlRejection::Verified);

  // Tries each proper prefix, from no octets up to one short of the whole list, so that a cut
  // inside a header is covered as well as one inside content.
  for (std::size_t n = 0; n < der.size(); ++n) {
    EXPECT_FALSE(read_crl(ByteView(der).first(n)).has_value()) << "truncated to " << n;
  }
  // The outer structure is well formed here, but the signed part ends after its version, so the
  // refusal has to come from the missing members.
  EXPECT_FALSE(read_crl(seq({seq({der_small_integer(1)}), seq({oid(kSm3WithSm2)}), bit_string({})})).has_value());
}

}  // namespace
}  // namespace ofd::sign::revocation_test
