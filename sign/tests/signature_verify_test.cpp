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
#include "sign/crypto/digest.h"
#include "sign/tests/kit/ses_builder.h"
#include "sign/verify/signature_verify.h"

namespace ofd::sign::signature_verify_test {
namespace {

using namespace kit;

// The text expected from the SES, bare and CMS forms when a referenced part no longer matches its
// CheckValue. A missing part gives the same text. The plain form compares one digest over the
// whole package and has its own wording, kPlainChanged.
constexpr const char* kTampered = "被保护文件摘要不匹配（文档在签名后被修改）";
// The key of the picture in the parts map, with no leading slash; FileRefs and the paths in
// results carry one. The capital R in Res matters, because CaseFileRef refers to the same part as
// res.
constexpr const char* kPicture = "Doc_0/Res/seal.png";

enum class Form { Ses, Plain, Bare, Cms };
// The faults enter at three stages of build(). CaseFileRef, NoReferences and FutureTime shape
// Signature.xml before it is signed, so the signer has signed the odd content. TamperXml,
// TamperPart and MissingPart change the package after signing. KeyConflict leaves the package
// alone and changes only the options.
enum class Fault { None, TamperXml, TamperPart, MissingPart, CaseFileRef, NoReferences, KeyConflict, FutureTime };

// EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL, so
// the buffer needs one byte more than the text. A 32-byte digest takes 4 * ((32 + 2) / 3) = 44
// characters in a buffer of 45; the return value leaves the NUL out and the resize drops it.
std::string base64(ByteView b) {
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Returns a copy, so the bytes can go into put_part on the same package. An absent path throws
// from at(), which fails the test instead of yielding empty bytes.
Bytes part_bytes(const OfdPackage& p, const std::string& path) { return *p.parts.at(path); }

// Formats seconds since the epoch as UTC in the form YYYYMMDDhhmmssZ. tm_year counts from 1900 and
// tm_mon from 0, hence the two additions: 1750000000 becomes 20250615150640Z.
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
OfdPackage base_package(std::vector<OfdSignature> entries, std::string list_loc = "Doc_0/Signs/Signatures.xml") {
  OfdPackage pkg = new_package();
  OfdDocument& doc = first_document_mut(pkg);
  doc.signatures = SignatureList{std::nullopt, std::move(entries)};
  // The path of the signature list is set apart from the list itself, so that a test can place the
  // list outside Doc_0/Signs and see how a relative BaseLoc is resolved from there.
  pkg.bodies[0].signatures = std::move(list_loc);
  put_part(pkg.parts, kPicture, bytes_of("picture"));
  // The round trip through writer and reader means the tests work on parts and a signature list as
  // read from a real package, not on the structures filled in above. The signature parts are added
  // by the callers afterwards.
  auto bytes = write_package(pkg);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  auto read = read_package(*bytes);
  EXPECT_TRUE(read);
  return std::move(*read);
}

// The signer named here differs from the one in the generated Signature.xml, so a result shows
// which of the two places its signer came from.
OfdSignature entry_at(std::string base_loc) {
  OfdSignature e;
  e.base_loc = std::move(base_loc);
  e.signer = "列表签名者";
  return e;
}

// Signature.xml protecting every part outside the signature folder.
std::string signature_xml(const OfdPackage& pkg, Fault fault, const std::string& time) {
  // The CheckValues are computed from the real bytes whatever the fault. With CaseFileRef only the
  // path is wrong, so a failure there comes from matching the name and not from the digest.
  std::string refs;
  for (const auto& [path, bytes] : pkg.parts) {
    // The signature folder has to stay out: Signature.xml cannot hold its own digest, and
    // SignedValue.dat is made from Signature.xml afterwards.
    if (path.starts_with("Doc_0/Signs/")) continue;
    const std::string ref = fault == Fault::CaseFileRef && path == kPicture ? "Doc_0/res/seal.png" : path;
    refs += fmt::format(R"(<ofd:Reference FileRef="/{}"><ofd:CheckValue>{}</ofd:CheckValue></ofd:Reference>)", ref,
                        base64(sm3_of(*bytes)));
  }
  // NoReferences leaves the whole element out. That is a different case from an empty References
  // element, which RefsSpec::empty produces and which the driver judges differently.
  const std::string references =
      fault == Fault::NoReferences ? "" : fmt::format(R"(<ofd:References CheckMethod="1.2.156.10197.1.401">{}</ofd:References>)", refs);
  return fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8"?><ofd:Signature xmlns:ofd="http://www.ofdspec.org/2016" Signer="签名者"><ofd:SignedInfo><ofd:SignatureDateTime>{}</ofd:SignatureDateTime>{}</ofd:SignedInfo><ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>)",
      time, references);
}

// The digest a plain value carries: SM3 over the concatenated SM3 digests of the parts, in the
// order the package iterates them. Two parts give a 64-byte buffer that is hashed once more. The
// order therefore belongs to the result, while part names do not enter it. Signature folders are
// skipped, so adding the signature leaves the digest unchanged.
Bytes plain_package_digest(const OfdPackage& pkg) {
  Bytes buffer;
  for (const auto& [path, bytes] : pkg.parts) {
    if (path.starts_with("Doc_") && path.find("/Signs/") != std::string::npos) continue;
    const Bytes d = sm3_of(*bytes);
    buffer.insert(buffer.end(), d.begin(), d.end());
  }
  return sm3_of(buffer);
}

// Member order matters: the initializer of cert uses signer and name, which must already be built.
// The certificate is self-signed, so it is its own root and can be trusted only when it is itself
// given as an anchor.
struct Keys {
  TestKey signer = TestKey::sm2();
  TestKey other = TestKey::sm2();
  Name name = {{"CN", "签名者证书"}};
  Bytes cert = self_signed(signer, name);
};

// Built on first use and then shared by the tests of this program, so that keys are generated once
// and the certificate matches the signer key everywhere. A test must not change it.
Keys& keys() {
  static Keys k;
  return k;
}

// What one signed package needs for checking: the package, the options that go with its form, and
// the signing time written into it, which the result must report unchanged.
struct Built {
  OfdPackage pkg;
  VerifyOptions options;
  std::string time;
};

// Builds in a fixed order: package, time, Signature.xml, signature value, storing both parts, then
// the faults that come after signing. Moving a late fault ahead of the value would have it signed
// as well, and the case would turn into a sound signature.
Built build(Form form, Fault fault) {
  Keys& k = keys();
  Built b{base_package({entry_at("Sign_0/Signature.xml")}), {}, "20240102030405Z"};
  // Three days ahead is 259200 seconds, more than any time zone offset plus the tolerance of a few
  // minutes. It must be set before Signature.xml is made, since both the XML and the signature
  // value take the time from b.time.
  if (fault == Fault::FutureTime) b.time = gtime_of(now_seconds() + 3 * 86400);
  const std::string xml_text = signature_xml(b.pkg, fault, b.time);
  const Bytes xml = bytes_of(xml_text);
  Bytes value;
  switch (form) {
    case Form::Ses: {
      SesSpec spec;
      spec.signer_cert = k.cert;
      // The seal value signs a structure that holds this hash, not Signature.xml itself. Changing
      // the XML later therefore leaves the signature value correct and shows up only as a digest
      // that differs.
      spec.data_hash = sm3_of(xml);
      spec.time = b.time;
      value = make_ses(spec, k.signer);
      break;
    }
    case Form::Plain: {
      PlainSpec spec;
      spec.cert = k.cert;
      spec.time = b.time;
      // Taken before Signature.xml and SignedValue.dat exist. That is harmless, because both go
      // into the Signs folder, which this digest skips.
      spec.data_hash = plain_package_digest(b.pkg);
      value = make_plain(spec, k.signer);
      break;
    }
    case Form::Bare:
      value = k.signer.sign(xml);
      // A bare value carries no certificate, so the key has to come from the options. KeyConflict
      // replaces this entry further down.
      b.options.trusted_keys = {k.signer.point()};
      break;
    case Form::Cms: {
      SignerSpec s;
      // The signer is identified by issuer name. The certificate is self-signed, so its issuer is
      // the same name as its subject.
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
      // The search includes the closing quote to hit the Signer attribute, but the length replaced
      // covers the name alone, nine bytes in UTF-8, so the quote stays and the XML remains
      // well-formed. Were the text absent, replace would throw and the case could not pass
      // unnoticed.
      t.replace(t.find("签名者\""), std::string_view("签名者").size(), "冒名者");
      put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/Signature.xml", bytes_of(t));
      break;
    }
    // The same length as the original with one letter changed, so that only a digest can tell the
    // two apart.
    case Fault::TamperPart: put_part(b.pkg.parts, kPicture, bytes_of("picturE")); break;
    case Fault::MissingPart: remove_part(b.pkg.parts, kPicture); break;
    // Assigns instead of appending: for the bare form the right key must go, otherwise the value
    // would still verify with it.
    case Fault::KeyConflict: b.options.trusted_keys = {k.other.point()}; break;
    default: break;
  }
  return b;
}

// One combination of form and fault with the outcome expected. value_ok is the verdict on the
// signature value, digests_ok the one on the protected content; they are independent, and message
// is compared as a whole.
struct Row {
  const char* what;
  Form form;
  Fault fault;
  bool value_ok;
  bool digests_ok;
  const char* message;  // nullptr: none
};

const char* const kSesBad = "签名值验证失败（公钥不匹配或数据被篡改）";
const char* const kBareBad = "签名值验证失败（与配置的信任公钥不符，或 Signature.xml 在签名后被修改）";
const char* const kPlainChanged = "文档内容在签名后被修改";
const char* const kNothingProtected = "签名未保护任何文件（References 中没有 Reference），无法确认文档未被修改";

// TamperXml shows best how the forms differ. SES signs a hash of the XML, so the value holds and
// the digest fails. A bare value signs the XML directly, so the value fails while the part digests
// still match. CMS fails on both, because its messageDigest attribute no longer fits. The plain
// form notices nothing, as its digest leaves the signature folder out. New rows go at the end if
// the generated test names are to stay the same.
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
    {"bare: no references is never bound, and says so", Form::Bare, Fault::NoReferences, true, false, kNothingProtected},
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

// Path and state must both match. A false answer therefore means either that the path is not
// listed or that it is listed with the other state.
bool has_ref(const SignatureResult& r, const std::string& path, bool ok) {
  return std::ranges::any_of(r.references, [&](const ReferenceCheck& c) { return c.path == path && c.ok == ok; });
}

// Runs one row through build() and the driver. Flags and message come from the row; the details
// below, such as references, notes and chain, are derived from form and fault, so a new row needs
// no further fields but must fit these rules.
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

