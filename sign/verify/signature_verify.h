// Verification of every signature and seal of an opened OFD package.
//
// One result per entry of every document's signature list. A signature
// value may be a GB/T 38540 seal signature, a plain SM2 signed value, a bare
// SM2 signature over Signature.xml or a CMS SignedData; each is checked
// cryptographically, against the parts it protects (with the digest its
// References name: SM3 when they name none), and its signer certificate's
// chain is judged at the signing time. A bad signature never ends the
// call: it becomes that entry's message and flags. Only a Signature.xml
// that is not well-formed XML, or whose Signature element cannot be read,
// fails the whole call.
//
// A result's message says why a signature is not valid, each cause in its
// own words: a value that does not verify, a protected part changed or
// missing after signing, a digest method this tool does not know, a
// reference to a file outside the package, a signature that protects no
// file, a bare value that no configured key can check. A certificate chain
// that ends in any status but Trusted (or the mere lack of trust anchors,
// which signature_summary_message words) adds its status and notes to the
// message, valid signature or not. The seal maker's signature over the
// seal is checked where the maker's key is SM2; a mismatch is a note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ofd_package.h"
#include "sign/cert/cert_chain.h"
#include "sign/cert/crl.h"
#include "sign/cms/timestamp.h"
#include "sign/common/sign_error.h"

namespace ofd::sign {

// The trust inputs. Empty lists are the application's case.
struct VerifyOptions {
  std::vector<Bytes> trusted_keys;   // SM2 public keys; only the first is used, and it wins over any certificate
  std::vector<Bytes> trust_anchors;  // DER root certificates, also for timestamp authorities
  std::vector<CrlInfo> crls;         // revocation lists, already read
};

struct ReferenceCheck {
  std::string path;  // the FileRef as written, or "/{}（文件缺失）" for an uncovered reference
  bool ok = false;
  friend bool operator==(const ReferenceCheck&, const ReferenceCheck&) = default;
};

// How the signature value was recognised.
enum class SignedValueForm : std::uint8_t {
  None = 0,  // not reached: the entry stopped before the value was read
  Ses = 1,   // seal signature
  Plain = 2, // plain SM2 signed value
  Bare = 3,  // bare SM2 signature value
  Cms = 4,   // CMS SignedData
};

struct SignatureResult {
  std::optional<unsigned> ses_version;
  std::vector<ReferenceCheck> references;
  std::vector<std::string> unprotected_parts;
  std::vector<std::string> notes;
  std::optional<std::string> signer;
  std::optional<std::string> sign_time;
  std::optional<CertSummary> certificate;
  std::optional<ChainReport> chain_report;
  std::optional<std::string> message;
  std::optional<TimestampCheck> timestamp;
  std::size_t doc_index = 0;
  std::size_t sig_index = 0;
  bool value_ok = false;
  bool digests_ok = false;
  bool structure_incomplete = false;
  bool key_from_certificate = false;
  // A bare signature value checked without any configured key: it could not
  // be verified at all, which is not evidence of a change.
  bool needs_trusted_key = false;
  SignedValueForm form = SignedValueForm::None;
  // The signer's identity: established when the chain ends in a trust
  // anchor, or when the value verified under a key the caller trusted
  // explicitly. The verdict (valid()) does not depend on it.
  bool identity_established() const {
    return (chain_report && chain_report->trusted) || (value_ok && !key_from_certificate);
  }
  bool valid() const { return value_ok && digests_ok && !structure_incomplete; }
  friend bool operator==(const SignatureResult&, const SignatureResult&) = default;
};

// Where one signature-list entry's description lives, and the element that
// describes it when that is the entry itself.
struct SignatureLocation {
  std::string signature_xml;  // rooted path of its Signature.xml
  bool from_base_loc = false; // true when the entry named it with BaseLoc
};

// The rooted path the signature list of document `doc_index` was read from:
// the DocBody's Signatures location (against OFD.xml), else the Document's
// Signs location (against its Document.xml); none when neither names one.
std::optional<std::string> signature_list_path(const OfdPackage& package, std::size_t doc_index);

// The Signature.xml path of entry `sig_index` of document `doc_index`'s
// signature list. A relative BaseLoc names a part beside the list: it is
// resolved against the list's own path first, and when no part lies there,
// against "{folder}/Signs/Signatures.xml" (where most producers put the
// list); a rooted BaseLoc is itself. An entry without BaseLoc is described
// by itself and its value lies under "{folder}/Signs/Sign_{index}/", so
// that is its Signature.xml path.
SignatureLocation locate_signature(const OfdPackage& package, std::size_t doc_index, const OfdSignature& entry,
                                   std::size_t sig_index);

// Whether the bytes of a SignedValue.dat read as one of the value forms
// above (a plain signed value, a seal signature, a bare SM2 signature, a
// CMS SignedData), tried as verification tries them. A value that reads as
// none is damaged or cut short: verification reports it as not parsed, and
// the page renderer warns of a seal that cannot be shown.
bool reads_as_signature_value(ByteView value);

SignResult<std::vector<SignatureResult>> verify_signatures(const OfdPackage& package,
                                                           const VerifyOptions& options);

// The instant a signer's chain is judged at, and whether the declared time
// lies in the future (more than 300 seconds, plus a positive local zone
// offset, after `now`). `local_offset` is the local zone's offset from UTC
// in seconds, east positive; the first overload asks the system.
std::pair<std::int64_t, bool> select_chain_time(const std::optional<std::string>& declared, std::int64_t now);
std::pair<std::int64_t, bool> select_chain_time(const std::optional<std::string>& declared, std::int64_t now,
                                                std::int64_t local_offset);

// What there is to say of one signature beyond valid or not: its message
// (verdict and chain note) followed by its notes (seal maker, timestamp,
// trusted-key conflict), joined with ", "; none when there is nothing.
std::optional<std::string> signature_remark(const SignatureResult& result);

// The message the compliance check shows for one signature: its remark,
// followed, when the signer's identity could not be established because no
// trust anchor was configured (whatever fault the chain met first), by
// "签名者身份未验证（未配置信任锚）" (joined with ", "), so that a valid value under a self-made certificate
// never reads as a trusted signature.
std::optional<std::string> signature_summary_message(const SignatureResult& result);

}  // namespace ofd::sign
