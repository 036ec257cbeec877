// Chain validation over CA trees generated in code.
#include <gtest/gtest.h>

#include "sign/cert/cert_chain.h"
#include "sign/cert/x509_cert.h"
#include "sign/tests/kit/cert_builder.h"

namespace ofd::sign::cert_chain_test {
namespace {

using namespace kit;

// All three instants are Unix seconds in UTC. The boundary cases below step one second past
// kNotBefore and kNotAfter, so these must match the dates spelled out in the expected notes:
// kNotAfter is the last second of 2033-12-31 and prints as that day.
constexpr std::int64_t kNotBefore = 1704067200;  // 2024-01-01T00:00:00Z
constexpr std::int64_t kNotAfter = 2019686399;   // 2033-12-31T23:59:59Z
// Lies inside the default validity window, exactly one year after kNotBefore. A certificate ending
// at kAt - 1 is therefore expired by one second and its end date prints as 2024-12-31.
constexpr std::int64_t kAt = 1735689600;         // 2025-01-01T00:00:00Z

// C and O are fixed, so two names differ in CN alone. The order of the pairs shows up in the
// expected text: name_of("Mid") is rendered as "C=CN, O=Test, CN=Mid".
Name name_of(const std::string& cn) { return {{"C", "CN"}, {"O", "Test"}, {"CN", cn}}; }

// A party in a generated tree. The default member initializer gives a newly declared Node its own
// key at once, while cert stays empty until the result of issue() is assigned to it.
struct Node {
  TestKey key = TestKey::sm2();
  Bytes cert;
};

// Certificate of `subject` named `cn`, issued by `issuer` named `issuer_cn`.
Bytes issue(const Node& subject, const std::string& cn, const Node& issuer, const std::string& issuer_cn,
            std::vector<Bytes> extensions, std::int64_t not_before = kNotBefore, std::int64_t not_after = kNotAfter) {
  // The issuer's name and key arrive separately and issuer.cert is not read. That allows a root to
  // issue itself before it has a certificate, and lets a test pair the name "Mid" with a key that
  // does not belong to the fixture's intermediate.
  CertSpec spec;
  spec.subject = name_of(cn);
  spec.issuer = name_of(issuer_cn);
  spec.extensions = std::move(extensions);
  spec.not_before = not_before;
  spec.not_after = not_after;
  // The subject's key goes into the certificate and the issuer's key signs it. Swapping the two
  // would break the signature links of the whole tree.
  return make_cert(spec, subject.key, issuer.key);
}

// An issuer needs both extensions to pass without remark: cA false or a key usage lacking
// keyCertSign gives IssuerNotCa, and an absent basicConstraints gives a note.
std::vector<Bytes> ca_exts() {
  return {basic_constraints_ext(true), key_usage_ext(key_usage::kKeyCertSign | key_usage::kCrlSign)};
}
// digitalSignature keeps the signer from earning the key usage note, so the plain cases can expect
// an empty note list.
std::vector<Bytes> leaf_exts() { return {key_usage_ext(key_usage::kDigitalSignature)}; }

// root -> intermediate -> leaf, all SM2.
class ChainTest : public ::testing::Test {
 protected:
  // Runs before each TEST_F on a new fixture object, so keys and certificates are not shared
  // between tests. The three nodes already hold their keys here, because members are initialized
  // before SetUp.
  void SetUp() override {
    root.cert = issue(root, "Root", root, "Root", ca_exts());
    mid.cert = issue(mid, "Mid", root, "Root", ca_exts());
    leaf.cert = issue(leaf, "Leaf", mid, "Mid", leaf_exts());
  }
  Node root, mid, leaf;
};

// Each row changes one thing about the tree or the inputs and pins the status, the chain length
// and the exact notes. A chain length of 3 means leaf, intermediate and root were all collected; 1
// means the walk stopped at the signer.
TEST_F(ChainTest, StatusesOfGeneratedTrees) {
  Node other_root;
  other_root.cert = issue(other_root, "Other", other_root, "Other", ca_exts());
  Node impostor;  // has the intermediate's name but another key
  // This certificate is itself properly issued by the root. What fails is the link below it:
  // leaf.cert was signed with mid.key, which does not match the impostor's key.
  impostor.cert = issue(impostor, "Mid", root, "Root", ca_exts());
  Node not_ca;
  not_ca.cert = issue(not_ca, "Mid", root, "Root", {basic_constraints_ext(false)});
  Node no_cert_sign;
  no_cert_sign.cert = issue(no_cert_sign, "Mid", root, "Root",
                            {basic_constraints_ext(true), key_usage_ext(key_usage::kDigitalSignature)});
  const TestKey rsa = TestKey::rsa();
  CertSpec rsa_spec;
  rsa_spec.subject = name_of("RsaLeaf");
  rsa_spec.issuer = name_of("Mid");
  // The subject key is still SM2; the RSA key is used for the signature alone. The row thus tests
  // the algorithm of the signature on the leaf, not the kind of key the leaf holds.
  const Bytes rsa_signed_leaf = make_cert(rsa_spec, leaf.key, rsa);
  // The leaf is issued again by the faulty issuer's own key, so the signature matches and the
  // missing CA right is what decides the status. The next line does the same for the issuer
  // without keyCertSign.
  const Bytes leaf_under = issue(leaf, "Leaf", not_ca, "Mid", leaf_exts());
  const Bytes leaf_under_no_cert_sign = issue(leaf, "Leaf", no_cert_sign, "Mid", leaf_exts());

  struct Case {
    const char* what;
    Bytes signer;
    std::vector<Bytes> carried, anchors;
    std::int64_t at;
    ChainStatus status;
    std::size_t chain_length;
    std::vector<std::string> notes;
  };
  // Rows with no anchors show the precedence: a missing issuer still reports NoTrustAnchors and
  // keeps its note, whereas an expired chain reports OutOfValidity. Both validity bounds are
  // inclusive, so kNotBefore and kNotAfter themselves are Trusted. A root used as signer gets a
  // key usage note, since ca_exts() has no signing bit.
  const Case cases[] = {
      {"anchored root", leaf.cert, {mid.cert}, {root.cert}, kAt, ChainStatus::Trusted, 3, {}},
      {"root among carried, anchored", leaf.cert, {mid.cert, root.cert}, {root.cert}, kAt, ChainStatus::Trusted, 3, {}},
      {"root not an anchor", leaf.cert, {mid.cert, root.cert}, {other_root.cert}, kAt, ChainStatus::RootNotTrusted, 3, {}},
      {"no anchors", leaf.cert, {mid.cert, root.cert}, {}, kAt, ChainStatus::NoTrustAnchors, 3, {}},
      {"issuer missing", leaf.cert, {}, {root.cert}, kAt, ChainStatus::IncompleteChain, 1,
       {"缺少签发者证书：C=CN, O=Test, CN=Mid"}},
      {"issuer missing, no anchors", leaf.cert, {}, {}, kAt, ChainStatus::NoTrustAnchors, 1,
       {"缺少签发者证书：C=CN, O=Test, CN=Mid"}},
      {"first candidate with a wrong key decides", leaf.cert, {impostor.cert, mid.cert}, {root.cert}, kAt,
       ChainStatus::BadIssuerSignature, 1, {"Mid 对 Leaf 的签名无效"}},
      {"issuer with cA false", leaf_under, {not_ca.cert}, {root.cert}, kAt, ChainStatus::IssuerNotCa, 1,
       {"Mid 不是 CA（basicConstraints）"}},
      {"issuer without keyCertSign", leaf_under_no_cert_sign, {no_cert_sign.cert}, {root.cert}, kAt,
       ChainStatus::IssuerNotCa, 1, {"Mid 的 keyUsage 不含 keyCertSign"}},
      {"RSA-signed leaf", rsa_signed_leaf, {mid.cert}, {root.cert}, kAt, ChainStatus::UnsupportedAlgorithm, 1,
       {"RsaLeaf 的签名算法不是 SM3withSM2"}},
      {"unreadable signer", bytes_of("not a certificate"), {}, {root.cert}, kAt, ChainStatus::NoCertificate, 0,
       {"签名证书无法解析为 X.509 结构"}},
      {"empty signer", {}, {}, {}, kAt, ChainStatus::NoCertificate, 0, {"签名证书无法解析为 X.509 结构"}},
      {"at notBefore", leaf.cert, {mid.cert}, {root.cert}, kNotBefore, ChainStatus::Trusted, 3, {}},
      {"at notAfter", leaf.cert, {mid.cert}, {root.cert}, kNotAfter, ChainStatus::Trusted, 3, {}},
      {"1 s before notBefore", leaf.cert, {mid.cert}, {root.cert}, kNotBefore - 1, ChainStatus::OutOfValidity, 3,
       {"Leaf 的证书不在有效期内（2024-01-01 ~ 2033-12-31）", "Mid 的证书不在有效期内（2024-01-01 ~ 2033-12-31）",
        "Root 的证书不在有效期内（2024-01-01 ~ 2033-12-31）"}},
      {"1 s after notAfter", leaf.cert, {mid.cert}, {root.cert}, kNotAfter + 1, ChainStatus::OutOfValidity, 3,
       {"Leaf 的证书不在有效期内（2024-01-01 ~ 2033-12-31）", "Mid 的证书不在有效期内（2024-01-01 ~ 2033-12-31）",
        "Root 的证书不在有效期内（2024-01-01 ~ 2033-12-31）"}},
      {"self-signed signer equal to an anchor", root.cert, {}, {root.cert}, kAt, ChainStatus::Trusted, 1, {"Root 的 keyUsage 不含 digitalSignature/nonRepudiation（不具备签名用途）"}},
      {"self-signed signer, no anchors", root.cert, {}, {}, kAt, ChainStatus::NoTrustAnchors, 1, {"Root 的 keyUsage 不含 digitalSignature/nonRepudiation（不具备签名用途）"}},
      {"self-signed signer, other anchors", root.cert, {}, {other_root.cert}, kAt, ChainStatus::RootNotTrusted, 1, {"Root 的 keyUsage 不含 digitalSignature/nonRepudiation（不具备签名用途）"}},
      // The first fault names the status; the missing anchors still show.
      {"expired, no anchors", leaf.cert, {mid.cert, root.cert}, {}, kNotAfter + 1, ChainStatus::OutOfValidity, 3,
       {"Leaf 的证书不在有效期内（2024-01-01 ~ 2033-12-31）", "Mid 的证书不在有效期内（2024-01-01 ~ 2033-12-31）",
        "Root 的证书不在有效期内（2024-01-01 ~ 2033-12-31）"}},
  };
  for (const auto& c : cases) {
    const ChainReport r = validate_cert_chain(c.signer, c.carried, c.anchors, c.at);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << chain_status_text(r.status);
    // The trusted flag and the presence of an anchor must both agree with the status, so a caller
    // may test any of the three.
    EXPECT_EQ(r.trusted, c.status == ChainStatus::Trusted) << c.what;
    EXPECT_EQ(r.anchor.has_value(), c.status == ChainStatus::Trusted) << c.what;
    EXPECT_EQ(r.chain.size(), c.chain_length) << c.what;
    EXPECT_EQ(r.notes, c.notes) << c.what;
    // Reflects the input rather than the outcome: it is set for an empty anchor list even when
    // another fault names the status.
    EXPECT_EQ(r.without_anchors, c.anchors.empty()) << c.what;
  }
}

// The root is not among the carried certificates, so it can enter the chain from the anchor list
// alone. The chain runs from the signer at the front to the anchor at the back.
TEST_F(ChainTest, TrustedReportNamesTheAnchor) {
  const ChainReport r = validate_cert_chain(leaf.cert, {mid.cert}, {root.cert}, kAt);
  ASSERT_TRUE(r.anchor.has_value());
  EXPECT_EQ(r.anchor->subject, "C=CN, O=Test, CN=Root");
  EXPECT_EQ(r.chain.front().subject, "C=CN, O=Test, CN=Leaf");
  EXPECT_EQ(r.chain.back(), *r.anchor);
}

TEST_F(ChainTest, ExpiredLeafUnderNonCaKeepsTheFirstStatus) {
  Node not_ca;
  not_ca.cert = issue(not_ca, "Mid", root, "Root", {basic_constraints_ext(false)});
  // The window ends at kAt - 1, one second before the checking time, so the leaf is expired and
  // its issuer is also not a CA. Validation goes on after the first fault: both notes appear, leaf
  // first, but the status stays at OutOfValidity.
  const Bytes expired = issue(leaf, "Leaf", not_ca, "Mid", leaf_exts(), kNotBefore, kAt - 1);
  const ChainReport r = validate_cert_chain(expired, {not_ca.cert}, {root.cert}, kAt);
  EXPECT_EQ(r.status, ChainStatus::OutOfValidity);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"Leaf 的证书不在有效期内（2024-01-01 ~ 2024-12-31）",
                                               "Mid 不是 CA（basicConstraints）"}));
}