  // SES and CMS are the forms where the driver also compares the references with the package's
  // parts by exact name. That scan yields the entries marked as missing files and the list of
  // unprotected parts.
  const bool scans = row.form == Form::Ses || row.form == Form::Cms;
  // Counted instead of searched for, so a note that appears twice fails too. CMS reports the same
  // conflict in its message and not through this note.
  const bool conflict_note = std::ranges::count(r.notes, std::string(
      "签名者内嵌证书自验通过，但其公钥与配置的信任公钥不一致：已按信任公钥判定无效（显式信任优先）；"
      "若需采信内嵌证书，请不要配置信任公钥，并以证书链状态为准")) == 1;
  EXPECT_EQ(conflict_note, row.form == Form::Ses && row.fault == Fault::KeyConflict);
  switch (row.fault) {
    case Fault::None:
      if (row.form != Form::Plain) {
        EXPECT_FALSE(r.references.empty());
      }
      EXPECT_TRUE(r.unprotected_parts.empty());
      break;
    case Fault::MissingPart:
      // With SES and CMS a missing part is listed twice: once under its plain path, from the
      // failed digest, and once with the missing-file suffix, from the scan. The bare form has the
      // first entry alone.
      if (row.form != Form::Plain) {
        EXPECT_TRUE(has_ref(r, "/Doc_0/Res/seal.png", false));
      }
      EXPECT_EQ(has_ref(r, "/Doc_0/Res/seal.png（文件缺失）", false), scans);
      break;
    case Fault::CaseFileRef:
      // The digest lookup ignores case and finds the picture, so this entry is good. The exact
      // scan then reports res/seal.png as missing and Res/seal.png as unprotected, which is what
      // makes digests_ok false for SES and CMS.
      EXPECT_EQ(has_ref(r, "/Doc_0/res/seal.png", true), row.form != Form::Plain);
      EXPECT_EQ(has_ref(r, "/Doc_0/res/seal.png（文件缺失）", false), scans);
      EXPECT_EQ(r.unprotected_parts, scans ? std::vector<std::string>{kPicture} : std::vector<std::string>{});
      break;
    case Fault::NoReferences:
      EXPECT_TRUE(r.references.empty());
      // Without a References element no part is reported as unprotected, although none is covered.
      // An empty element does give such a list.
      EXPECT_TRUE(r.unprotected_parts.empty());
      break;
    default: break;
  }

