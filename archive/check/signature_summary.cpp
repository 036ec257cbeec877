#include "archive/check/signature_summary.h"

#include <fmt/format.h>

#include "sign/common/sign_error.h"
#include "sign/verify/signature_verify.h"

namespace ofd::archive {

std::vector<SignatureSummary> summarize_signatures(const OfdPackage& package) {
  auto results = sign::verify_signatures(package, sign::VerifyOptions{});
  std::vector<SignatureSummary> out;
  if (!results) {
    out.push_back(SignatureSummary{
        .message = fmt::format("验签不可用: {}", sign::display_sign_error(results.error()))});
    return out;
  }
  out.reserve(results->size());
  for (std::size_t i = 0; i < results->size(); ++i) {
    const sign::SignatureResult& r = (*results)[i];
    out.push_back(SignatureSummary{
        .signer = r.signer,
        // The sign library's wording for the check: the verdict, and a note
        // when no trust anchor could establish the signer's identity.
        .message = sign::signature_summary_message(r),
        .index = i,
        .value_ok = r.value_ok,
        .digests_ok = r.digests_ok,
        .structure_incomplete = r.structure_incomplete,
    });
  }
  return out;
}

}  // namespace ofd::archive