TEST_F(ChainTest, IssuerWithoutBasicConstraintsOnlyAddsANote) {
  Node plain;
  // With no extensions at all the issuer is accepted with a note, unlike an explicit cA false,
  // which ends in IssuerNotCa.
  plain.cert = issue(plain, "Mid", root, "Root", {});
  const Bytes child = issue(leaf, "Leaf", plain, "Mid", leaf_exts());
  const ChainReport r = validate_cert_chain(child, {plain.cert}, {root.cert}, kAt);
  EXPECT_EQ(r.status, ChainStatus::Trusted);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"Mid 未标注 CA 用途（无 basicConstraints），按兼容处理继续"}));
}

// A signer whose key usage lacks both signing bits is reported but not refused: the status stays
// Trusted.
TEST_F(ChainTest, SignerKeyUsageWithoutSigningBitsAddsANote) {
  const Bytes enc_only = issue(leaf, "Leaf", mid, "Mid", {key_usage_ext(key_usage::kKeyEncipherment)});
  const ChainReport r = validate_cert_chain(enc_only, {mid.cert}, {root.cert}, kAt);
  EXPECT_EQ(r.status, ChainStatus::Trusted);
  EXPECT_EQ(r.notes,
            (std::vector<std::string>{"Leaf 的 keyUsage 不含 digitalSignature/nonRepudiation（不具备签名用途）"}));
}