  // Chain: only a carried certificate gives one; without anchors it can
  // never be trusted. The future note ends the chain notes.
  const bool has_cert = row.form == Form::Ses || row.form == Form::Cms ||
                        (row.form == Form::Plain && b.options.trusted_keys.empty());
  // A plain value loses its certificate and chain when a trusted key is configured, while SES and
  // CMS keep theirs. These two checks must stop the test on failure, because the block below
  // dereferences the report.
  ASSERT_EQ(r.chain_report.has_value(), has_cert);
  ASSERT_EQ(r.certificate.has_value(), has_cert);
  if (has_cert) {
    EXPECT_EQ(r.chain_report->status, ChainStatus::NoTrustAnchors);
    // The identity may also be established by a configured key, as in the KeyConflict rows. What
    // is ruled out is an identity resting on the certificate alone when no anchor is given.
    EXPECT_FALSE(r.identity_established() && r.key_from_certificate);
    const std::string future_prefix = row.form == Form::Cms ? "签名时间「" : "签名者自报的签名时间「";
    // The future note must be the last one and must quote the declared time, so the prefix is
    // compared together with b.time. The empty check comes first because back() needs an element.
    const bool future_note = !r.chain_report->notes.empty() && r.chain_report->notes.back().starts_with(future_prefix + b.time);
    EXPECT_EQ(future_note, row.fault == Fault::FutureTime) << (r.chain_report->notes.empty() ? "" : r.chain_report->notes.back());
  }
  // A configured trusted key takes the place of the one in the certificate, so this flag holds
  // only without trusted keys, and never for a bare value.
  EXPECT_EQ(r.key_from_certificate, row.form != Form::Bare && b.options.trusted_keys.empty());
}

// Names the tests by index because GoogleTest accepts only letters, digits and underscores, which
// the descriptions in the rows do not keep to. The index is the position in kRows, counted from 0.
INSTANTIATE_TEST_SUITE_P(Driver, FormsAndFaults, testing::ValuesIn(kRows), [](const auto& param) {
  return fmt::format("row{}", param.index);
});

TEST(VerifySignatures, BadSignatureXmlFailsTheWholeCall) {
  const Built good = build(Form::Ses, Fault::None);
  for (const char* broken : {"<ofd:Signature xmlns:ofd=\"x\"><unclosed></ofd:Signature>",
                             // a Reference without FileRef: the element reader refuses it
                             "<Signature><SignedInfo><References><Reference/></References></SignedInfo></Signature>"}) {
    OfdPackage pkg = base_package({entry_at("Sign_0/Signature.xml"), entry_at("Sign_1/Signature.xml")});
    // Entry 0 receives the parts of a sound signature, so the failure must come from entry 1. It
    // also shows that one good entry does not turn the call into a partial result.
    for (const auto& [path, bytes] : good.pkg.parts) {
      if (path.starts_with("Doc_0/Signs/Sign_0/")) put_part(pkg.parts, path, bytes);
    }
    put_part(pkg.parts, "Doc_0/Signs/Sign_1/Signature.xml", bytes_of(broken));
    auto results = verify_signatures(pkg, {});
    ASSERT_FALSE(results) << broken;
    EXPECT_TRUE(std::holds_alternative<OfdError>(results.error().value)) << broken;
  }
}

// Missing or unreadable signature parts spoil only their own entry: the call succeeds and returns
// one result per list entry, in list order. This is the counterpart to the test above, where a
// Signature.xml that cannot be read at all ends the call.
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
    // None of these descriptions names a signer, so the one from the signature list remains.
    EXPECT_EQ(r.signer, "列表签名者") << i;
    EXPECT_FALSE(r.value_ok || r.digests_ok || r.structure_incomplete || r.key_from_certificate) << i;
  }
}

