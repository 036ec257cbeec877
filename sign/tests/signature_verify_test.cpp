// The verification driver on packages built in code: each signature value
// form against the same faults, the whole-call failures, entries without
// BaseLoc, the chain time and the summary wording.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/xml/xml_reader.h"
#include "sign/tests/kit/cms_builder.h"
#include "sign/tests/kit/ses_builder.h"
#include "sign/verify/signature_verify.h"

namespace ofd::sign::signature_verify_test {
namespace {

using namespace kit;

constexpr const char* kTampered = "被保护文件摘要不匹配（文档在签名后被修改）";
constexpr const char* kPicture = "Doc_0/Res/seal.png";

enum class Form { Ses, Plain, Bare, Cms };
enum class Fault { None, TamperXml, TamperPart, MissingPart, CaseFileRef, NoReferences, KeyConflict, FutureTime };

std::string base64(ByteView b) {
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Bytes part_bytes(const OfdPackage& p, const std::string& path) { return *p.parts.at(path); }

std::string gtime_of(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A one-document package written and read back, with a picture part and a
// signature list naming `entries` Signature.xml parts.
OfdPackage base_package(std::vector<OfdSignature> entries) {
  OfdPackage pkg = new_package();
  OfdDocument& doc = first_document_mut(pkg);
  doc.signatures = SignatureList{std::nullopt, std::move(entries)};
  pkg.bodies[0].signatures = "Doc_0/Signs/Signatures.xml";
  put_part(pkg.parts, kPicture, bytes_of("picture"));
  auto bytes = write_package(pkg);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  auto read = read_package(*bytes);
  EXPECT_TRUE(read);
  return std::move(*read);
}

OfdSignature entry_at(std::string base_loc) {
  OfdSignature e;
  e.base_loc = std::move(base_loc);
  e.signer = "列表签名者";
  return e;
}

// Signature.xml protecting every part outside the signature folder.
std::string signature_xml(const OfdPackage& pkg, Fault fault, const std::string& time) {
  std::string refs;
  for (const auto& [path, bytes] : pkg.parts) {
    if (path.starts_with("Doc_0/Signs/")) continue;
    const std::string ref = fault == Fault::CaseFileRef && path == kPicture ? "Doc_0/res/seal.png" : path;
    refs += fmt::format(R"(<ofd:Reference FileRef="/{}"><ofd:CheckValue>{}</ofd:CheckValue></ofd:Reference>)", ref,
                        base64(sm3_of(*bytes)));
  }
  const std::string references =
      fault == Fault::NoReferences ? "" : fmt::format(R"(<ofd:References CheckMethod="1.2.156.10197.1.401">{}</ofd:References>)", refs);
  return fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8"?><ofd:Signature xmlns:ofd="http://www.ofdspec.org/2016" Signer="签名者"><ofd:SignedInfo><ofd:SignatureDateTime>{}</ofd:SignatureDateTime>{}</ofd:SignedInfo><ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>)",
      time, references);
}

Bytes plain_package_digest(const OfdPackage& pkg) {
  Bytes buffer;
  for (const auto& [path, bytes] : pkg.parts) {
    if (path.starts_with("Doc_") && path.find("/Signs/") != std::string::npos) continue;
    const Bytes d = sm3_of(*bytes);
    buffer.insert(buffer.end(), d.begin(), d.end());
  }
  return sm3_of(buffer);
}

struct Keys {
  TestKey signer = TestKey::sm2();
  TestKey other = TestKey::sm2();
  Name name = {{"CN", "签名者证书"}};
  Bytes cert = self_signed(signer, name);
};

Keys& keys() {
  static Keys k;
  return k;
}

struct Built {
  OfdPackage pkg;
  VerifyOptions options;
  std::string time;
};

Built build(Form form, Fault fault) {
  Keys& k = keys();
  Built b{base_package({entry_at("Sign_0/Signature.xml")}), {}, "20240102030405Z"};
  if (fault == Fault::FutureTime) b.time = gtime_of(now_seconds() + 3 * 86400);
  const std::string xml_text = signature_xml(b.pkg, fault, b.time);
  const Bytes xml = bytes_of(xml_text);
  Bytes value;
  switch (form) {
    case Form::Ses: {
      SesSpec spec;
      spec.signer_cert = k.cert;
      spec.data_hash = sm3_of(xml);
      spec.time = b.time;
      value = make_ses(spec, k.signer);
      break;
    }
    case Form::Plain: {
      PlainSpec spec;
      spec.cert = k.cert;
      spec.time = b.time;
      spec.data_hash = plain_package_digest(b.pkg);
      value = make_plain(spec, k.signer);
      break;
    }
    case Form::Bare:
      value = k.signer.sign(xml);
      b.options.trusted_keys = {k.signer.point()};
      break;
    case Form::Cms: {
      SignerSpec s;
      s.sid_issuer = name_der(k.name);
      value = signed_data({.certificates = {k.cert}, .signer_infos = {signer_info(s, k.signer, xml)}});
      break;
    }
  }
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/Signature.xml", xml);
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/SignedValue.dat", value);
  switch (fault) {
    case Fault::TamperXml: {
      std::string t = xml_text;
      t.replace(t.find("签名者\""), std::string_view("签名者").size(), "冒名者");
      put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/Signature.xml", bytes_of(t));
      break;
    }
    case Fault::TamperPart: put_part(b.pkg.parts, kPicture, bytes_of("picturE")); break;
    case Fault::MissingPart: remove_part(b.pkg.parts, kPicture); break;
    case Fault::KeyConflict: b.options.trusted_keys = {k.other.point()}; break;
    default: break;
  }
  return b;
}

struct Row {
  const char* what;
  Form form;
  Fault fault;
  bool value_ok;
  bool digests_ok;
  const char* message;  // nullptr: none
};

const char* const kSesBad = "签名值验证失败（公钥不匹配或数据被篡改）";
const char* const kBareBad = "签名值验证失败（纯数字签名需显式信任公钥 --key）";
const char* const kPlainChanged = "文档内容在签名后被修改";

const Row kRows[] = {
    {"ses sound", Form::Ses, Fault::None, true, true, nullptr},
    {"ses: Signature.xml changed after signing", Form::Ses, Fault::TamperXml, true, false, "Signature.xml 摘要与 dataHash 不符"},
    {"ses: protected part changed", Form::Ses, Fault::TamperPart, true, false, kTampered},
    {"ses: protected part missing", Form::Ses, Fault::MissingPart, true, false, kTampered},
    {"ses: FileRef differs in case", Form::Ses, Fault::CaseFileRef, true, false, kTampered},
    {"ses: no References: Signature.xml digest alone", Form::Ses, Fault::NoReferences, true, true, nullptr},
    {"ses: trusted key wins over the certificate", Form::Ses, Fault::KeyConflict, false, true, kSesBad},
    {"ses: future time", Form::Ses, Fault::FutureTime, true, true, nullptr},
    {"plain sound", Form::Plain, Fault::None, true, true, nullptr},
    {"plain: signature folder is outside the package digest", Form::Plain, Fault::TamperXml, true, true, nullptr},
    {"plain: part changed", Form::Plain, Fault::TamperPart, true, false, kPlainChanged},
    {"plain: part missing", Form::Plain, Fault::MissingPart, true, false, kPlainChanged},
    {"plain: references are not consulted", Form::Plain, Fault::CaseFileRef, true, true, nullptr},
    {"plain: no references needed", Form::Plain, Fault::NoReferences, true, true, nullptr},
    {"plain: trusted key wins", Form::Plain, Fault::KeyConflict, false, true, "签名值验证失败"},
    {"plain: future time", Form::Plain, Fault::FutureTime, true, true, nullptr},
    {"bare sound (trusted key)", Form::Bare, Fault::None, true, true, nullptr},
    {"bare: Signature.xml changed", Form::Bare, Fault::TamperXml, false, true, kBareBad},
    {"bare: part changed", Form::Bare, Fault::TamperPart, true, false, kTampered},
    {"bare: part missing", Form::Bare, Fault::MissingPart, true, false, kTampered},
    {"bare: digest lookup ignores case, no coverage scan", Form::Bare, Fault::CaseFileRef, true, true, nullptr},
    {"bare: no references is never bound", Form::Bare, Fault::NoReferences, true, false, kTampered},
    {"bare: another trusted key", Form::Bare, Fault::KeyConflict, false, true, kBareBad},
    {"bare: future time, no certificate", Form::Bare, Fault::FutureTime, true, true, nullptr},
    {"cms sound", Form::Cms, Fault::None, true, true, nullptr},
    {"cms: Signature.xml changed", Form::Cms, Fault::TamperXml, false, false,
     "CMS messageDigest 属性与被签数据摘要不符（数据被篡改或算法不符）"},
    {"cms: part changed", Form::Cms, Fault::TamperPart, true, false, kTampered},
    {"cms: part missing", Form::Cms, Fault::MissingPart, true, false, kTampered},
    {"cms: FileRef differs in case", Form::Cms, Fault::CaseFileRef, true, false, kTampered},
    {"cms: no References", Form::Cms, Fault::NoReferences, true, true, nullptr},
    {"cms: trusted key differs", Form::Cms, Fault::KeyConflict, false, true,
     "签名者证书公钥与传入的信任公钥不一致（显式信任优先，判无效）"},
    {"cms: future time", Form::Cms, Fault::FutureTime, true, true, nullptr},
};

class FormsAndFaults : public testing::TestWithParam<Row> {};

bool has_ref(const SignatureResult& r, const std::string& path, bool ok) {
  return std::ranges::any_of(r.references, [&](const ReferenceCheck& c) { return c.path == path && c.ok == ok; });
}

TEST_P(FormsAndFaults, FlagsAndMessage) {
  const Row& row = GetParam();
  const Built b = build(row.form, row.fault);
  auto results = verify_signatures(b.pkg, b.options);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 1u);
  const SignatureResult& r = results->front();
  EXPECT_EQ(r.value_ok, row.value_ok);
  EXPECT_EQ(r.digests_ok, row.digests_ok);
  EXPECT_EQ(r.message, row.message ? std::optional<std::string>(row.message) : std::nullopt);
  EXPECT_FALSE(r.structure_incomplete);
  EXPECT_EQ(r.signer, row.fault == Fault::TamperXml ? "冒名者" : "签名者");  // read from Signature.xml
  EXPECT_EQ(r.sign_time, b.time);
  EXPECT_EQ(r.ses_version.has_value(), row.form == Form::Ses);

  const bool scans = row.form == Form::Ses || row.form == Form::Cms;
  const bool conflict_note = std::ranges::count(r.notes, std::string(
      "签名者内嵌证书自验通过，但其公钥与传入的信任公钥不一致：已按传入公钥判定无效（显式信任优先）；"
      "若需采信内嵌证书请勿传入 trustedKeyHex，并以 chainTrusted/chainStatus 为准")) == 1;
  EXPECT_EQ(conflict_note, row.form == Form::Ses && row.fault == Fault::KeyConflict);
  switch (row.fault) {
    case Fault::None:
      if (row.form != Form::Plain) {
        EXPECT_FALSE(r.references.empty());
      }
      EXPECT_TRUE(r.unprotected_parts.empty());
      break;
    case Fault::MissingPart:
      if (row.form != Form::Plain) {
        EXPECT_TRUE(has_ref(r, "/Doc_0/Res/seal.png", false));
      }
      EXPECT_EQ(has_ref(r, "/Doc_0/Res/seal.png（文件缺失）", false), scans);
      break;
    case Fault::CaseFileRef:
      EXPECT_EQ(has_ref(r, "/Doc_0/res/seal.png", true), row.form != Form::Plain);
      EXPECT_EQ(has_ref(r, "/Doc_0/res/seal.png（文件缺失）", false), scans);
      EXPECT_EQ(r.unprotected_parts, scans ? std::vector<std::string>{kPicture} : std::vector<std::string>{});
      break;
    case Fault::NoReferences:
      EXPECT_TRUE(r.references.empty());
      EXPECT_TRUE(r.unprotected_parts.empty());
      break;
    default: break;
  }

  // Chain: only a carried certificate gives one; without anchors it can
  // never be trusted. The future note ends the chain notes.
  const bool has_cert = row.form == Form::Ses || row.form == Form::Cms ||
                        (row.form == Form::Plain && b.options.trusted_keys.empty());
  ASSERT_EQ(r.chain_report.has_value(), has_cert);
  ASSERT_EQ(r.certificate.has_value(), has_cert);
  if (has_cert) {
    EXPECT_EQ(r.chain_report->status, ChainStatus::NoTrustAnchors);
    EXPECT_FALSE(r.identity_established() && r.key_from_certificate);
    const std::string future_prefix = row.form == Form::Cms ? "签名时间「" : "签名者自报的签名时间「";
    const bool future_note = !r.chain_report->notes.empty() && r.chain_report->notes.back().starts_with(future_prefix + b.time);
    EXPECT_EQ(future_note, row.fault == Fault::FutureTime) << (r.chain_report->notes.empty() ? "" : r.chain_report->notes.back());
  }
  EXPECT_EQ(r.key_from_certificate, row.form != Form::Bare && b.options.trusted_keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Driver, FormsAndFaults, testing::ValuesIn(kRows), [](const auto& param) {
  return fmt::format("row{}", param.index);
});

TEST(VerifySignatures, BadSignatureXmlFailsTheWholeCall) {
  const Built good = build(Form::Ses, Fault::None);
  for (const char* broken : {"<ofd:Signature xmlns:ofd=\"x\"><unclosed></ofd:Signature>",
                             // a Reference without FileRef: the element reader refuses it
                             "<Signature><SignedInfo><References><Reference/></References></SignedInfo></Signature>"}) {
    OfdPackage pkg = base_package({entry_at("Sign_0/Signature.xml"), entry_at("Sign_1/Signature.xml")});
    for (const auto& [path, bytes] : good.pkg.parts) {
      if (path.starts_with("Doc_0/Signs/Sign_0/")) put_part(pkg.parts, path, bytes);
    }
    put_part(pkg.parts, "Doc_0/Signs/Sign_1/Signature.xml", bytes_of(broken));
    auto results = verify_signatures(pkg, {});
    ASSERT_FALSE(results) << broken;
    EXPECT_TRUE(std::holds_alternative<OfdError>(results.error().value)) << broken;
  }
}

TEST(VerifySignatures, EntryLevelProblemsAreLocal) {
  OfdPackage pkg = base_package({entry_at("Sign_9/Signature.xml"), entry_at("Sign_1/Signature.xml"),
                                 entry_at("Sign_2/Signature.xml"), entry_at("/Doc_0/Signs/Sign_3/Other.xml")});
  put_part(pkg.parts, "Doc_0/Signs/Sign_1/Signature.xml", bytes_of("<Signature/>"));
  put_part(pkg.parts, "Doc_0/Signs/Sign_2/Signature.xml", bytes_of("<Signature/>"));
  put_part(pkg.parts, "Doc_0/Signs/Sign_2/SignedValue.dat", bytes_of("not a signature value"));
  // Root not named Signature and no such child: empty element, value beside it.
  put_part(pkg.parts, "Doc_0/Signs/Sign_3/Other.xml", bytes_of("<Wrapper><Other/></Wrapper>"));
  auto results = verify_signatures(pkg, {});
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 4u);
  const std::pair<std::size_t, const char*> expected[] = {
      {0, "找不到 /Doc_0/Signs/Sign_9/Signature.xml"},
      {1, "找不到 SignedValue.dat"},
      {2, "SignedValue.dat 解析失败（非 GB/T 38540 SES 结构）"},
      {3, "找不到 SignedValue.dat"},
  };
  for (const auto& [i, message] : expected) {
    const SignatureResult& r = (*results)[i];
    EXPECT_EQ(r.sig_index, i);
    EXPECT_EQ(r.message, message) << i;
    EXPECT_EQ(r.signer, "列表签名者") << i;
    EXPECT_FALSE(r.value_ok || r.digests_ok || r.structure_incomplete || r.key_from_certificate) << i;
  }
}

TEST(VerifySignatures, NoSignatureListGivesNoResults) {
  OfdPackage pkg = new_package();
  auto results = verify_signatures(pkg, {});
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());
}

TEST(VerifySignatures, EntryWithoutBaseLocIsItsOwnDescription) {
  // The list entry carries SignedInfo itself; its value lies in Sign_{index}.
  Built b = build(Form::Cms, Fault::None);
  OfdDocument& doc = b.pkg.documents[0];
  auto xml = parse_xml_dom(part_bytes(b.pkg, "Doc_0/Signs/Sign_0/Signature.xml"));
  ASSERT_TRUE(xml);
  auto element = parse_signature_element(*xml);
  ASSERT_TRUE(element);
  element->signed_value.reset();
  OfdSignature other = entry_at("Sign_0/Signature.xml");
  doc.signatures->signatures = std::vector<OfdSignature>{other, *element};
  // Entry 1 has no BaseLoc: its parts are Sign_1/.
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_1/Signature.xml", part_bytes(b.pkg, "Doc_0/Signs/Sign_0/Signature.xml"));
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_1/SignedValue.dat", part_bytes(b.pkg, "Doc_0/Signs/Sign_0/SignedValue.dat"));

  EXPECT_EQ(locate_signature(doc, *element, 1).signature_xml, "/Doc_0/Signs/Sign_1/Signature.xml");
  EXPECT_FALSE(locate_signature(doc, *element, 1).from_base_loc);
  EXPECT_EQ(locate_signature(doc, other, 7).signature_xml, "/Doc_0/Signs/Sign_0/Signature.xml");

  auto results = verify_signatures(b.pkg, {});
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_TRUE((*results)[1].valid()) << (*results)[1].message.value_or("");
  EXPECT_EQ((*results)[1].signer, "签名者");
}

// Producers that sign SM3(Signature.xml) carried as eContent, rather than
// Signature.xml itself: the digest binds Signature.xml just as well.
TEST(VerifySignatures, CmsOverTheDigestOfSignatureXml) {
  Keys& k = keys();
  struct Case {
    const char* what;
    bool econtent_is_digest;
    bool valid;
  } cases[] = {
      {"eContent = SM3(Signature.xml), signed", true, true},
      {"eContent unrelated to Signature.xml", false, false},
  };
  for (const Case& c : cases) {
    Built b = build(Form::Cms, Fault::None);
    const Bytes xml = part_bytes(b.pkg, "Doc_0/Signs/Sign_0/Signature.xml");
    const Bytes content = c.econtent_is_digest ? sm3_of(xml) : bytes_of("something else");
    SignerSpec s;
    s.sid_issuer = name_der(k.name);
    put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/SignedValue.dat",
             signed_data({.certificates = {k.cert}, .econtent = content, .signer_infos = {signer_info(s, k.signer, content)}}));
    auto results = verify_signatures(b.pkg, {});
    ASSERT_TRUE(results);
    EXPECT_EQ(results->front().valid(), c.valid) << c.what << ": " << results->front().message.value_or("");
  }
}

