#include "sign/verify/signature_verify.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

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
    "签名者内嵌证书自验通过，但其公钥与传入的信任公钥不一致：已按传入公钥判定无效（显式信任优先）；"
    "若需采信内嵌证书请勿传入 trustedKeyHex，并以 chainTrusted/chainStatus 为准";
constexpr const char* kTamperedRefs = "被保护文件摘要不匹配（文档在签名后被修改）";
constexpr const char* kNoIdentity = "签名者身份未验证（未配置信任锚）";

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

// Every Reference: the part found (case-insensitively if need be), a
// CheckValue that decodes, and its SM3 digest equal to it.
std::vector<ReferenceCheck> check_references(const PartMap& parts, const std::optional<References>& refs) {
  std::vector<ReferenceCheck> out;
  if (!refs) return out;
  for (const SignedReference& r : refs->references) {
    bool ok = false;
    if (PartBuffer part = find_part(parts, strip_leading_slashes(r.file_ref)); part && r.check_value) {
      if (auto expected = decode_base64(*r.check_value)) ok = *expected == sm3_digest_bytes(*part);
    }
    out.push_back({r.file_ref, ok});
  }
  return out;
}

// Coverage: every part must be referenced by its exact path, except the
// documents' own signature folders. Uncovered references are reported as
// missing files.
void check_coverage(const OfdPackage& package, const References& refs, SignatureResult& result) {
  std::set<std::string> wanted;
  for (const SignedReference& r : refs.references) wanted.insert(strip_leading_slashes(r.file_ref));
  std::vector<std::string> signs_folders;
  for (const OfdDocument& doc : package.documents) signs_folders.push_back(doc.folder + "/Signs/");
  for (const auto& [path, bytes] : package.parts) {
    if (wanted.erase(path) > 0) continue;
    const bool in_signs = std::any_of(signs_folders.begin(), signs_folders.end(),
                                      [&](const std::string& f) { return path.starts_with(f); });
    if (!in_signs) result.unprotected_parts.push_back(path);
  }
  for (const std::string& missing : wanted) result.references.push_back({fmt::format("/{}（文件缺失）", missing), false});
}

bool all_ok(const std::vector<ReferenceCheck>& refs) {
  return std::all_of(refs.begin(), refs.end(), [](const ReferenceCheck& r) { return r.ok; });
}

// Full protected-file check: the references, then (with a References
// element) the coverage scan.
bool full_reference_check(const OfdPackage& package, const OfdSignature& element, SignatureResult& result) {
  const auto& refs = element.signed_info ? element.signed_info->references : std::nullopt;
  result.references = check_references(package.parts, refs);
  if (refs) check_coverage(package, *refs, result);
  return all_ok(result.references);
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
  const bool refs_ok = full_reference_check(package, element, result);
  result.digests_ok = xml_ok && refs_ok;
  result.value_ok = key && sm2_verify(*key, ses.to_sign_der, ses.signature);
  if (!result.value_ok) {
    result.message = "签名值验证失败（公钥不匹配或数据被篡改）";
  } else if (!xml_ok) {
    result.message = "Signature.xml 摘要与 dataHash 不符";
  } else if (!refs_ok) {
    result.message = kTamperedRefs;
  }
  if (!options.trusted_keys.empty() && !result.value_ok && cert_key &&
      sm2_verify(*cert_key, ses.to_sign_der, ses.signature)) {
    result.notes.push_back(kConflictNote);
  }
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
  result.references = check_references(package.parts, refs);
  result.digests_ok = !result.references.empty() && all_ok(result.references);
  const auto key = first_trusted_key(options);
  result.value_ok = key && xml && sm2_verify(*key, *xml, value);
  if (!result.value_ok) {
    result.message = "签名值验证失败（纯数字签名需显式信任公钥 --key）";
  } else if (!result.digests_ok) {
    result.message = kTamperedRefs;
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
  const bool refs_ok = full_reference_check(package, element, result);
  result.value_ok = cv.valid;
  result.digests_ok = refs_ok && cv.digest_matched.value_or(true);
  result.key_from_certificate = options.trusted_keys.empty();
  if (!cv.valid) {
    result.message = cv.message.value_or("CMS 签名值验证失败");
  } else if (!cv.digest_matched.value_or(true)) {
    result.message = "CMS messageDigest 与 Signature.xml 摘要不符";
  } else if (!refs_ok) {
    result.message = kTamperedRefs;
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

SignatureResult short_result(SignatureResult base, std::string message) {
  base.message = std::move(message);
  return base;
}

// One entry, steps from locating Signature.xml to the assembled result.
SignResult<SignatureResult> verify_entry(const OfdPackage& package, const OfdDocument& doc,
                                         const OfdSignature& entry, std::size_t doc_index, std::size_t sig_index,
                                         const VerifyOptions& options) {
  SignatureResult result;
  result.doc_index = doc_index;
  result.sig_index = sig_index;
  result.signer = entry.signer;

  const SignatureLocation where = locate_signature(doc, entry, sig_index);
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
  return result;
}

}  // namespace

SignatureLocation locate_signature(const OfdDocument& doc, const OfdSignature& entry, std::size_t sig_index) {
  if (entry.base_loc) {
    return {resolve_loc(*entry.base_loc, doc.folder_path + "/Signs/Signatures.xml"), true};
  }
  return {fmt::format("{}/Signs/Sign_{}/Signature.xml", doc.folder_path, sig_index), false};
}

SignResult<std::vector<SignatureResult>> verify_signatures(const OfdPackage& package,
                                                           const VerifyOptions& options) {
  std::vector<SignatureResult> results;
  for (std::size_t d = 0; d < package.documents.size(); ++d) {
    const OfdDocument& doc = package.documents[d];
    if (!doc.signatures) continue;
    for (std::size_t s = 0; s < doc.signatures->signatures.size(); ++s) {
      auto result = verify_entry(package, doc, doc.signatures->signatures[s], d, s, options);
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

std::optional<std::string> signature_summary_message(const SignatureResult& result) {
  const bool no_anchors = !result.chain_report || result.chain_report->without_anchors ||
                          result.chain_report->status == ChainStatus::NoTrustAnchors;
  if (result.identity_established() || !no_anchors) return result.message;
  if (!result.message) return std::string(kNoIdentity);
  return fmt::format("{}, {}", *result.message, kNoIdentity);
}

std::optional<Bytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t pad = last ? (text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0) : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = k >= 4 - pad ? 0 : value(text[i + k]);
      if (v < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace ofd::sign
