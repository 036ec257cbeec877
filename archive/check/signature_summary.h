// summarize_signatures: every signature of a package, verified with no
// trust inputs, as the check reports it.
//
// One summary per verification result, in document order, index counting
// from 0 over all documents; a document whose signature list OFD.xml names
// but the package lacks (or cannot read) gives one invalid summary of gap
// ListMissing in its place. When verification itself fails (a
// Signature.xml that does not read), the result is one invalid summary
// whose message is "验签不可用: {}" with the error's display text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/check/compliance_report.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

std::vector<SignatureSummary> summarize_signatures(const OfdPackage& package);

// The signature list that OFD.xml names for document `doc_index` when it
// did not load: its rooted path, and whether a part lies there at all.
struct MissingSignatureList {
  std::string path;
  bool present = false;  // the part is there but does not read
};
std::optional<MissingSignatureList> missing_signature_list(const OfdPackage& package, std::size_t doc_index);

// A package counts as signed for the archival steps when a document holds
// a signature list with at least one entry, or OFD.xml names a signature
// list that did not load: the evidence is gone, but the package was signed.
bool is_signed_package(const OfdPackage& package);

}  // namespace ofd::archive
