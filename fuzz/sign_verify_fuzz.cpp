// The verification driver over a whole package (the input is the archive,
// mutated part by part), with the application's options: no trusted key,
// no trust anchor, no revocation list.
//
// Properties: one result per entry of every document's signature list, in
// document and list order; a result is valid exactly when it carries no
// message, and then its value and digests are sound; without trust
// anchors or keys no signer's identity is ever established; the summary
// shown by the compliance check always says so; every text is valid UTF-8.
#include <string>

#include "base/utf8.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "fuzz/fuzz_limits.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/package_mutator.h"
#include "sign/verify/signature_verify.h"

namespace sign = ofd::sign;

OFD_FUZZ_PACKAGE_MUTATOR();

namespace {

void check_result(const sign::SignatureResult& r) {
  // A sound signature may still carry a chain note; a failed one always says why.
  FUZZ_CHECK(r.valid() || r.message.has_value());
  if (r.valid()) FUZZ_CHECK(r.value_ok && r.digests_ok && !r.structure_incomplete);
  FUZZ_CHECK(!r.identity_established());
  const auto summary = sign::signature_summary_message(r);
  FUZZ_CHECK(summary.has_value() && summary->find("签名者身份未验证") != std::string::npos);
  FUZZ_CHECK(ofd::fuzz::valid_optional_text(r.message) && ofd::fuzz::valid_optional_text(r.signer) && ofd::fuzz::valid_optional_text(r.sign_time) && ofd::fuzz::valid_optional_text(summary));
  for (const std::string& note : r.notes) FUZZ_CHECK(ofd::base::is_valid_utf8(note));
  for (const sign::ReferenceCheck& ref : r.references) FUZZ_CHECK(ofd::base::is_valid_utf8(ref.path));
  if (r.chain_report) {
    for (const std::string& note : r.chain_report->notes) FUZZ_CHECK(ofd::base::is_valid_utf8(note));
  }
}

}  // namespace

OFD_FUZZ_TARGET(sign_verify) {
  auto parts = ofd::open_zip_package(input, ofd::fuzz::kPackageLimits);
  if (!parts) return;
  const auto package = ofd::read_package_parts(std::move(*parts));
  if (!package) return;
  const auto results = sign::verify_signatures(*package, sign::VerifyOptions{});
  if (!results) return;

  std::size_t at = 0;
  for (std::size_t d = 0; d < package->documents.size(); ++d) {
    const auto& list = package->documents[d].signatures;
    if (!list) continue;
    for (std::size_t s = 0; s < list->signatures.size(); ++s, ++at) {
      FUZZ_CHECK(at < results->size());
      FUZZ_CHECK((*results)[at].doc_index == d && (*results)[at].sig_index == s);
    }
  }
  FUZZ_CHECK(at == results->size());
  for (const sign::SignatureResult& r : *results) check_result(r);
}