TEST(ChainDepth, EightCertificatesTrustedNineTooDeep) {
  // Node 0 is the root; node i is issued by node i - 1.
  std::vector<Node> nodes(9);
  const auto cn = [](std::size_t i) { return "CA" + std::to_string(i); };
  nodes[0].cert = issue(nodes[0], cn(0), nodes[0], cn(0), ca_exts());
  for (std::size_t i = 1; i < nodes.size(); ++i) nodes[i].cert = issue(nodes[i], cn(i), nodes[i - 1], cn(i - 1), ca_exts());
  std::vector<Bytes> carried;
  for (const auto& n : nodes) carried.push_back(n.cert);

  // CA7 down to CA0 is exactly eight certificates, the longest chain accepted. The carried list
  // also holds the signer itself and the unrelated CA8, which must not disturb the walk.
  const ChainReport eight = validate_cert_chain(nodes[7].cert, carried, {nodes[0].cert}, kAt);
  EXPECT_EQ(eight.status, ChainStatus::Trusted);
  EXPECT_EQ(eight.chain.size(), 8u);

  // CA8 down to CA0 would need nine. The walk keeps eight, CA8 to CA1, and gives up before the
  // root, so the result is IncompleteChain although the root is both carried and anchored.
  const ChainReport nine = validate_cert_chain(nodes[8].cert, carried, {nodes[0].cert}, kAt);
  EXPECT_EQ(nine.status, ChainStatus::IncompleteChain);
  EXPECT_EQ(nine.chain.size(), 8u);
  // A CA certificate as signer: its key usage lacks the signing bits.
  EXPECT_EQ(nine.notes, (std::vector<std::string>{"CA8 的 keyUsage 不含 digitalSignature/nonRepudiation（不具备签名用途）",
                                                  "证书链过深（超过 8 跳）"}));
}