TEST(VerifySignatures, NoSignatureListGivesNoResults) {
  // A package without a signature list is no error: the call succeeds with an empty vector.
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
  // Without the path to the value, the driver has to fall back on the folder that follows from the
  // entry's index.
  element->signed_value.reset();
  OfdSignature other = entry_at("Sign_0/Signature.xml");
  // The list is replaced in memory and not written again, so the parsed element reaches the driver
  // exactly as it is, with its SignedInfo and without a BaseLoc. It stands second so that its
  // index, 1, differs from the folder the parts were made in.
  doc.signatures->signatures = std::vector<OfdSignature>{other, *element};
  // Entry 1 has no BaseLoc: its parts are Sign_1/.
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_1/Signature.xml", part_bytes(b.pkg, "Doc_0/Signs/Sign_0/Signature.xml"));
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_1/SignedValue.dat", part_bytes(b.pkg, "Doc_0/Signs/Sign_0/SignedValue.dat"));

  EXPECT_EQ(locate_signature(b.pkg, 0, *element, 1).signature_xml, "/Doc_0/Signs/Sign_1/Signature.xml");
  EXPECT_FALSE(locate_signature(b.pkg, 0, *element, 1).from_base_loc);
  // Index 7 has no folder. That the path is still found shows that the index is ignored once a
  // BaseLoc is present.
  EXPECT_EQ(locate_signature(b.pkg, 0, other, 7).signature_xml, "/Doc_0/Signs/Sign_0/Signature.xml");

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
    // In the second case the CMS signature is correct in itself, but what it signs has no tie to
    // Signature.xml. It must count as invalid, or a signature over any content could be placed
    // beside any document.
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
  // The structure parses and carries a certificate, but there is no signer to check. This is
  // reported as incomplete, apart from a value that cannot be parsed and from one that fails.
  put_part(b.pkg.parts, "Doc_0/Signs/Sign_0/SignedValue.dat", signed_data({.certificates = {keys().cert}}));
  auto results = verify_signatures(b.pkg, {});
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->front().structure_incomplete);
  EXPECT_EQ(results->front().message, "CMS SignedData 无 SignerInfo（结构不完整，无法验签）");
}

// The rows place the tolerance between 290 and 300 seconds. A positive offset is added to it: at
// +8 hours, 28800 seconds ahead still passes and 29101 does not. A negative offset must count as
// zero; if -18000 were added, a time a minute ago would already exceed the limit.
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
    // A time accepted as declared is used unchanged, even when it is local time written as UTC and
    // lies eight hours ahead. A future or absent one gives way to now.
    EXPECT_EQ(at, c.future || !c.declared ? now : now + *c.declared) << c.what;
  }
  // Unreadable text is treated like an absent time: now is used and nothing is flagged as future.
  EXPECT_EQ(select_chain_time(std::string("not a time"), now, 0), (std::pair<std::int64_t, bool>(now, false)));
}

