// ComplianceReport: the result of the OFD/A compliance check.
//
// One CheckItem per rule of the archival profile (GB/T 42133), always in the
// same order (kRuleIds), the fonts that carry no embedded program and one
// summary per signature. A package complies when every item passed;
// report_is_compliant says so.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::archive {

// The fourteen rule ids, in report order.
inline constexpr std::array<std::string_view, 14> kRuleIds = {
    "doc-type-ofd-a",   "single-doc",        "no-encryption",          "no-permissions",
    "no-vpreferences",  "image-format-whitelist", "fonts-embedded",    "pageblock-depth",
    "no-video",         "no-non-goto-actions", "refs-integrity",       "metadata-docid",
    "extensions-absent", "signature-valid",
};

struct CheckItem {
  std::string rule;    // one of kRuleIds
  bool passed = false;
  std::string detail;  // what the rule found, in the user's words
  friend bool operator==(const CheckItem&, const CheckItem&) = default;
};

// A font resource of the first document whose program is not in the package.
struct MissingFont {
  std::string name;      // FontName, else FamilyName, else "未知字型"
  std::uint64_t id = 0;  // the resource's ID; 0 when it has none
  friend bool operator==(const MissingFont&, const MissingFont&) = default;
};

// Why a summary cannot stand for a verified signature, where that is not a
// finding against the document itself.
enum class SignatureGap : std::uint8_t {
  None,             // verified, soundly or not
  NeedsTrustedKey,  // a bare signature value: no configured key can check it
  ListMissing,      // OFD.xml names a signature list the package lacks or cannot read
};

// One signature as the check sees it.
struct SignatureSummary {
  std::optional<std::string> signer;
  std::optional<std::string> message;  // the verdict and notes; absent for a sound, trusted signature
  // What rule "signature-valid" reports of this signature: its verdict,
  // certificate-chain and seal findings, without the trust-anchor note that
  // every signature carries in this tool; absent when there is nothing.
  std::optional<std::string> remark;
  std::uint64_t index = 0;             // position in the list of all signatures of the package
  bool value_ok = false;
  bool digests_ok = false;
  bool structure_incomplete = false;
  SignatureGap gap = SignatureGap::None;
  bool valid() const { return value_ok && digests_ok && !structure_incomplete; }
  friend bool operator==(const SignatureSummary&, const SignatureSummary&) = default;
};

struct ComplianceReport {
  std::vector<CheckItem> items;  // fourteen; three for a package without documents
  std::vector<MissingFont> missing_fonts;
  std::vector<SignatureSummary> signatures;
  friend bool operator==(const ComplianceReport&, const ComplianceReport&) = default;
};

// True when every item passed.
inline bool report_is_compliant(const ComplianceReport& report) {
  for (const CheckItem& item : report.items) {
    if (!item.passed) return false;
  }
  return true;
}

}  // namespace ofd::archive