TEST_F(ChainTest, AnchorMatchesBySubjectAndKey) {
  // The same root re-issued (another serial): not byte-identical, same name and key.
  CertSpec spec;
  spec.subject = name_of("Root");
  spec.serial = {0x42};
  spec.extensions = ca_exts();
  const Bytes reissued = make_cert(spec, root.key, root.key);
  // The unparsable first entry must be skipped rather than end the search.
  const std::vector<Bytes> anchors{bytes_of("junk"), reissued};
  // The result points into the caller's vector, so that vector has to outlive it. Comparing
  // addresses also proves which entry matched.
  EXPECT_EQ(find_trust_anchor(anchors, root.cert), &anchors[1]);
  EXPECT_EQ(validate_cert_chain(leaf.cert, {mid.cert, root.cert}, anchors, kAt).status,
            ChainStatus::Trusted);
  Node other;  // same name, other key
  // A matching subject is not enough: with a different key the lookup must return null.
  const Bytes same_name = self_signed(other.key, name_of("Root"), ca_exts());
  EXPECT_EQ(find_trust_anchor({same_name}, root.cert), nullptr);
}

TEST(ChainStatusText, EveryStatus) {
  // Revoked appears in this table alone; the chain tests above do not produce it.
  const std::pair<ChainStatus, const char*> cases[] = {
      {ChainStatus::Trusted, "受信任"},
      {ChainStatus::RootNotTrusted, "根证书不在信任锚内"},
      {ChainStatus::IncompleteChain, "链不完整（缺签发者证书）"},
      {ChainStatus::BadIssuerSignature, "上级签名无效"},
      {ChainStatus::OutOfValidity, "证书已过期/未生效"},
      {ChainStatus::IssuerNotCa, "上级证书不是 CA"},
      {ChainStatus::UnsupportedAlgorithm, "签名算法不支持"},
      {ChainStatus::Revoked, "证书已被吊销"},
      {ChainStatus::NoCertificate, "无证书（纯数字签名）"},
      {ChainStatus::NoTrustAnchors, "未配置信任锚"},
  };
  for (const auto& [status, text] : cases) EXPECT_STREQ(chain_status_text(status), text);
}

}  // namespace
}  // namespace ofd::sign::cert_chain_test