TEST(VerifySignatures, CmsWithoutSignerInfoIsIncomplete) {
  Built b = build(Form::Cms, Fault::None);
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/SignedValue.dat", signed_data({.certificates = {keys().cert}}));
  auto results = verify_signatures(b.pkg, {});
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->front().structure_incomplete);
  EXPECT_EQ(results->front().message, "CMS SignedData 无 SignerInfo（结构不完整，无法验签）");
}

TEST(SelectChainTime, FutureOnlyBeyondToleranceAndPositiveOffset) {
  const std::int64_t now = 1750000000;  // 2025-06-15T15:06:40Z
  struct Case {
    const char* what;
    std::optional<std::int64_t> declared;  // seconds from now
    std::int64_t offset;
    bool future;
  } cases[] = {
      {"a minute ago, west of UTC", -60, -5 * 3600, false},
      {"within the tolerance, west of UTC", 290, -5 * 3600, false},
      {"beyond the tolerance, west of UTC", 301, -5 * 3600, true},
      {"local time written as UTC, east", 8 * 3600, 8 * 3600, false},
      {"beyond tolerance and offset, east", 8 * 3600 + 301, 8 * 3600, true},
      {"beyond tolerance at UTC", 301, 0, true},
      {"no declared time", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    const auto declared = c.declared ? std::optional<std::string>(gtime_of(now + *c.declared)) : std::nullopt;
    const auto [at, future] = select_chain_time(declared, now, c.offset);
    EXPECT_EQ(future, c.future) << c.what;
    EXPECT_EQ(at, c.future || !c.declared ? now : now + *c.declared) << c.what;
  }
  EXPECT_EQ(select_chain_time(std::string("not a time"), now, 0), (std::pair<std::int64_t, bool>(now, false)));
}

TEST(SignatureSummaryMessage, SaysWhenTheSignerIsUnverified) {
  const std::string no_identity = "签名者身份未验证（未配置信任锚）";
  SignatureResult valid_unanchored;
  valid_unanchored.value_ok = valid_unanchored.digests_ok = valid_unanchored.key_from_certificate = true;
  valid_unanchored.chain_report = ChainReport{.status = ChainStatus::NoTrustAnchors};
  SignatureResult broken_unanchored = valid_unanchored;
  broken_unanchored.digests_ok = false;
  broken_unanchored.message = "被保护文件摘要不匹配（文档在签名后被修改）";
  SignatureResult anchored = valid_unanchored;
  anchored.chain_report = ChainReport{.trusted = true, .status = ChainStatus::Trusted};
  SignatureResult untrusted_root = valid_unanchored;
  untrusted_root.chain_report = ChainReport{.status = ChainStatus::RootNotTrusted};
  SignatureResult by_trusted_key = valid_unanchored;
  by_trusted_key.key_from_certificate = false;
  by_trusted_key.chain_report.reset();
  // No anchors, but the walk stopped at an expired certificate first: the
  // status names that fault, and the note was lost, so a valid value under
  // a self-made, expired certificate read as sound.
  SignatureResult expired_unanchored = valid_unanchored;
  expired_unanchored.chain_report = ChainReport{.status = ChainStatus::OutOfValidity, .without_anchors = true};

  struct Case {
    const char* what;
    const SignatureResult& result;
    std::optional<std::string> message;
  } cases[] = {
      {"valid, no anchors: the identity note alone", valid_unanchored, no_identity},
      {"verdict first, then the note", broken_unanchored, std::string(*broken_unanchored.message) + ", " + no_identity},
      {"anchored chain: no note", anchored, std::nullopt},
      {"anchors configured but not reached: the chain says why", untrusted_root, std::nullopt},
      {"explicitly trusted key: identity known", by_trusted_key, std::nullopt},
      {"no anchors behind an earlier chain fault: the note all the same", expired_unanchored, no_identity},
  };
  for (const Case& c : cases) EXPECT_EQ(signature_summary_message(c.result), c.message) << c.what;
}

TEST(DecodeBase64, StrictStandardAlphabet) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},     // padding required
      {"Zg=a", std::nullopt},   // stray character after padding
      {"Z===", std::nullopt},   // too much padding
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"-_-_", std::nullopt},   // URL-safe alphabet is not accepted
      {"Zm9v\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = decode_base64(c.text);
    EXPECT_EQ(got, c.bytes ? std::optional<Bytes>(bytes_of(*c.bytes)) : std::nullopt) << c.text;
  }
}

}  // namespace
}  // namespace ofd::sign::signature_verify_test