TEST(SignatureSummaryMessage, SaysWhenTheSignerIsUnverified) {
  const std::string no_identity = "签名者身份未验证（未配置信任锚）";
  SignatureResult valid_unanchored;
  // The base from which the other results are copied. Each copy changes only what its case is
  // about, so this one must be filled in completely before the first copy is taken.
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
  // Verification with a configured key yields no chain at all, so the summary has to cope with a
  // result that lacks a report.
  by_trusted_key.chain_report.reset();
  // No anchors, but the walk stopped at an expired certificate first: the
  // status names that fault, and the note was lost, so a valid value under
  // a self-made, expired certificate read as sound.
  SignatureResult expired_unanchored = valid_unanchored;
  expired_unanchored.chain_report = ChainReport{.status = ChainStatus::OutOfValidity, .without_anchors = true};

  struct Case {
    const char* what;
    // A reference, so the results above must outlive the table; they are locals of the same test.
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

// What the References of a Signature.xml hold: every part outside the
// signature folder, digested as `digest_oid` says and declared as
// `check_method`, then further FileRefs (each with a CheckValue of its own).
struct RefsSpec {
  // Declared method and digest actually used are separate fields, so that a test can make them
  // disagree. nullopt leaves the CheckMethod attribute out, whereas a blank string writes a blank
  // attribute.
  std::optional<std::string> check_method = "1.2.156.10197.1.401";
  const char* digest_oid = kSm3;
  bool empty = false;  // a References element without any Reference
  std::vector<std::string> extra;
};

// The values go into the XML without escaping, so signer names and FileRefs must not contain
// quotes, angle brackets or ampersands. Package parts get a leading slash, while the extra
// FileRefs are written exactly as given, because their form is what the test is about.
std::string signature_xml_with(const OfdPackage& pkg, const RefsSpec& spec, const char* signer = "签名者") {
  std::string refs;
  const auto add = [&](const std::string& file_ref, ByteView bytes) {
    refs += fmt::format(R"(<ofd:Reference FileRef="{}"><ofd:CheckValue>{}</ofd:CheckValue></ofd:Reference>)",
                        file_ref, base64(digest_of(spec.digest_oid, bytes)));
  };
  if (!spec.empty) {
    for (const auto& [path, bytes] : pkg.parts) {
      if (!path.starts_with("Doc_0/Signs/")) add("/" + path, *bytes);
    }
    // The file behind such a reference is not in the package, so the digest of the FileRef's own
    // text serves as a well-formed CheckValue.
    for (const std::string& e : spec.extra) add(e, bytes_of(e));
  }
  const std::string method = spec.check_method ? fmt::format(R"( CheckMethod="{}")", *spec.check_method) : "";
  return fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8"?><ofd:Signature xmlns:ofd="http://www.ofdspec.org/2016" Signer="{}"><ofd:SignedInfo><ofd:SignatureDateTime>20240102030405Z</ofd:SignatureDateTime><ofd:References{}>{}</ofd:References></ofd:SignedInfo><ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>)",
      signer, method, refs);
}

// A seal signature over `xml_text` stored in `folder` ("Doc_0/Signs/Sign_0"),
// made by the shared signer key with `spec` (its signer certificate the
// shared one unless `spec` names another).
void put_ses(OfdPackage& pkg, const std::string& folder, const std::string& xml_text, SesSpec spec = {}) {
  // The value is always signed with the shared signer key. A certificate named by the caller must
  // therefore hold that same key, or value_ok turns false for a reason the test does not intend.
  if (spec.signer_cert.empty()) spec.signer_cert = keys().cert;
  spec.data_hash = sm3_of(bytes_of(xml_text));
  put_part(pkg.parts, folder + "/Signature.xml", bytes_of(xml_text));
  put_part(pkg.parts, folder + "/SignedValue.dat", make_ses(spec, keys().signer));
}

// Reports a failure and returns an empty result instead of using ASSERT, which GoogleTest allows
// only in functions returning void. The caller carries on and its own checks run against the
// defaults.
SignatureResult only_result(const OfdPackage& pkg, const VerifyOptions& options = {}) {
  auto results = verify_signatures(pkg, options);
  EXPECT_TRUE(results) << (results ? "" : display_sign_error(results.error()));
  if (!results || results->size() != 1) {
    ADD_FAILURE() << "one result expected";
    return {};
  }
  return results->front();
}

// Turns the nullptr of a table row into nullopt; building a std::string from a null pointer is
// undefined.
std::optional<std::string> text_or_none(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

TEST(VerifySignatures, DigestMethodOfTheReferences) {
  // The placeholder is filled in with the method as written in the XML. Since this is a variable
  // and not a literal at the call, fmt needs fmt::runtime around it.
  const char* const unknown = "不支持的摘要算法「{}」（References 的 CheckMethod），无法校验被保护文件";
  struct Case {
    const char* what;
    std::optional<std::string> method;
    const char* digest_oid;
    bool digests_ok;
    std::optional<std::string> message;
  } cases[] = {
      {"no CheckMethod: SM3", std::nullopt, kSm3, true, std::nullopt},
      {"blank CheckMethod: SM3", " ", kSm3, true, std::nullopt},
      {"SM3 by OID", "1.2.156.10197.1.401", kSm3, true, std::nullopt},
      {"SM3 by its keyless OID", "1.2.156.10197.1.401.1", kSm3, true, std::nullopt},
      {"SM3 by name", "sm3", kSm3, true, std::nullopt},
      {"SHA-1 by name", "SHA-1", kSha1, true, std::nullopt},
      {"SHA-1 by OID", "1.3.14.3.2.26", kSha1, true, std::nullopt},
      {"SHA-256 by name", "SHA256", kSha256, true, std::nullopt},
      {"SHA-512 by OID", "2.16.840.1.101.3.4.2.3", kSha512, true, std::nullopt},
      {"SHA-256 declared, SM3 digests: changed", "SHA-256", kSm3, false, std::string(kTampered)},
      {"SM3 declared, SHA-256 digests: changed", "SM3", kSha256, false, std::string(kTampered)},
      {"unknown method", "MD5", kSm3, false, fmt::format(fmt::runtime(unknown), "MD5")},
      {"keyed SM3 cannot be computed", "1.2.156.10197.1.401.2", kSm3, false,
       fmt::format(fmt::runtime(unknown), "1.2.156.10197.1.401.2")},
  };
  for (const Case& c : cases) {
    OfdPackage pkg = base_package({entry_at("Sign_0/Signature.xml")});
    // The method concerns the protected parts only. The seal's hash of Signature.xml is SM3 in
    // each row, which is why value_ok stays true throughout. SM3 and SHA-256 digests are both 32
    // bytes long, so the mismatched rows cannot be told apart by length and show that the declared
    // method is the one applied.
    put_ses(pkg, "Doc_0/Signs/Sign_0", signature_xml_with(pkg, {.check_method = c.method, .digest_oid = c.digest_oid}));
    const SignatureResult r = only_result(pkg);
    EXPECT_TRUE(r.value_ok) << c.what;
    EXPECT_EQ(r.digests_ok, c.digests_ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
  }
}

// A reference is outside when it names another location or climbs above the root:
// /Doc_0/../../x.xml enters Doc_0, returns to the root and then goes one step further. Such files
// cannot be digested, so digests_ok is false, but with a message of its own. A changed part is the
// stronger finding and takes the message.
TEST(VerifySignatures, OutsideAndEmptyReferencesHaveTheirOwnReason) {
  const std::string nothing = "签名未保护任何文件（References 中没有 Reference），无法确认文档未被修改";
  struct Case {
    const char* what;
    RefsSpec refs;
    bool tamper;
    std::string message;
  } cases[] = {
      {"a URL", {.extra = {"http://example.com/a.xml"}}, false,
       "签名引用了包外文件 http://example.com/a.xml，无法校验其摘要"},
      {"above the package root, two of them", {.extra = {"../outside.xml", "/Doc_0/../../x.xml"}}, false,
       "签名引用了包外文件 ../outside.xml、/Doc_0/../../x.xml，无法校验其摘要"},
      {"a drive path", {.extra = {"C:\\docs\\a.xml"}}, false, "签名引用了包外文件 C:\\docs\\a.xml，无法校验其摘要"},
      {"a change wins over an outside reference", {.extra = {"http://example.com/a.xml"}}, true, kTampered},
      {"empty References", {.empty = true}, false, nothing},
  };
  for (const Case& c : cases) {
    OfdPackage pkg = base_package({entry_at("Sign_0/Signature.xml")});
    put_ses(pkg, "Doc_0/Signs/Sign_0", signature_xml_with(pkg, c.refs));
    if (c.tamper) put_part(pkg.parts, kPicture, bytes_of("picturE"));
    const SignatureResult r = only_result(pkg);
    EXPECT_TRUE(r.value_ok) << c.what;
    EXPECT_FALSE(r.digests_ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    for (const std::string& e : c.refs.extra) {
      EXPECT_TRUE(has_ref(r, e, false)) << c.what << " " << e;
      // A file outside the package is not missing from it, so the scan must not list it a second
      // time with the missing-file suffix.
      EXPECT_FALSE(has_ref(r, fmt::format("/{}（文件缺失）", e), false)) << c.what << " " << e;
    }
    if (c.refs.empty) {
      EXPECT_TRUE(r.references.empty());
      // Here the References element exists, so the scan runs and finds every part it looks at
      // uncovered. With the element absent altogether this list stays empty.
      EXPECT_FALSE(r.unprotected_parts.empty());
    }
  }
}

TEST(VerifySignatures, BareValueWithoutConfiguredKey) {
  const std::string no_key = "纯数字签名无法验证：签名不带证书，只能用信任的公钥验证，而本工具未配置信任公钥";
  struct Case {
    const char* what;
    Fault fault;
    bool digests_ok;
    std::string message;
  } cases[] = {
      {"sound but not checkable", Fault::None, true, no_key},
      {"a protected part changed as well", Fault::TamperPart, false, no_key + ", " + kTampered},
  };
  for (const Case& c : cases) {
    // build() puts the signer's key into its options. The first check passes empty options
    // instead, so the value cannot be verified although it is sound; the digests of the parts need
    // no key and are still checked.
    const Built b = build(Form::Bare, c.fault);
    const SignatureResult r = only_result(b.pkg, {});
    EXPECT_FALSE(r.value_ok) << c.what;
    EXPECT_TRUE(r.needs_trusted_key) << c.what;
    EXPECT_EQ(r.digests_ok, c.digests_ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    // With the key configured it is an ordinary finding again.
    const SignatureResult keyed = only_result(b.pkg, b.options);
    EXPECT_FALSE(keyed.needs_trusted_key) << c.what;
  }
}

TEST(VerifySignatures, ChainStatusOtherThanTrustedIsInTheMessage) {
  const Keys& k = keys();
  const TestKey ca = TestKey::sm2();
  CertSpec expired_spec;
  expired_spec.subject = k.name;
  // The signing time in Signature.xml, 20240102030405Z, falls 3 hours, 4 minutes and 5 seconds
  // after this end.
  expired_spec.not_after = 1704153600;  // 2024-01-02T00:00:00Z, before the signing time
  CertSpec issued_spec;
  issued_spec.subject = k.name;
  // Issued by a name whose certificate is nowhere supplied. The anchor given in that row bears the
  // subject's name, not the issuer's, so the walk finds no issuer.
  issued_spec.issuer = {{"CN", "某 CA"}};
  struct Case {
    const char* what;
    Bytes cert;
    std::vector<Bytes> anchors;
    // The two texts differ only where no anchors are configured: the summary then adds the note on
    // the unverified identity, after the chain's finding if there is one.
    const char* message;  // of the result
    const char* summary;  // signature_summary_message
  } cases[] = {
      {"expired at the signing time, no anchors", make_cert(expired_spec, k.signer, k.signer), {},
       "证书链：证书已过期/未生效（签名者证书 的证书不在有效期内（2024-01-01 ~ 2024-01-02））",
       // Without anchors the signer stays unverified whatever the chain met first.
       "证书链：证书已过期/未生效（签名者证书 的证书不在有效期内（2024-01-01 ~ 2024-01-02））, "
       "签名者身份未验证（未配置信任锚）"},
      {"root not among the anchors", k.cert, {self_signed(ca, {{"CN", "某 CA"}})}, "证书链：根证书不在信任锚内",
       "证书链：根证书不在信任锚内"},
      {"issuer missing, anchors given", make_cert(issued_spec, k.signer, ca), {self_signed(k.other, k.name)},
       "证书链：链不完整（缺签发者证书）（缺少签发者证书：CN=某 CA）", "证书链：链不完整（缺签发者证书）（缺少签发者证书：CN=某 CA）"},
      {"anchored: nothing to say", k.cert, {k.cert}, nullptr, nullptr},
      {"no anchors: only the identity note", k.cert, {}, nullptr, "签名者身份未验证（未配置信任锚）"},
  };
  for (const Case& c : cases) {
    OfdPackage pkg = base_package({entry_at("Sign_0/Signature.xml")});
    // The certificates in the table all hold the shared signer key, so the value verifies in each
    // row and the chain alone makes the difference.
    put_ses(pkg, "Doc_0/Signs/Sign_0", signature_xml_with(pkg, {}), {.signer_cert = c.cert});
    VerifyOptions options;
    options.trust_anchors = c.anchors;
    const SignatureResult r = only_result(pkg, options);
    EXPECT_TRUE(r.valid()) << c.what;  // the chain never decides validity
    EXPECT_EQ(r.message, text_or_none(c.message)) << c.what;
    EXPECT_EQ(signature_summary_message(r), text_or_none(c.summary)) << c.what;
  }
}

// The maker's signature vouches for the seal's own data, not for the document. A failure is
// reported as a note and a remark, and the document signature stays valid. Without a maker
// certificate, or with an RSA maker, nothing is checked and nothing is noted, so the absence of
// the note does not prove the seal intact.
TEST(VerifySignatures, SealMakerSignatureIsANote) {
  const std::string altered = "印章数据与制章人的签名不符（印章在制作后被改动）";
  const TestKey maker = TestKey::sm2();
  const TestKey rsa_maker = TestKey::rsa();
  const Bytes maker_cert = self_signed(maker, {{"CN", "制章人"}});
  struct Case {
    const char* what;
    // The spec keeps a pointer to the maker's key, so the keys are declared before the table and
    // live as long as it. maker_signed_name is the name the maker signed; when it differs from the
    // one in the seal, the seal looks altered.
    SesSpec spec;
    bool note;
  } cases[] = {
      {"sound seal", {.maker_cert = maker_cert, .maker = &maker}, false},
      {"renamed after it was made", {.maker_cert = maker_cert, .maker = &maker, .maker_signed_name = "原章名"}, true},
      {"renamed, older seal form",
       {.maker_cert = maker_cert, .maker = &maker, .maker_signed_name = "原章名", .maker_wrapped = true}, true},
      {"another key signed the seal", {.maker_cert = self_signed(keys().other, {{"CN", "制章人"}}), .maker = &maker}, true},
      {"RSA maker: not checked", {.maker_cert = self_signed(rsa_maker, {{"CN", "制章人"}}), .maker = &rsa_maker}, false},
      {"no maker certificate: not checked", {}, false},
  };
  for (const Case& c : cases) {
    OfdPackage pkg = base_package({entry_at("Sign_0/Signature.xml")});
    put_ses(pkg, "Doc_0/Signs/Sign_0", signature_xml_with(pkg, {}), c.spec);
    const SignatureResult r = only_result(pkg);
    EXPECT_TRUE(r.valid()) << c.what;
    EXPECT_EQ(std::ranges::count(r.notes, altered), c.note ? 1 : 0) << c.what;
    EXPECT_EQ(signature_remark(r), c.note ? std::optional<std::string>(altered) : std::nullopt) << c.what;
  }
}

// The order of lookup for a relative BaseLoc: first the folder that holds the signature list, then
// Doc_0/Signs. With the list at Doc_0/Signatures.xml, Sign_0/Signature.xml means Doc_0/Sign_0 if
// that part exists and Doc_0/Signs/Sign_0 otherwise. A path with a leading slash is taken from the
// package root.
TEST(VerifySignatures, RelativeBaseLocBesideTheListFirst) {
  struct Case {
    const char* what;
    const char* list_loc;                 // what OFD.xml names
    const char* base_loc;
    std::vector<const char*> folders;     // where descriptions lie, each signed by "<folder>"
    const char* expected;                 // the Signature.xml read
  } cases[] = {
      {"list beside the document, BaseLoc from there", "Doc_0/Signatures.xml", "Signs/Sign_0/Signature.xml",
       {"Doc_0/Signs/Sign_0"}, "/Doc_0/Signs/Sign_0/Signature.xml"},
      {"nothing beside the list: the usual folder", "Doc_0/Signatures.xml", "Sign_0/Signature.xml",
       {"Doc_0/Signs/Sign_0"}, "/Doc_0/Signs/Sign_0/Signature.xml"},
      {"both exist: beside the list wins", "Doc_0/Signatures.xml", "Sign_0/Signature.xml",
       {"Doc_0/Signs/Sign_0", "Doc_0/Sign_0"}, "/Doc_0/Sign_0/Signature.xml"},
      {"list in the usual folder", "Doc_0/Signs/Signatures.xml", "Sign_0/Signature.xml", {"Doc_0/Signs/Sign_0"},
       "/Doc_0/Signs/Sign_0/Signature.xml"},
      {"rooted BaseLoc", "Doc_0/Signatures.xml", "/Doc_0/Signs/Sign_0/Signature.xml", {"Doc_0/Signs/Sign_0"},
       "/Doc_0/Signs/Sign_0/Signature.xml"},
      {"found nowhere: the usual folder is reported", "Doc_0/Signatures.xml", "Sign_0/Signature.xml", {},
       "/Doc_0/Signs/Sign_0/Signature.xml"},
  };
  for (const Case& c : cases) {
    OfdPackage pkg = base_package({entry_at(c.base_loc)}, c.list_loc);
    ASSERT_TRUE(pkg.documents[0].signatures) << c.what;
    // Each description names its own folder as the signer, so the result shows which one was read
    // even when two are present. The XML is generated before its parts are stored, so a signature
    // never refers to itself.
    for (const char* folder : c.folders) put_ses(pkg, folder, signature_xml_with(pkg, {}, folder));
    EXPECT_EQ(locate_signature(pkg, 0, pkg.documents[0].signatures->signatures[0], 0).signature_xml, c.expected)
        << c.what;
    const SignatureResult r = only_result(pkg);
    if (c.folders.empty()) {
      EXPECT_EQ(r.message, fmt::format("找不到 {}", c.expected)) << c.what;
      continue;
    }
    EXPECT_TRUE(r.valid()) << c.what << ": " << r.message.value_or("");
    // Rebuilds the path from the signer: "Doc_0/Sign_0" gives "/Doc_0/Sign_0/Signature.xml". This
    // confirms that verification read the same part that locate_signature named.
    EXPECT_EQ("/" + *r.signer + "/Signature.xml", c.expected) << c.what;
  }
}

// Names are matched without regard to case, surrounding blanks or separators, OIDs only as a
// whole. Text that is not recognised gives nullopt, the empty string included; that a blank
// CheckMethod means SM3 is decided elsewhere, not here.
TEST(DigestMethodNamed, OidsAndNames) {
  struct Case {
    const char* text;
    std::optional<DigestMethod> method;
  } cases[] = {
      {"1.2.156.10197.1.401", DigestMethod::Sm3}, {" SM3 ", DigestMethod::Sm3},
      {"sha_1", DigestMethod::Sha1},              {"SHA-224", DigestMethod::Sha224},
      {"2.16.840.1.101.3.4.2.2", DigestMethod::Sha384}, {"SHA-512/256", DigestMethod::Sha512_256},
      {"2.16.840.1.101.3.4.2.5", DigestMethod::Sha512_224},
      {"1.2.156.10197.1.401.2", std::nullopt},    // keyed SM3
      {"1.2.156.10197.1.4011", std::nullopt},     // a prefix is not the OID
      {"MD5", std::nullopt},                      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(digest_method_named(c.text), c.method) << c.text;
  // Each method runs its own digest (OpenSSL by name as the reference).
  const std::pair<DigestMethod, const char*> names[] = {
      {DigestMethod::Sm3, "SM3"},       {DigestMethod::Sha1, "SHA1"},     {DigestMethod::Sha224, "SHA224"},
      {DigestMethod::Sha256, "SHA256"}, {DigestMethod::Sha384, "SHA384"}, {DigestMethod::Sha512, "SHA512"},
      {DigestMethod::Sha512_224, "SHA512-224"}, {DigestMethod::Sha512_256, "SHA512-256"},
  };
  const Bytes data = bytes_of("abc");
  for (const auto& [method, name] : names) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Asking OpenSSL by name gives a second route to each digest, so a method wired to the wrong
    // algorithm is found. This matters for SHA-512/224 and SHA-512/256, which start from other
    // initial values and are not merely a shortened SHA-512.
    ASSERT_EQ(EVP_Digest(data.data(), data.size(), out, &len, EVP_get_digestbyname(name), nullptr), 1) << name;
    // The comparison includes the length, since the vector holds only the len bytes written and
    // not the whole buffer.
    EXPECT_EQ(digest_with(method, data), Bytes(out, out + len)) << name;
  }
}

}  // namespace
}  // namespace ofd::sign::signature_verify_test
