// check_ofda over packages built here: one table row per defect, each
// naming the rule it fails (or keeps passing) and the exact detail.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <string>

#include "archive/check/check_ofda.h"
#include "archive/check/extensions.h"
#include "archive/check/image_format.h"
#include "archive/check/outline_targets.h"
#include "archive/check/package_paths.h"
#include "archive/tests/ofda_fixture.h"
#include "sign/tests/kit/cms_builder.h"
#include "sign/tests/kit/ses_builder.h"

namespace ofd::archive::check_ofda_test {
namespace {

using namespace testing_support;

// Only the first match is changed. ASSERT_NE returns from this helper alone, so after a miss the
// calling test runs on with the text unchanged, already marked as failed. The ASSERT macros also
// need a function returning void, which is why the result comes back through the reference.
void replace(std::string& text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

using Mutation = std::function<void(PartTexts&)>;

// The closure holds its own copies of both strings, because the table rows are built once and run
// much later. The part is added when absent and overwritten when present.
Mutation set_part(std::string path, std::string text) {
  return [=](PartTexts& p) { p[path] = text; };
}
// A mistyped path does not slip through: p[path] creates an empty part, the search in it finds
// nothing, and replace fails the test.
Mutation edit(std::string path, std::string from, std::string to) {
  return [=](PartTexts& p) { replace(p[path], from, to); };
}
// The whole of Document.xml is rebuilt, so a second document_extra, or an edit placed before this
// one in the same all(), would be lost. Put everything a row needs into one extra string.
Mutation document_extra(std::string extra) { return set_part("Doc_0/Document.xml", document_xml(extra)); }
Mutation layer(std::string content) { return set_part("Doc_0/Pages/Page_0/Content.xml", page_xml(content)); }
// The list replaces what the resource file held. A row that still wants the usual image has to
// pass kImage5 along with its own entry, as the Video rows do. fonts works the same way with
// kFont3.
Mutation medias(std::string list) { return set_part("Doc_0/DocumentRes.xml", document_res(list)); }
Mutation fonts(std::string list) { return set_part("Doc_0/PublicRes.xml", public_res(list)); }
// Steps run in the order given, each on the result of the one before. Every step must hold a
// function: calling an empty Mutation throws std::bad_function_call, and the check for an empty
// one in GivesItsDetail covers only the outermost.
Mutation all(std::vector<Mutation> steps) {
  return [=](PartTexts& p) {
    for (const Mutation& m : steps) m(p);
  };
}

// Wraps from the inside out, and depth 0 gives inner back unchanged. The depth rows show how the
// rule counts: objects directly in the layer are depth 1, and so are objects in one block by the
// same scale, since three blocks give 3 and not 4. The limit lies between blocks(3, ...), which
// passes, and blocks(4, ...), which fails.
std::string blocks(int depth, std::string inner) {
  for (int i = 0; i < depth; ++i) inner = "<ofd:PageBlock>" + inner + "</ofd:PageBlock>";
  return inner;
}

// The action string is pasted in as it is, so it may hold several Action elements: kUri + kGoto
// gives one object with two actions, of which the rule reports one. The same object serves in a
// page, a template page file and an annotation appearance.
std::string text_with_action(std::string action) {
  return "<ofd:TextObject ID=\"6\" Boundary=\"10 10 50 10\" Font=\"3\" Size=\"5\"><ofd:Actions>" +
         action + "</ofd:Actions><ofd:TextCode X=\"0\" Y=\"5\">Hi</ofd:TextCode></ofd:TextObject>";
}
// These strings must stay above kRuleCases. Its rows concatenate them while the table is being
// initialised, and objects at namespace scope in one source file are initialised in order of
// definition.
const std::string kUri = "<ofd:Action Event=\"CLICK\"><ofd:URI URI=\"http://x\"/></ofd:Action>";
const std::string kGoto =
    "<ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"1\"/></ofd:Goto></ofd:Action>";

// The target goes into the Dest attribute, and children are nested as raw XML. In the outline row
// the parent "#9" is reported before its child "#x", its sibling child "/Doc_0/Document.xml"
// resolves and is not reported, and the empty Title shows as 未命名.
std::string outline(std::string title, std::string dest, std::string children = "") {
  return "<ofd:OutlineElem Title=\"" + title + "\" Dest=\"" + dest + "\">" + children +
         "</ofd:OutlineElem>";
}
// Gives the target through a Goto action instead of the Dest attribute, so that the outline row
// covers both ways of naming a page. Here the page ID carries no "#".
std::string outline_page(std::string title, std::string page_id) {
  return "<ofd:OutlineElem Title=\"" + title +
         "\"><ofd:Actions><ofd:Action><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"" + page_id +
         "\"/></ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem>";
}

// One row is one change to the compliant package and the verdict expected from one rule. A change
// may upset other rules as well (a media entry naming gone.png also dangles), and the row says
// nothing about those.
struct RuleCase {
  const char* what;
  // Left as {} the function is empty, which means the compliant package is checked unchanged.
  Mutation mutate;
  const char* rule;
  bool passed;
  // Compared in full, so the order of findings, the separators and even blanks count: Format="
  // png" must be reported with its leading blank, giving two blanks after #5.
  std::string detail;
};

// Rows for one rule mostly pair a failing package with a passing one, so that a rule stuck on
// either verdict is noticed. The font collection rows give std::string an explicit length of 8,
// because the header contains NUL bytes and would otherwise end after "ttcf\0\1" had been cut to
// "ttcf".
const RuleCase kRuleCases[] = {
    // 1 doc-type-ofd-a
    {"lower-case doc type shown as written", edit("OFD.xml", "DocType=\"OFD-A\"", "DocType=\"ofd-a\""),
     "doc-type-ofd-a", false, "DocType=\"ofd-a\""},
    {"missing doc type reads as OFD", edit("OFD.xml", " DocType=\"OFD-A\"", ""), "doc-type-ofd-a", false,
     "DocType=\"OFD\""},
    {"OFD-A passes", {}, "doc-type-ofd-a", true, "DocType=\"OFD-A\""},
    // 2 single-doc
    {"two DocBody entries", edit("OFD.xml", "</ofd:DocBody>",
                                 "</ofd:DocBody><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"),
     "single-doc", false, "DocBody 数量 2"},
    {"one DocBody", {}, "single-doc", true, "DocBody 数量 1"},
    // 3 no-encryption
    {"Encryption.xml in a folder", set_part("Doc_0/Encryption.xml", "x"), "no-encryption", false,
     "检测到加密描述文件"},
    {"Encryption.xml at the root", set_part("Encryption.xml", "x"), "no-encryption", false,
     "检测到加密描述文件"},
    {"lower-case encryption.xml passes", set_part("Doc_0/encryption.xml", "x"), "no-encryption", true, "未加密"},
    // 4, 5
    {"Permissions present", document_extra("<ofd:Permissions><ofd:Print Printable=\"true\"/></ofd:Permissions>"),
     "no-permissions", false, "存在 Permissions"},
    {"no Permissions", {}, "no-permissions", true, "无 Permissions"},
    {"VPreferences present", document_extra("<ofd:VPreferences><ofd:PageMode>None</ofd:PageMode></ofd:VPreferences>"),
     "no-vpreferences", false, "存在 VPreferences"},
    {"no VPreferences", {}, "no-vpreferences", true, "无 VPreferences"},
    // 6 image-format-whitelist
    {"Format gif", edit("Doc_0/DocumentRes.xml", "Format=\"PNG\"", "Format=\"gif\""),
     "image-format-whitelist", false, "非白名单图像格式: #5 gif"},
    {"blank Format, GIF bytes sniffed",
     all({edit("Doc_0/DocumentRes.xml", "Format=\"PNG\"", "Format=\" \""), set_part("Doc_0/Res/img5.png", "GIF89a...")}),
     "image-format-whitelist", false, "非白名单图像格式: #5 gif"},
    {"no Format, JBIG2 known by its .JB2 name",
     all({medias("<ofd:MultiMedia ID=\"5\" Type=\"Image\"><ofd:MediaFile>img5.JB2</ofd:MediaFile></ofd:MultiMedia>"),
          set_part("Doc_0/Res/img5.JB2", "junk")}),
     "image-format-whitelist", true, "图像格式全部在白名单内"},
    {"no Format, no extension, no magic",
     all({medias("<ofd:MultiMedia ID=\"5\" Type=\"Image\"><ofd:MediaFile>img5</ofd:MediaFile></ofd:MultiMedia>"),
          set_part("Doc_0/Res/img5", "????")}),
     "image-format-whitelist", false, "非白名单图像格式: #5 未知格式（无 @Format 且无法嗅探）"},
    {"no Format and no such part",
     medias("<ofd:MultiMedia ID=\"5\" Type=\"Image\"><ofd:MediaFile>gone.png</ofd:MediaFile></ofd:MultiMedia>"),
     "image-format-whitelist", false, "非白名单图像格式: #5 未知格式（无 @Format 且无法嗅探）"},
    {"a leading blank is part of the format", edit("Doc_0/DocumentRes.xml", "Format=\"PNG\"", "Format=\" png\""),
     "image-format-whitelist", false, "非白名单图像格式: #5  png"},
    {"no ID reports 0", edit("Doc_0/DocumentRes.xml", "ID=\"5\" Type=\"Image\" Format=\"PNG\"", "Format=\"gif\""),
     "image-format-whitelist", false, "非白名单图像格式: #0 gif"},
    {"Video entries are not judged",
     medias(kImage5 + "<ofd:MultiMedia ID=\"8\" Type=\"Video\" Format=\"mp4\"><ofd:MediaFile>v.mp4</ofd:MediaFile></ofd:MultiMedia>"),
     "image-format-whitelist", true, "图像格式全部在白名单内"},
    // 7 fonts-embedded
    {"font without FontFile", fonts("<ofd:Font ID=\"3\" FontName=\"宋体\"/>"), "fonts-embedded", false,
     "未嵌入字型: #3 宋体"},
    {"no name at all", fonts("<ofd:Font ID=\"3\"/>"), "fonts-embedded", false, "未嵌入字型: #3 未知字型"},
    {"empty FontName, FamilyName used", fonts("<ofd:Font ID=\"3\" FontName=\"\" FamilyName=\"黑体\"/>"),
     "fonts-embedded", false, "未嵌入字型: #3 黑体"},
    {"FontFile2 alone does not count",
     fonts("<ofd:Font ID=\"3\" FontName=\"宋体\"><ofd:FontFile2>font3.ttf</ofd:FontFile2></ofd:Font>"),
     "fonts-embedded", false, "未嵌入字型: #3 宋体"},
    {"FontFile naming a missing part",
     fonts("<ofd:Font ID=\"4\" FontName=\"A\"><ofd:FontFile>gone.ttf</ofd:FontFile></ofd:Font>"),
     "fonts-embedded", false, "未嵌入字型: #4 A"},
    {"a collection stored as the font file", set_part("Doc_0/Res/font3.ttf", std::string("ttcf\0\1\0\0", 8) + "12345678"),
     "fonts-embedded", false, "嵌入的是字体集合（阅读器无法确定所用字型）: #3 宋体"},
    {"a missing font and a collection",
     all({fonts(kFont3 + "<ofd:Font ID=\"4\" FontName=\"A\"/>"),
          set_part("Doc_0/Res/font3.ttf", std::string("ttcf\0\1\0\0", 8) + "12345678")}),
     "fonts-embedded", false, "未嵌入字型: #4 A；嵌入的是字体集合（阅读器无法确定所用字型）: #3 宋体"},
    // 8 pageblock-depth
    {"objects in the layer: depth 1", {}, "pageblock-depth", true, "最大嵌套 1 层"},
    {"three nested blocks: depth 3", layer(blocks(3, kImageObject)), "pageblock-depth", true, "最大嵌套 3 层"},
    {"four nested blocks: depth 4", layer(blocks(4, kImageObject)), "pageblock-depth", false, "最大嵌套 4 层"},
    // 9 no-video
    {"video inside a block, its URI not counted as an action",
     layer(blocks(1, "<ofd:VideoObject ID=\"9\" ResourceID=\"8\"><ofd:Actions>" + kUri +
                         "</ofd:Actions></ofd:VideoObject>")),
     "no-video", false, "视频对象 1 个"},
    {"no video", {}, "no-video", true, "视频对象 0 个"},
    // 10 no-non-goto-actions
    {"URI on a text object", layer(text_with_action(kUri + kGoto)), "no-non-goto-actions", false,
     "非 Goto 动作 1 个"},
    {"URI on a composite object is not counted",
     layer("<ofd:CompositeObject ID=\"9\" Boundary=\"0 0 1 1\" ResourceID=\"4\"><ofd:Actions>" + kUri +
           "</ofd:Actions></ofd:CompositeObject>"),
     "no-non-goto-actions", true, "非 Goto 动作 0 个"},
    {"URI in a template page file counts",
     all({document_extra("<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/t.xml\"/></ofd:Templates>"),
          set_part("Doc_0/Tpls/t.xml", page_xml(text_with_action(kUri)))}),
     "no-non-goto-actions", false, "非 Goto 动作 1 个"},
    {"URI in an annotation appearance counts",
     all({document_extra("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"),
          set_part("Doc_0/Annots/Annotations.xml",
                   "<ofd:Annotations" + kNs + "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>"),
          set_part("Doc_0/Annots/Page_0/Annot.xml",
                   "<ofd:PageAnnot" + kNs + "><ofd:Annot Type=\"Link\"><ofd:Appearance Boundary=\"0 0 10 10\">" +
                       text_with_action(kUri) + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>")}),
     "no-non-goto-actions", false, "非 Goto 动作 1 个"},
    // 11 refs-integrity
    {"baseline", {}, "refs-integrity", true, "引用文件齐全（媒体/附件/模板/注释外观/大纲目标）"},
    {"missing video file is a dangling media reference",
     medias(kImage5 + "<ofd:MultiMedia ID=\"8\" Type=\"Video\"><ofd:MediaFile>v.mp4</ofd:MediaFile></ofd:MultiMedia>"),
     "refs-integrity", false, "悬空引用 1 处: 媒体 #8 /Doc_0/Res/v.mp4"},
    {"attachments: external skipped, missing file and no location reported",
     all({document_extra("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"),
          set_part("Doc_0/Attachs/Attachments.xml",
                   "<ofd:Attachments" + kNs + "><ofd:Attachment ID=\"1\" Name=\"w\"><ofd:FileLoc>http://x/y</ofd:FileLoc></ofd:Attachment>"
                   "<ofd:Attachment ID=\"2\" Name=\"a\"><ofd:FileLoc>a.pdf</ofd:FileLoc></ofd:Attachment>"
                   "<ofd:Attachment ID=\"3\" Name=\"b\"/></ofd:Attachments>")}),
     "refs-integrity", false, "悬空引用 2 处: 附件 #2 /Doc_0/Attachs/a.pdf, 附件 #3 "},
    {"template file missing",
     document_extra("<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/t.xml\"/></ofd:Templates>"),
     "refs-integrity", false, "悬空引用 1 处: 模板 #9 /Doc_0/Tpls/t.xml"},
    {"annotation file missing",
     all({document_extra("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"),
          set_part("Doc_0/Annots/Annotations.xml",
                   "<ofd:Annotations" + kNs + "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>")}),
     "refs-integrity", false, "悬空引用 1 处: 注释外观 #1 Page_0/Annot.xml"},
    {"outline targets: page, missing page, file, parent before children",
     document_extra("<ofd:Outlines>" + outline_page("ok", "1") +
                    outline("", "#9", outline("kid", "#x") + outline("f", "/Doc_0/Document.xml")) +
                    outline("gone", "nofile.xml") + "</ofd:Outlines>"),
     "refs-integrity", false,
     "悬空引用 3 处: 大纲「未命名」→ #9（页不存在）, 大纲「kid」→ #x（页不存在）, 大纲「gone」→ nofile.xml（文件不存在）"},
    // 12 metadata-docid
    {"no DocInfo", edit("OFD.xml", "<ofd:DocInfo><ofd:DocID>ABC</ofd:DocID></ofd:DocInfo>", ""),
     "metadata-docid", false, "DocInfo 缺失或 DocID 为空"},
    {"DocID of blanks", edit("OFD.xml", ">ABC<", ">  <"), "metadata-docid", false, "DocInfo 缺失或 DocID 为空"},
    {"DocID trimmed in the detail", edit("OFD.xml", "<ofd:DocID>ABC", "<ofd:DocID> ABC "), "metadata-docid",
     true, "DocID=\"ABC\""},
    // 13 extensions-absent
    {"prefixed Extensions", document_extra("<ofd:Extensions><ofd:Extension AppName=\"x\"/></ofd:Extensions>"),
     "extensions-absent", false, "Document.xml 含 Extensions 扩展信息"},
    {"no Extensions", {}, "extensions-absent", true, "无 Extensions 扩展信息"},
    // 14 signature-valid
    {"no signatures", {}, "signature-valid", true, "无签名"},
    {"a signature whose Signature.xml is missing is invalid",
     all({edit("OFD.xml", "</ofd:DocRoot>", "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>"),
          set_part("Doc_0/Signs/Signatures.xml",
                   "<ofd:Signatures" + kNs + "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>")}),
     "signature-valid", false,
     "签名 0/1 有效（存在无效签名——文件已被修改或验签失败）；第 1 个签名：找不到 /Doc_0/Signs/Sign_0/Signature.xml"},
    {"a signature list OFD.xml names but the package lacks fails the rule",
     edit("OFD.xml", "</ofd:DocRoot>", "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>"),
     "signature-valid", false,
     "签名 0/1 有效（签名列表缺失——文件曾经签名，签名已无从验证）；第 1 个签名：签名列表 /Doc_0/Signs/Signatures.xml "
     "不在包内（OFD.xml 引用了它），签名无从验证"},
    {"a signature list that does not read fails the rule the same way",
     all({edit("OFD.xml", "</ofd:DocRoot>", "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>"),
          set_part("Doc_0/Signs/Signatures.xml", "<ofd:Signatures")}),
     "signature-valid", false,
     "签名 0/1 有效（签名列表缺失——文件曾经签名，签名已无从验证）；第 1 个签名：签名列表 /Doc_0/Signs/Signatures.xml "
     "无法读取（不是合法的 XML），签名无从验证"},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RuleCase. Without it a failing row would be printed as a dump of the object's bytes instead of
// its description.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class CheckRule : public ::testing::TestWithParam<RuleCase> {};

// Builds the package from the changed texts, runs the complete check and then looks at the one
// item the row names. The other items are only counted.
TEST_P(CheckRule, GivesItsDetail) {
  const RuleCase& c = GetParam();
  // Each row starts from a fresh set of parts, so no change carries over into another row.
  PartTexts parts = compliant_parts();
  // The test for an empty function is required: rows with {} would otherwise throw
  // std::bad_function_call.
  if (c.mutate) c.mutate(parts);
  const ComplianceReport report = check_ofda(package_of(parts));
  // All rows keep at least one document, so the full list of 14 is due even when a rule fails. A
  // package without documents gives a shorter report, which has its own test below.
  ASSERT_EQ(report.items.size(), 14u) << c.what;
  const CheckItem* found = find_item(report, c.rule);
  ASSERT_NE(found, nullptr) << c.what;
  EXPECT_EQ(found->passed, c.passed) << c.what;
  EXPECT_EQ(found->detail, c.detail) << c.what;
}

// Instances are numbered by their position in the table, as in Rules/CheckRule.GivesItsDetail/0. A
// row inserted in the middle shifts the numbers of those after it, which matters to test filters
// that name a number.
INSTANTIATE_TEST_SUITE_P(Rules, CheckRule, ::testing::ValuesIn(kRuleCases));

TEST(CheckOfda, CompliantPackageHasEveryRuleInOrder) {
  const ComplianceReport report = check_ofda(package_of(compliant_parts()));
  // This must be an ASSERT: the loop below indexes items by the positions of kRuleIds and would
  // read past the end of a shorter report.
  ASSERT_EQ(report.items.size(), kRuleIds.size());
  for (std::size_t i = 0; i < kRuleIds.size(); ++i) EXPECT_EQ(report.items[i].rule, kRuleIds[i]);
  EXPECT_TRUE(report_is_compliant(report));
  EXPECT_TRUE(report.missing_fonts.empty());
  EXPECT_TRUE(report.signatures.empty());
}

TEST(CheckOfda, PackageWithoutDocumentsHasThreeItems) {
  // Set up by hand rather than through package_of, so that it holds no document at all. Only the
  // three rules that can be judged without one report an item; the others are left out rather than
  // passed or failed.
  OfdPackage pkg;
  pkg.doc_type = "OFD";
  const ComplianceReport report = check_ofda(pkg);
  ASSERT_EQ(report.items.size(), 3u);
  EXPECT_EQ(report.items[0].rule, "doc-type-ofd-a");
  EXPECT_EQ(report.items[1].rule, "single-doc");
  EXPECT_EQ(report.items[1].detail, "DocBody 数量 0");
  EXPECT_EQ(report.items[2].rule, "no-encryption");
  EXPECT_TRUE(report.missing_fonts.empty());
  EXPECT_TRUE(report.signatures.empty());
}

TEST(CheckOfda, DocumentWithoutPagesHasDepthZero) {
  PartTexts parts = compliant_parts();
  // The empty second argument leaves the document without pages. The depth is then 0, where a page
  // with objects directly in its layer gives 1, and the rule still passes.
  parts["Doc_0/Document.xml"] = document_xml("", "");
  const ComplianceReport report = check_ofda(package_of(parts));
  const CheckItem* depth = find_item(report, "pageblock-depth");
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->passed);
  EXPECT_EQ(depth->detail, "最大嵌套 0 层");
}

TEST(CheckOfda, MissingFontsListedWithIdAndName) {
  PartTexts parts = compliant_parts();
  // The second font lacks both ID and FontName. It is still listed, with FamilyName standing in
  // for the name and 0 for the ID, in the order of the resource file.
  parts["Doc_0/PublicRes.xml"] = public_res("<ofd:Font ID=\"3\" FontName=\"宋体\"/><ofd:Font FamilyName=\"楷体\"/>");
  const ComplianceReport report = check_ofda(package_of(parts));
  EXPECT_EQ(report.missing_fonts, (std::vector<MissingFont>{{"宋体", 3}, {"楷体", 0}}));
}

TEST(CheckOfda, UnreadableSignatureXmlGivesOneInvalidSummary) {
  PartTexts parts = compliant_parts();
  replace(parts["OFD.xml"], "</ofd:DocRoot>",
          "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
  parts["Doc_0/Signs/Signatures.xml"] =
      "<ofd:Signatures" + kNs + "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>";
  // The part exists but cannot be parsed, which differs from the table row where it is absent:
  // that one reports 找不到 and the path, this one 验签不可用 and a reason.
  parts["Doc_0/Signs/Sign_0/Signature.xml"] = "<ofd:Signature";  // not well-formed
  const ComplianceReport report = check_ofda(package_of(parts));
  ASSERT_EQ(report.signatures.size(), 1u);
  EXPECT_FALSE(report.signatures[0].valid());
  // The message is optional, so it has to be asserted before the lines below dereference it.
  ASSERT_TRUE(report.signatures[0].message.has_value());
  EXPECT_TRUE(report.signatures[0].message->starts_with("验签不可用: ")) << *report.signatures[0].message;
  // The expected text is put together from the reported message, of which only the prefix is fixed
  // above. The wording of the reason may therefore change without breaking this test, as long as
  // the rule's detail repeats it exactly.
  EXPECT_EQ(find_item(report, "signature-valid")->detail,
            "签名 0/1 有效（存在无效签名——文件已被修改或验签失败）；第 1 个签名：" + *report.signatures[0].message);
}

// EVP_EncodeBlock writes 4 characters for every 3 bytes begun, then a NUL, which is what the extra
// 1 is for. It returns the length without that NUL, and the resize cuts it off. For a 32-byte
// digest: (32 + 2) / 3 = 11 groups, 45 bytes of room, 44 characters kept. Empty input gives an
// empty string.
std::string base64_of(const sign::Bytes& b) {
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()))));
  return out;
}

// Rule "signature-valid" with signatures made here: its verdict names a
// failure that is no finding against the file, and its detail carries each
// signature's findings, a valid one's certificate notes included.
TEST(CheckOfda, SignatureRuleNamesWhatItFound) {
  // One key serves throughout: it is passed for both keys of the certificate and signs the seal,
  // so the seal matches the certificate it carries.
  const sign::kit::TestKey key = sign::kit::TestKey::sm2();
  sign::kit::CertSpec expired;
  expired.subject = {{"CN", "张三"}};
  // The value is 2024-01-02 00:00:00 UTC, and the signature is dated 03:04:05 on the same day, a
  // little over three hours too late. The start date 2024-01-01 in the expected detail comes from
  // the spec's default.
  expired.not_after = 1704153600;  // 2024-01-02, before the signing time below
  // Shared by both bare rows: the note stands in either case, and a changed file adds its own
  // finding after a comma. It is that second finding that turns the verdict to 文件已被修改.
  const std::string bare_note = "纯数字签名无法验证：签名不带证书，只能用信任的公钥验证，而本工具未配置信任公钥";
  enum class Value { Bare, SesExpired, SesSound };
  struct Case {
    const char* what;
    Value value;
    bool document_changed;
    // Independent of whether the detail carries findings: the expired certificate is noted, yet
    // the signature counts as valid and the rule passes.
    bool passed;
    std::string detail;
  } cases[] = {
      {"bare value, files intact", Value::Bare, false, false,
       "签名 0/1 有效（纯数字签名无法验证——未配置信任公钥，不代表文件已被修改）；第 1 个签名：" + bare_note},
      {"bare value, a protected file changed", Value::Bare, true, false,
       "签名 0/1 有效（存在无效签名——文件已被修改或验签失败）；第 1 个签名：" + bare_note +
           ", 被保护文件摘要不匹配（文档在签名后被修改）"},
      {"seal under a certificate expired at the signing time", Value::SesExpired, false, true,
       "签名 1/1 有效（全部通过）；第 1 个签名：证书链：证书已过期/未生效（张三 的证书不在有效期内（2024-01-01 ~ "
       "2024-01-02））"},
      {"sound seal: the verdict alone", Value::SesSound, false, true, "签名 1/1 有效（全部通过）"},
  };
  for (const Case& c : cases) {
    PartTexts parts = compliant_parts();
    replace(parts["OFD.xml"], "</ofd:DocRoot>",
            "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
    parts["Doc_0/Signs/Signatures.xml"] =
        "<ofd:Signatures" + kNs + "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>";
    // A reference into the parts, last read while xml is built below. The digest therefore covers
    // the document as it was before the change at the end of the loop.
    const std::string& document = parts["Doc_0/Document.xml"];
    const std::string xml = "<ofd:Signature" + kNs +
                            "><ofd:SignedInfo><ofd:SignatureDateTime>20240102030405Z</ofd:SignatureDateTime>"
                            "<ofd:References><ofd:Reference FileRef=\"/Doc_0/Document.xml\"><ofd:CheckValue>" +
                            base64_of(sign::kit::sm3_of(sign::kit::bytes_of(document))) +
                            "</ofd:CheckValue></ofd:Reference></ofd:References></ofd:SignedInfo></ofd:Signature>";
    parts["Doc_0/Signs/Sign_0/Signature.xml"] = xml;
    // 64 bytes are the size of an SM2 r and s at 32 bytes each. This value stays only in the bare
    // rows; the seal rows overwrite it.
    sign::Bytes value(64, 0x11);  // r || s that no key was given for
    if (c.value != Value::Bare) {
      sign::kit::SesSpec spec;
      // The two seal rows differ in this certificate alone, so the note about its validity dates
      // can only come from there.
      spec.signer_cert = c.value == Value::SesExpired ? sign::kit::make_cert(expired, key, key)
                                                      : sign::kit::self_signed(key, {{"CN", "张三"}});
      // The seal covers the exact bytes of Signature.xml. The text must be final by now: any later
      // change to it, even in white space, would make the hash disagree.
      spec.data_hash = sign::kit::sm3_of(sign::kit::bytes_of(xml));
      value = sign::kit::make_ses(spec, key);
    }
    // Built from iterators so that NUL bytes in the value are kept. The XML gives no location for
    // the value; it lies beside Signature.xml under this name.
    parts["Doc_0/Signs/Sign_0/SignedValue.dat"] = std::string(value.begin(), value.end());
    // One added blank leaves the XML well-formed with the same content, yet alters its digest. It
    // has to come after the digest was taken, or the changed text would be the signed one.
    if (c.document_changed) replace(parts["Doc_0/Document.xml"], "<ofd:MaxUnitID>", " <ofd:MaxUnitID>");
    const ComplianceReport report = check_ofda(package_of(parts));
    const CheckItem* rule = find_item(report, "signature-valid");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->passed, c.passed) << c.what;
    EXPECT_EQ(rule->detail, c.detail) << c.what;
  }
}

TEST(SniffImageFormat, MagicNumbersThenExtension) {
  using namespace std::string_literals;
  struct Case {
    // The s suffix keeps embedded NULs: "MM\0*"s has four bytes, where a plain C string would end
    // after two. The avif literal is split before "ftyp" because a hex escape takes in every hex
    // digit that follows, and the f would become part of \x34.
    std::string data;
    const char* path;
    // Empty when neither the bytes nor the name settle the format. Most paths are a bare "x",
    // without an extension, so that only the bytes can give the answer; the "junk" rows do the
    // reverse.
    std::optional<std::string> format;
  } cases[] = {
      {"\x89PNG\r\n\x1a\nrest"s, "a.gif", "png"},  // magic wins over the name
      {"\xff\xd8\xff\xe0"s, "x", "jpg"},
      {"GIF89a"s, "x", "gif"},
      {"GIF87a"s, "x", "gif"},
      {"RIFF\x12\x34\x56\x78WEBPVP8"s, "x", "webp"},  // size bytes masked out
      {"RIFF\x12\x34\x56\x78WEBQ"s, "x", std::nullopt},
      {"MM\0*"s, "x", "tiff"},
      {"II*\0"s, "x", "tiff"},
      {"DDS "s, "x", "dds"},
      {"BM"s, "x", "bmp"},
      {"\0\0\1\0"s, "x", "ico"},
      {"#?RADIANCE\n"s, "x", "hdr"},
      {"\0\0\x12\x34" "ftypavif"s, "x", "avif"},  // bytes 2 and 3 masked out
      {"\0\1\0\0ftypavif"s, "x", std::nullopt},   // byte 1 is not
      {"v/1\1"s, "x", "exr"},
      {"qoif"s, "x", "qoi"},
      {"P4\n"s, "x", "pbm"},
      {"P7"s, "x", "pbm"},
      {"farbfeld"s, "x", "ff"},
      {"GIF8"s, "x", std::nullopt},           // shorter than the pattern
      {"junk"s, "Doc_0/Res/a.JB2", "jb2"},    // extension, lower-cased
      {"junk"s, "a.b/c.JP2", "jp2"},          // the last dot
      {"junk"s, "a.x", std::nullopt},         // extension of one character
      {"junk"s, "noext", std::nullopt},
      {""s, "", std::nullopt},
  };
  for (const Case& c : cases) {
    // Converting to unsigned bytes matters where char is signed: \x89 is then a negative char and
    // becomes 0x89 again here.
    const std::vector<std::uint8_t> bytes(c.data.begin(), c.data.end());
    EXPECT_EQ(sniff_image_format(bytes, c.path), c.format) << c.path << " " << c.data;
  }
}

// The rows pin down a match on bytes, not on parsed XML: "<", an optional non-empty prefix with
// its colon, the name, then a delimiter. In "<ofd:x>:Extensions>" the text between the nearest "<"
// and the last colon is "ofd:x>", which is no valid prefix because of the ">".
TEST(HasExtensionsElement, RawByteSearch) {
  struct Case {
    const char* text;
    bool found;
  } cases[] = {
      {"<ofd:Extensions>", true},
      {"<Extensions/>", true},
      {"<Extensions\t", true},
      {"<!-- <Extensions> -->", true},        // comments count
      {"<a-b.c_1:Extensions ", true},
      {"<ExtensionsList>", false},
      {"< ofd:Extensions>", false},            // a blank in the prefix
      {"<:Extensions>", false},                // an empty prefix
      {"<Extensions", false},                  // no delimiter inside the data
      {"<ofd:Extensions", false},
      {"ofd:Extensions>", false},              // no "<" at all
      {"<ofd:x>:Extensions>", false},          // nearest "<" starts "ofd:x>"
  };
  for (const Case& c : cases) {
    // The view ends before the literal's NUL, so "<Extensions" really stops at the end of the name
    // and no stray byte can pass for a delimiter.
    const std::string_view text(c.text);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(has_extensions_element(bytes), c.found) << c.text;
  }
}

TEST(OutlineTargets, JudgedAgainstPagesAndParts) {
  PartMap parts;
  // Only the presence of a part matters to the verdict, so one byte of content is enough.
  put_part(parts, "Doc_0/Document.xml", std::vector<std::uint8_t>{'x'});
  put_part(parts, "Other/a.xml", std::vector<std::uint8_t>{'x'});
  const std::set<std::uint64_t> pages = {3};
  struct Case {
    // After "#" the whole rest has to be a number: "#3a" fails although it begins with a known
    // page. "#99999999999999999999" exceeds the 64-bit maximum 18446744073709551615 and counts as
    // a missing page instead of wrapping round to some other ID.
    const char* target;
    // Empty applies to a target with no text at all; a lone "#" already claims to name a page and
    // is a missing one.
    OutlineTarget verdict;
  } cases[] = {
      {"#3", OutlineTarget::Good},
      {"#+3", OutlineTarget::Good},
      {"#-3", OutlineTarget::MissingPage},
      {"#", OutlineTarget::MissingPage},
      {"#3a", OutlineTarget::MissingPage},
      {"#4", OutlineTarget::MissingPage},
      {"#99999999999999999999", OutlineTarget::MissingPage},  // overflow
      {"", OutlineTarget::Empty},
      {"Document.xml", OutlineTarget::Good},         // against Document.xml
      {"/Other/a.xml", OutlineTarget::Good},         // from the root
      {"Other/a.xml", OutlineTarget::Good},          // not beside Document.xml, but from the root
      {"gone.xml", OutlineTarget::MissingFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_outline_target(c.target, pages, "/Doc_0/Document.xml", parts), c.verdict) << c.target;
  }
  // The target that was good above fails once the document has no pages, so an empty set means
  // that no page exists, not that pages go unchecked.
  EXPECT_EQ(judge_outline_target("#3", {}, "/Doc_0/Document.xml", parts), OutlineTarget::MissingPage);
}

}  // namespace
}  // namespace ofd::archive::check_ofda_test
