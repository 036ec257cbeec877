// The seal parser on every signature value of the signed sample packages.
//
// Each SignedValue.dat of the corpus is read; a value that is a seal
// signature must parse, carry a signer certificate whose SM2 key verifies
// its signature over toSign, and (where it has one) a picture. Values in
// the other signature forms (a bare SM2 value) are recognised as such.
// CMS values are verified over their Signature.xml. The per-file summary is printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/document/package_reader.h"
#include "core/package/sm3.h"
#include "sign/cert/cert_chain.h"
#include "sign/cert/cert_info.h"
#include "sign/cms/cms_verify.h"
#include "sign/crypto/sm2_signature.h"
#include "sign/seal/ses_signature.h"
#include "testsupport/corpus.h"

namespace ofd::sign::ses_corpus_test {
namespace {

// Seal values whose signature does not verify under their signer
// certificate, checked independently with
//   openssl pkeyutl -verify -pubin -inkey signer.pem -rawin -in toSign.der
//     -sigfile signature.der -digest sm3 -pkeyopt distid:1234567812345678
// (also without distid, and over SM3(toSign)): all fail, so the sample's
// signature is not one over its toSign.
const char* const kUnverifiableSeals[] = {
    "converter__n.ofd:Doc_0/Signs/Sign_0/SignedValue.dat",  // a test seal ("测试章") of GM/T 0031 layout
};

bool expected_unverifiable(const std::string& where) {
  for (const char* w : kUnverifiableSeals) {
    if (where == w) return true;
  }
  return false;
}

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(SesCorpus, EverySealOfTheSignedSamplesReads) {
  OFD_REQUIRE_CORPUS();
  int seals = 0;
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    const Bytes bytes = read_file(file);
    auto package = read_package(bytes);
    if (!package) continue;  // unreadable packages are the package reader's tests' business
    for (const auto& [path, part] : package->parts) {
      const std::string where = file.filename().string() + ":" + path;
      if (path.ends_with(".esl")) {
        // A seal file is an SESeal alone; it reads as a seal signature whose
        // toSign is the seal info (no picture of its own at that level).
        auto seal = parse_ses_signature(*part);
        EXPECT_TRUE(seal.has_value()) << where << ": " << (seal ? "" : seal.error());
        if (seal) std::printf("%s: seal file, ESID \"%s\"\n", where.c_str(), seal->property_info.value_or("").c_str());
        continue;
      }
      if (!path.ends_with("SignedValue.dat")) continue;
      auto ses = parse_ses_signature(*part);
      if (!ses) {
        // Not a seal: a bare SM2 value or a CMS SignedData over Signature.xml.
        if (decode_sm2_signature(*part)) {
          std::printf("%s: bare SM2 signature value (%zu bytes)\n", where.c_str(), part->size());
          continue;
        }
        const auto cms = read_signed_data(*part);
        ASSERT_TRUE(cms.has_value()) << where << ": neither seal, bare value nor CMS (" << ses.error() << ")";
        ASSERT_FALSE(cms->signer_infos.empty()) << where;
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        const auto xml = find_part(package->parts, folder + "Signature.xml");
        ASSERT_TRUE(xml) << where;
        const auto& si = cms->signer_infos.front();
        // Some producers carry SM3(Signature.xml) as eContent and sign that
        // (layout__keyword.ofd Sign_3); the others sign Signature.xml itself.
        ByteView signed_content = *xml;
        if (cms->content) {
          const auto digest = sm3_digest(*xml);
          EXPECT_TRUE(std::equal(digest.begin(), digest.end(), cms->content->begin(), cms->content->end())) << where;
          signed_content = *cms->content;
        }
        const CmsVerification v = verify_cms(*cms, si, signed_content, std::nullopt);
        EXPECT_TRUE(v.valid) << where << ": " << v.message.value_or("");
        std::printf("%s: CMS SignedData, %zu certificates, digest %s, signature %s, %s\n", where.c_str(),
                    cms->certificates.size(), oid_to_text(si.digest_algorithm).c_str(),
                    oid_to_text(si.signature_algorithm).c_str(), v.valid ? "verifies" : v.message->c_str());
        continue;
      }
      ++seals;
      ASSERT_TRUE(ses->signer_cert.has_value()) << where;
      auto key = check_sm2_public_key(*ses->signer_cert);
      ASSERT_TRUE(key.has_value()) << where << ": " << display_sign_error(key.error());
      EXPECT_EQ(sm2_verify(*key, ses->to_sign_der, ses->signature), !expected_unverifiable(where)) << where;
      // The maker's signature over the seal info (checked the same way with
      // openssl over the seal info's DER): sound on every seal but the test
      // seal, whose values are not made over what they claim.
      ASSERT_TRUE(ses->maker && ses->maker->cert) << where;
      const auto maker_key = check_sm2_public_key(*ses->maker->cert);
      ASSERT_TRUE(maker_key.has_value()) << where;
      EXPECT_EQ(sm2_verify(*maker_key, ses->maker->signed_der, ses->maker->value), !expected_unverifiable(where))
          << where;
      // The real certificates walk: names read, links between the carried
      // certificates verify, and without anchors nothing is trusted.
      const ChainReport chain = validate_cert_chain(*ses->signer_cert, ses->certificates, {}, 1704067200);
      EXPECT_NE(chain.status, ChainStatus::NoCertificate) << where;
      EXPECT_NE(chain.status, ChainStatus::BadIssuerSignature) << where;
      EXPECT_FALSE(chain.trusted) << where;
      std::printf("%s: signer %s, chain of %zu, %s\n", where.c_str(), cert_display_name(*ses->signer_cert).c_str(),
                  chain.chain.size(), chain_status_text(chain.status));
      ASSERT_TRUE(ses->picture.has_value()) << where;
      EXPECT_FALSE(ses->picture->data.empty()) << where;
      std::printf("%s: layout %u, picture %s %zu bytes (%lldx%lld), seal \"%s\", %zu certificates\n",
                  where.c_str(), ses->layout_version, ses->picture->type.c_str(), ses->picture->data.size(),
                  static_cast<long long>(ses->picture->width), static_cast<long long>(ses->picture->height),
                  ses->seal_name.value_or("").c_str(), ses->certificates.size());
    }
  }
  EXPECT_GT(seals, 0);
}

}  // namespace
}  // namespace ofd::sign::ses_corpus_test
