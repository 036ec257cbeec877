/*
 * Turns the verification results of a whole package into summaries for the check, adding entries
 * for signature lists that did not load. One verification call covers the package, and its results
 * are then merged, document by document, with the test for a missing list. The same test makes a
 * package count as signed even when no signature could be read.
 */
#include "archive/check/signature_summary.h"

#include <fmt/format.h>

#include "sign/common/sign_error.h"
#include "sign/verify/signature_verify.h"

namespace ofd::archive {

std::optional<MissingSignatureList> missing_signature_list(const OfdPackage& package, std::size_t doc_index) {
  if (doc_index >= package.bodies.size() || !package.bodies[doc_index].signatures) return std::nullopt;
  // A list that is named and also loaded is not missing. An index past the loaded documents skips
  // this test, so its named list counts as missing.
  if (doc_index < package.documents.size() && package.documents[doc_index].signatures) return std::nullopt;
  const std::string path = sign::signature_list_path(package, doc_index).value_or("");
  return MissingSignatureList{path, find_part(package.parts, path) != nullptr};
}

bool is_signed_package(const OfdPackage& package) {
  for (std::size_t i = 0; i < package.documents.size(); ++i) {
    const auto& list = package.documents[i].signatures;
    if ((list && !list->signatures.empty()) || missing_signature_list(package, i)) return true;
  }
  return false;
}

std::vector<SignatureSummary> summarize_signatures(const OfdPackage& package) {
  auto results = sign::verify_signatures(package, sign::VerifyOptions{});
  std::vector<SignatureSummary> out;
  if (!results) {
    const std::string text = fmt::format("验签不可用: {}", sign::display_sign_error(results.error()));
    out.push_back(SignatureSummary{.message = text, .remark = text});
    return out;
  }
  out.reserve(results->size());
  // The cursor never goes back, so the merge relies on results grouped by ascending doc_index:
  // with results for documents 0, 0 and 1, the first round takes two and the second takes one.
  std::size_t next = 0;
  for (std::size_t d = 0; d < package.documents.size(); ++d) {
    if (const auto missing = missing_signature_list(package, d)) {
      const std::string text = missing->present ? fmt::format("签名列表 {} 无法读取（不是合法的 XML），签名无从验证", missing->path)
                                                : fmt::format("签名列表 {} 不在包内（OFD.xml 引用了它），签名无从验证", missing->path);
      // The size is read before the push, so index is the entry's own position and gap entries use
      // up a number: when document 0 lacks its list, the first signature of document 1 gets index
      // 1.
      out.push_back(SignatureSummary{
          .message = text, .remark = text, .index = out.size(), .gap = SignatureGap::ListMissing});
    }
    for (; next < results->size() && (*results)[next].doc_index == d; ++next) {
      const sign::SignatureResult& r = (*results)[next];
      out.push_back(SignatureSummary{
          .signer = r.signer,
          // The sign library's wording for the check: the verdict, and a
          // note when no trust anchor could establish the signer's identity.
          .message = sign::signature_summary_message(r),
          .remark = sign::signature_remark(r),
          .index = out.size(),
          .value_ok = r.value_ok,
          .digests_ok = r.digests_ok,
          .structure_incomplete = r.structure_incomplete,
          .gap = r.needs_trusted_key ? SignatureGap::NeedsTrustedKey : SignatureGap::None,
      });
    }
  }
  return out;
}

}  // namespace ofd::archive
