// summarize_signatures: every signature of a package, verified with no
// trust inputs, as the check reports it.
//
// One summary per verification result, in order, index counting from 0
// over all documents. When verification itself fails (a Signature.xml that
// does not read), the result is one invalid summary whose message is
// "验签不可用: {}" with the error's display text.
#pragma once

#include <vector>

#include "archive/check/compliance_report.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

std::vector<SignatureSummary> summarize_signatures(const OfdPackage& package);

}  // namespace ofd::archive
