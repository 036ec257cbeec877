#include "sign/verify/signature_verify.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

#include "base/base64.h"
#include "base/utf8.h"
#include "core/package/part_path.h"
#include "core/package/sm3.h"
#include "core/xml/xml_reader.h"
#include "sign/cert/cert_info.h"
#include "sign/cert/revocation.h"
#include "sign/cms/cms_signed_data.h"
#include "sign/cms/cms_verify.h"
#include "sign/common/sign_time.h"
#include "sign/crypto/digest.h"
#include "sign/crypto/sm2_signature.h"
#include "sign/seal/plain_signed_value.h"
#include "sign/seal/ses_signature.h"

namespace ofd::sign {
namespace {

// A declared signing time may run ahead of the clock by this much before it
// counts as future (clock skew between signer and verifier).
constexpr std::int64_t kFutureTolerance = 300;

constexpr const char* kConflictNote =
    "签名者内嵌证书自验通过，但其公钥与配置的信任公钥不一致：已按信任公钥判定无效（显式信任优先）；"
    "若需采信内嵌证书，请不要配置信任公钥，并以证书链状态为准";
constexpr const char* kTamperedRefs = "被保护文件摘要不匹配（文档在签名后被修改）";
constexpr const char* kNoIdentity = "签名者身份未验证（未配置信任锚）";
constexpr const char* kNothingProtected = "签名未保护任何文件（References 中没有 Reference），无法确认文档未被修改";
constexpr const char* kBareWithoutKey =
    "纯数字签名无法验证：签名不带证书，只能用信任的公钥验证，而本工具未配置信任公钥";
constexpr const char* kSealAltered = "印章数据与制章人的签名不符（印章在制作后被改动）";

std::string strip_leading_slashes(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return std::string(p);
}

std::int64_t now_utc() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t local_utc_offset() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

void join_into(std::optional<std::string>& text, std::string_view more) {
  if (text) {
    *text += ", ";
    *text += more;
  } else {
    text = std::string(more);
  }
}

// A FileRef that can name no part of the package: a URL, a drive or UNC
// path, or a relative path that climbs above the package root.
bool names_outside_package(std::string_view ref) {
  if (ref.find("://") != std::string_view::npos || ref.starts_with("\\\\")) return true;
  if (ref.size() >= 2 && ref[1] == ':' && ((ref[0] >= 'A' && ref[0] <= 'Z') || (ref[0] >= 'a' && ref[0] <= 'z'))) {
    return true;
  }
  std::size_t depth = 0;
  std::size_t start = 0;
  while (start <= ref.size()) {
    std::size_t end = ref.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = ref.size();
    const std::string_view segment = ref.substr(start, end - start);
    if (segment == "..") {
      if (depth == 0) return true;
      --depth;
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

// What the protected-file check found, beside the per-reference results.
struct ProtectedFiles {
  std::size_t changed = 0;                        // in-package references that failed, uncovered ones included
  std::vector<std::string> outside;               // FileRefs naming no part of the package
  std::optional<std::string> unknown_method;      // a CheckMethod naming no digest known here
  bool nothing_protected = false;                 // no Reference at all where one is needed
  bool ok(const std::vector<ReferenceCheck>& checks) const {
    return !nothing_protected && std::all_of(checks.begin(), checks.end(), [](const ReferenceCheck& r) { return r.ok; });
  }
};

// Every Reference: a part of the package found (case-insensitively if need
// be), a CheckValue that decodes, and its digest under the References'
// CheckMethod (SM3 when it names none) equal to it.
std::vector<ReferenceCheck> check_references(const PartMap& parts, const std::optional<References>& refs,
                                             ProtectedFiles& found) {
  std::vector<ReferenceCheck> out;
  if (!refs) return out;
  std::optional<DigestMethod> method = DigestMethod::Sm3;
  if (refs->check_method && !base::trim_unicode_space(*refs->check_method).empty()) {
    method = digest_method_named(*refs->check_method);
    if (!method) found.unknown_method = *refs->check_method;
  }
  for (const SignedReference& r : refs->references) {
    if (names_outside_package(r.file_ref)) {
      found.outside.push_back(r.file_ref);
      out.push_back({r.file_ref, false});
      continue;
    }
    bool ok = false;
    if (PartBuffer part = find_part(parts, strip_leading_slashes(r.file_ref)); part && r.check_value && method) {
      if (auto expected = base::base64_decode(*r.check_value)) ok = *expected == digest_with(*method, *part);
    }
    if (!ok) ++found.changed;
    out.push_back({r.file_ref, ok});
  }
  return out;
}

// Coverage: every part must be referenced by its exact path, except the
// documents' own signature folders. Uncovered references are reported as
// missing files.
void check_coverage(const OfdPackage& package, const References& refs, SignatureResult& result,
                    ProtectedFiles& found) {
  std::set<std::string> wanted;
  for (const SignedReference& r : refs.references) {
    if (!names_outside_package(r.file_ref)) wanted.insert(strip_leading_slashes(r.file_ref));
  }
  std::vector<std::string> signs_folders;
  for (const OfdDocument& doc : package.documents) signs_folders.push_back(doc.folder + "/Signs/");
  for (const auto& [path, bytes] : package.parts) {
    if (wanted.erase(path) > 0) continue;
    const bool in_signs = std::any_of(signs_folders.begin(), signs_folders.end(),
                                      [&](const std::string& f) { return path.starts_with(f); });
    if (!in_signs) result.unprotected_parts.push_back(path);
  }
  for (const std::string& missing : wanted) {
    result.references.push_back({fmt::format("/{}（文件缺失）", missing), false});
    ++found.changed;
  }
}

// Full protected-file check: the references, then (with a References
// element) the coverage scan. A References element without any Reference
// protects nothing.
ProtectedFiles full_reference_check(const OfdPackage& package, const OfdSignature& element,
                                    SignatureResult& result) {
  ProtectedFiles found;
  const auto& refs = element.signed_info ? element.signed_info->references : std::nullopt;
  result.references = check_references(package.parts, refs, found);
  if (refs) {
    found.nothing_protected = refs->references.empty();
    check_coverage(package, *refs, result, found);
  }
  return found;
}

// Why the protected files do not bind the document, in the order that
// decides: a digest that cannot be computed says nothing of a change; a
// change says more than a reference that cannot be followed.
std::optional<std::string> protected_files_reason(const ProtectedFiles& found, const std::vector<ReferenceCheck>& checks) {
  if (found.unknown_method) {
    return fmt::format("不支持的摘要算法「{}」（References 的 CheckMethod），无法校验被保护文件", *found.unknown_method);
  }
  if (found.changed > 0) return std::string(kTamperedRefs);
  if (found.nothing_protected) return std::string(kNothingProtected);
  if (!found.outside.empty()) {
    std::string list;
    for (const std::string& ref : found.outside) {
      if (!list.empty()) list += "、";
      list += ref;
    }
    return fmt::format("签名引用了包外文件 {}，无法校验其摘要", list);
  }
  if (!found.ok(checks)) return std::string(kTamperedRefs);
  return std::nullopt;
}

// SM3 over the concatenated SM3 digests of every part outside the
// documents' signature folders, in path order.
Bytes package_digest(const PartMap& parts) {
  Bytes buffer;
  for (const auto& [path, bytes] : parts) {
    if (path.starts_with("Doc_") && path.find("/Signs/") != std::string::npos) continue;
    const auto d = sm3_digest(*bytes);
    buffer.insert(buffer.end(), d.begin(), d.end());
  }
  return sm3_digest_bytes(buffer);
}

struct Signer {
  std::optional<Bytes> cert;
  std::vector<Bytes> carried;
  std::optional<std::string> declared_time;
  bool cms = false;
};

void judge_chain(const Signer& signer, const VerifyOptions& options, SignatureResult& result) {
  result.sign_time = signer.declared_time;
  if (!signer.cert) return;
  result.certificate = summarize_cert(*signer.cert);
  const auto [at, future] = select_chain_time(signer.declared_time, now_utc());
  result.chain_report = validate_cert_chain(*signer.cert, signer.carried, options.trust_anchors, at);
  if (future) {
    const char* text = signer.cms
                           ? "签名时间「{}」晚于当前时间超过 {} 秒容差，证书链已改按当前时间校验"
                           : "签名者自报的签名时间「{}」晚于当前时间超过 {} 秒容差，证书链已改按当前时间校验"
                             "（自报未来时间不足以证明证书在签署时已生效）";
    result.chain_report->notes.push_back(fmt::format(fmt::runtime(text), *signer.declared_time, kFutureTolerance));
  }
  check_revocation(*result.chain_report, *signer.cert, signer.carried, options.trust_anchors, options.crls);
}

std::optional<Bytes> first_trusted_key(const VerifyOptions& options) {
  if (options.trusted_keys.empty()) return std::nullopt;
  return options.trusted_keys.front();
}

std::optional<std::string> date_time_of(const OfdSignature& element) {
  return element.signed_info ? element.signed_info->signature_date_time : std::nullopt;
}

// The seal maker's signature over the seal info, where the maker's key is
// SM2; true when there is nothing to check.
bool seal_matches_maker(const SesSignature& ses) {
  if (!ses.maker || !ses.maker->cert) return true;
  const auto key = check_sm2_public_key(*ses.maker->cert);
  if (!key) return true;
  return sm2_verify(*key, ses.maker->signed_der, ses.maker->value);
}

void verify_ses(const OfdPackage& package, const OfdSignature& element, const SesSignature& ses, PartBuffer xml,
                const VerifyOptions& options, SignatureResult& result) {
  result.form = SignedValueForm::Ses;
  std::optional<Bytes> key = first_trusted_key(options);
  std::optional<Bytes> cert_key;
  if (ses.signer_cert) {
    if (auto k = check_sm2_public_key(*ses.signer_cert)) cert_key = *k;
  }
  if (!key) {
    key = cert_key;
    result.key_from_certificate = cert_key.has_value();
  }
  const bool xml_ok = xml && ses.data_hash && *ses.data_hash == sm3_digest_bytes(*xml);
  const ProtectedFiles found = full_reference_check(package, element, result);
  const bool refs_ok = found.ok(result.references);
  result.digests_ok = xml_ok && refs_ok;
  result.value_ok = key && sm2_verify(*key, ses.to_sign_der, ses.signature);
  if (!result.value_ok) {
    result.message = "签名值验证失败（公钥不匹配或数据被篡改）";
  } else if (!xml_ok) {
    result.message = "Signature.xml 摘要与 dataHash 不符";
  } else if (!refs_ok) {
    result.message = protected_files_reason(found, result.references);
  }
  if (!options.trusted_keys.empty() && !result.value_ok && cert_key &&
      sm2_verify(*cert_key, ses.to_sign_der, ses.signature)) {
    result.notes.push_back(kConflictNote);
  }
  if (!seal_matches_maker(ses)) result.notes.push_back(kSealAltered);
  result.ses_version = ses.layout_version;
  judge_chain({ses.signer_cert, ses.certificates, ses.time_info, false}, options, result);
}

void verify_plain(const OfdPackage& package, const PlainSignedValue& plain, const VerifyOptions& options,
                  SignatureResult& result) {
  result.form = SignedValueForm::Plain;
  std::optional<Bytes> key = first_trusted_key(options);
  if (!key) {
    if (auto k = check_sm2_public_key(plain.cert)) {
      key = *k;
      result.key_from_certificate = true;
    }
  }
  result.digests_ok = plain.data_hash == package_digest(package.parts);
  // The container's value is raw r || s by definition: a leading 0x30 is
  // part of r, not a DER header.
  const auto rs = sm2_signature_from_raw(plain.signature);
  if (plain.unused_bits == 0 && rs && key) {
    if (auto tbs = encode_plain_tbs(plain)) result.value_ok = sm2_verify(*key, *tbs, *rs);
  }
  if (!result.value_ok) {
    result.message = "签名值验证失败";
  } else if (!result.digests_ok) {
    result.message = "文档内容在签名后被修改";
  }
  Signer signer{std::nullopt, {}, plain.time, false};
  if (options.trusted_keys.empty()) signer.cert = plain.cert;
  judge_chain(signer, options, result);
}

void verify_bare(const OfdPackage& package, const OfdSignature& element, ByteView value, PartBuffer xml,
                 const VerifyOptions& options, SignatureResult& result) {
  result.form = SignedValueForm::Bare;
  const auto& refs = element.signed_info ? element.signed_info->references : std::nullopt;
  ProtectedFiles found;
  result.references = check_references(package.parts, refs, found);
  // Without a coverage scan, only the references bind the document: none
  // at all binds nothing.
  found.nothing_protected = result.references.empty();
  result.digests_ok = found.ok(result.references);
  const auto key = first_trusted_key(options);
  result.value_ok = key && xml && sm2_verify(*key, *xml, value);
  if (!key) {
    // Not checkable is not failed: the digests still tell whether the
    // protected files changed.
    result.needs_trusted_key = true;
    result.message = kBareWithoutKey;
    if (!result.digests_ok) join_into(result.message, *protected_files_reason(found, result.references));
  } else if (!result.value_ok) {
    result.message = "签名值验证失败（与配置的信任公钥不符，或 Signature.xml 在签名后被修改）";
  } else if (!result.digests_ok) {
    result.message = protected_files_reason(found, result.references);
  }
  judge_chain({std::nullopt, {}, date_time_of(element), false}, options, result);
}

// What the signer signed. Normally Signature.xml itself; some producers
// carry the digest of Signature.xml (under the signer's digest algorithm)
// as the encapsulated content and sign that, which binds Signature.xml just
// as firmly.
ByteView signed_content(const CmsSignedData& data, const CmsSignerInfo& signer, ByteView xml) {
  if (data.content && !std::ranges::equal(*data.content, xml)) {
    if (auto digest = cms_digest(signer.digest_algorithm, xml); digest && *digest == *data.content) {
      return *data.content;
    }
  }
  return xml;
}

void verify_cms_form(const OfdPackage& package, const OfdSignature& element, const CmsSignedData& data,
                     PartBuffer xml, const std::string& xml_path, const VerifyOptions& options,
                     SignatureResult& result) {
  result.form = SignedValueForm::Cms;
  if (data.signer_infos.empty()) {
    result.message = "CMS SignedData 无 SignerInfo（结构不完整，无法验签）";
    result.structure_incomplete = true;
    return;
  }
  if (!xml) {
    result.message = fmt::format("找不到 {}", xml_path);
    return;
  }
  const CmsSignerInfo& signer = data.signer_infos.front();
  const CmsVerification cv = verify_cms(data, signer, signed_content(data, signer, *xml), first_trusted_key(options));
  const ProtectedFiles found = full_reference_check(package, element, result);
  const bool refs_ok = found.ok(result.references);
  result.value_ok = cv.valid;
  result.digests_ok = refs_ok && cv.digest_matched.value_or(true);
  result.key_from_certificate = options.trusted_keys.empty();
  if (!cv.valid) {
    result.message = cv.message.value_or("CMS 签名值验证失败");
  } else if (!cv.digest_matched.value_or(true)) {
    result.message = "CMS messageDigest 与 Signature.xml 摘要不符";
  } else if (!refs_ok) {
    result.message = protected_files_reason(found, result.references);
  }

  if (auto token = find_timestamp_token(signer)) {
    if (auto info = read_tst_info(*token)) {
      result.timestamp = verify_timestamp(*info, signer.signature, options.trust_anchors);
      if (!result.timestamp->valid) {
        result.notes.push_back(fmt::format("时间戳存在但未通过验证：{}", result.timestamp->message.value_or("未知原因")));
      }
    }
  }
  std::optional<std::string> declared = date_time_of(element);
  if (result.timestamp && result.timestamp->valid) declared = result.timestamp->gen_time;
  judge_chain({cv.signer_cert, data.certificates, declared, true}, options, result);
}

// A chain that ends in any status but Trusted says so, with its notes; the
// mere lack of trust anchors is worded by signature_summary_message.
std::optional<std::string> chain_note(const SignatureResult& result) {
  if (!result.chain_report) return std::nullopt;
  const ChainReport& chain = *result.chain_report;
  if (chain.status == ChainStatus::Trusted || chain.status == ChainStatus::NoTrustAnchors) return std::nullopt;
  std::string note = fmt::format("证书链：{}", chain_status_text(chain.status));
  if (!chain.notes.empty()) {
    note += "（";
    for (std::size_t i = 0; i < chain.notes.size(); ++i) {
      if (i > 0) note += "；";
      note += chain.notes[i];
    }
    note += "）";
  }
  return note;
}

SignatureResult short_result(SignatureResult base, std::string message) {
  base.message = std::move(message);
  return base;
}

// One entry, steps from locating Signature.xml to the assembled result.
SignResult<SignatureResult> verify_entry(const OfdPackage& package, const OfdSignature& entry, std::size_t doc_index,
                                         std::size_t sig_index, const VerifyOptions& options) {
  SignatureResult result;
  result.doc_index = doc_index;
  result.sig_index = sig_index;
  result.signer = entry.signer;

  const SignatureLocation where = locate_signature(package, doc_index, entry, sig_index);
  OfdSignature element = entry;
  PartBuffer xml = find_part(package.parts, where.signature_xml);
  if (where.from_base_loc) {
    if (!xml) return short_result(std::move(result), fmt::format("找不到 {}", where.signature_xml));
    auto root = parse_xml_dom(*xml);
    if (!root) return std::unexpected(SignError{root.error()});
    const XmlElement* found = root->name == "Signature" ? &*root : nullptr;
    if (!found) {
      const auto it = std::find_if(root->children.begin(), root->children.end(),
                                   [](const XmlElement& c) { return c.name == "Signature"; });
      if (it != root->children.end()) found = &*it;
    }
    element = OfdSignature{};
    if (found) {
      auto parsed = parse_signature_element(*found);
      if (!parsed) return std::unexpected(SignError{parsed.error()});
      element = std::move(*parsed);
    }
    if (element.signer) result.signer = element.signer;
  }

  // Without a SignedValue element the value lies beside Signature.xml.
  const std::string value_path = resolve_loc(element.signed_value.value_or("SignedValue.dat"), where.signature_xml);
  PartBuffer value = find_part(package.parts, value_path);
  if (!value) return short_result(std::move(result), "找不到 SignedValue.dat");

  // The seal reader also takes any two-member SEQUENCE for the older seal
  // layout, a plain signed value included; a plain value (its to-be-signed
  // part names an algorithm where a seal holds its SESeal) is therefore
  // recognised first, or it would never be checked as what it is.
  if (auto plain = read_plain_signed_value(*value)) {
    verify_plain(package, *plain, options, result);
  } else if (auto ses = parse_ses_signature(*value)) {
    verify_ses(package, element, *ses, xml, options, result);
  } else if (decode_sm2_signature(*value)) {
    verify_bare(package, element, *value, xml, options, result);
  } else if (auto cms = read_signed_data(*value)) {
    verify_cms_form(package, element, *cms, xml, where.signature_xml, options, result);
  } else {
    return short_result(std::move(result), "SignedValue.dat 解析失败（非 GB/T 38540 SES 结构）");
  }
  if (auto note = chain_note(result)) join_into(result.message, *note);
  return result;
}

}  // namespace

std::optional<std::string> signature_list_path(const OfdPackage& package, std::size_t doc_index) {
  if (doc_index < package.bodies.size() && package.bodies[doc_index].signatures) {
    return resolve_loc(*package.bodies[doc_index].signatures, kMainEntryPath);
  }
  if (doc_index < package.documents.size()) {
    const OfdDocument& doc = package.documents[doc_index];
    if (doc.root.signs_loc) return resolve_loc(*doc.root.signs_loc, document_xml_path(doc));
  }
  return std::nullopt;
}

SignatureLocation locate_signature(const OfdPackage& package, std::size_t doc_index, const OfdSignature& entry,
                                   std::size_t sig_index) {
  const std::string folder = doc_index < package.documents.size() ? package.documents[doc_index].folder_path : "";
  if (!entry.base_loc) return {fmt::format("{}/Signs/Sign_{}/Signature.xml", folder, sig_index), false};
  if (const auto list = signature_list_path(package, doc_index)) {
    std::string beside_list = resolve_loc(*entry.base_loc, *list);
    if (find_part(package.parts, beside_list)) return {std::move(beside_list), true};
  }
  return {resolve_loc(*entry.base_loc, folder + "/Signs/Signatures.xml"), true};
}

bool reads_as_signature_value(ByteView value) {
  return read_plain_signed_value(value).has_value() || parse_ses_signature(value).has_value() ||
         decode_sm2_signature(value).has_value() || read_signed_data(value).has_value();
}

SignResult<std::vector<SignatureResult>> verify_signatures(const OfdPackage& package,
                                                           const VerifyOptions& options) {
  std::vector<SignatureResult> results;
  for (std::size_t d = 0; d < package.documents.size(); ++d) {
    const OfdDocument& doc = package.documents[d];
    if (!doc.signatures) continue;
    for (std::size_t s = 0; s < doc.signatures->signatures.size(); ++s) {
      auto result = verify_entry(package, doc.signatures->signatures[s], d, s, options);
      if (!result) return std::unexpected(std::move(result.error()));
      results.push_back(std::move(*result));
    }
  }
  return results;
}

std::pair<std::int64_t, bool> select_chain_time(const std::optional<std::string>& declared, std::int64_t now,
                                                std::int64_t local_offset) {
  const std::optional<std::int64_t> t = declared ? parse_sign_time(*declared) : std::nullopt;
  // The offset only widens the tolerance: it allows for local time written
  // as UTC east of Greenwich, and must never narrow it west of it.
  const std::int64_t slack = kFutureTolerance + std::max<std::int64_t>(local_offset, 0);
  if (t && *t > now + slack) return {now, true};
  if (t) return {*t, false};
  return {now, false};
}

std::pair<std::int64_t, bool> select_chain_time(const std::optional<std::string>& declared, std::int64_t now) {
  return select_chain_time(declared, now, local_utc_offset());
}

std::optional<std::string> signature_remark(const SignatureResult& result) {
  std::optional<std::string> remark = result.message;
  for (const std::string& note : result.notes) join_into(remark, note);
  return remark;
}

std::optional<std::string> signature_summary_message(const SignatureResult& result) {
  std::optional<std::string> message = signature_remark(result);
  const bool no_anchors = !result.chain_report || result.chain_report->without_anchors ||
                          result.chain_report->status == ChainStatus::NoTrustAnchors;
  if (!result.identity_established() && no_anchors) join_into(message, kNoIdentity);
  return message;
}

}  // namespace ofd::sign
