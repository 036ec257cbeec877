// The verification driver on every signed sample package: each signature
// gets a result (the call never fails on these files), and the values that
// are sound verify. The per-signature verdicts are printed for the record.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "core/document/package_reader.h"
#include "sign/cms/cms_signed_data.h"
#include "sign/verify/signature_verify.h"
#include "testsupport/corpus.h"

namespace ofd::sign::signature_verify_corpus_test {
namespace {

const char* form_name(SignedValueForm f) {
  switch (f) {
    case SignedValueForm::Ses: return "SES";
    case SignedValueForm::Plain: return "plain";
    case SignedValueForm::Bare: return "bare";
    case SignedValueForm::Cms: return "CMS";
    case SignedValueForm::None: break;
  }
  return "-";
}

// Signatures known not to verify, each with the reason found.
const char* const kKnownInvalid[] = {
    "converter__n.ofd#0.0",  // seal value not made over its toSign (checked with openssl pkeyutl)
    // OFD.xml, Document.xml and the page content differ from their signed
    // digests (checked with openssl dgst -sm3): changed after signing. The
    // values themselves verify.
    "layout__keyword.ofd#0.0",
    "layout__keyword.ofd#0.1",
    "sign__DigitalSign.ofd#0.0",  // bare value: without a trusted key it cannot verify
};

bool known_invalid(const std::string& id) {
  return std::ranges::any_of(kKnownInvalid, [&](const char* k) { return id == k; });
}

TEST(SignatureVerifyCorpus, EverySignedSample) {
  OFD_REQUIRE_CORPUS();
  std::size_t signatures = 0;
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto pkg = read_package(bytes);
    if (!pkg) continue;
    auto results = verify_signatures(*pkg, {});
    const std::string file = path.filename().string();
    ASSERT_TRUE(results) << file << ": " << display_sign_error(results.error());
    for (const SignatureResult& r : *results) {
      ++signatures;
      const std::string id = fmt::format("{}#{}.{}", file, r.doc_index, r.sig_index);
      std::cout << fmt::format("{} | {} | digests {} | value {} | chain {} | {}\n", id, form_name(r.form),
                               r.digests_ok ? "ok" : "FAIL", r.value_ok ? "ok" : "FAIL",
                               r.chain_report ? chain_status_text(r.chain_report->status) : "-",
                               signature_summary_message(r).value_or("有效"));
      EXPECT_EQ(r.valid(), !known_invalid(id)) << id << ": " << r.message.value_or("");
    }
  }
  std::cout << signatures << " signatures\n";
}

}  // namespace
}  // namespace ofd::sign::signature_verify_corpus_test
