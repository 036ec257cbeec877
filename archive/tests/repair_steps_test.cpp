// The repair steps over packages built here, each test one step and the
// exact actions it records.
#include <gtest/gtest.h>

#include <regex>

#include "archive/check/check_ofda.h"
#include "archive/repair/attachment_step.h"
#include "archive/repair/convert_to_ofda.h"
#include "archive/repair/document_step.h"
#include "archive/repair/font_step.h"
#include "archive/repair/image_step.h"
#include "archive/repair/repair_driver.h"
#include "archive/repair/repair_marks.h"
#include "archive/tests/ofda_fixture.h"
#include "base/random_bytes.h"
#include "core/package/sm3.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/font_fixtures.h"
#include "render/image/image_decode.h"
#include "testsupport/ofd_census.h"

namespace ofd::archive::repair_steps_test {
namespace {

using namespace testing_support;

// Keeps the order and any repeats, so a test can pin which actions a step records, and in what
// sequence, without spelling out targets and details.
std::vector<std::string> ids_of(const std::vector<RepairAction>& actions) {
  std::vector<std::string> out;
  for (const RepairAction& a : actions) out.push_back(a.id);
  return out;
}

// This action is what the steps must drop, while kGoto is the one they must keep. Tests put both
// on one object to show that removal works per action and not per object.
const std::string kUri = "<ofd:Action Event=\"CLICK\"><ofd:URI URI=\"http://x\"/></ofd:Action>";
// The destination names page 1 by its ID, so it stays valid only while the fixture has a page with
// that ID.
const std::string kGoto =
    "<ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"1\"/></ofd:Goto></ofd:Action>";
const std::string kVideo = "<ofd:VideoObject ID=\"9\" ResourceID=\"8\"/>";
// The object draws resource 5, the same ID the image fixtures use. Callers choose the actions, and
// the strings are joined in the order given.
std::string image_with_actions(std::string actions) {
  return "<ofd:ImageObject ID=\"7\" Boundary=\"10 30 20 20\" ResourceID=\"5\"><ofd:Actions>" + actions +
         "</ofd:Actions></ofd:ImageObject>";
}

// Fails rules 1, 4, 5, 9, 10, 13 and the outline part of 11.
PartTexts document_defects() {
  PartTexts parts = compliant_parts();
  // DocType differs from the wanted value only in case, so this also proves that the comparison is
  // case sensitive.
  parts["OFD.xml"] = ofd_xml("ofd-a", "<ofd:DocInfo><ofd:DocID>ABC</ofd:DocID></ofd:DocInfo>");
  // The parent item points at #9, which is not there, while its two children have usable targets.
  // That makes one bad target in the count, and the children must outlive the parent.
  parts["Doc_0/Document.xml"] = document_xml(
      "<ofd:Outlines><ofd:OutlineElem Title=\"p\" Dest=\"#9\"><ofd:OutlineElem Title=\"a\" Dest=\"#1\"/>"
      "<ofd:OutlineElem Title=\"b\" Dest=\"#+1\"/></ofd:OutlineElem></ofd:Outlines>"
      "<ofd:Permissions><ofd:Print Printable=\"true\"/></ofd:Permissions>"
      "<ofd:VPreferences><ofd:PageMode>None</ofd:PageMode></ofd:VPreferences>"
      "<ofd:Extensions><ofd:Extension AppName=\"x\"/></ofd:Extensions>");
  // The video sits inside a PageBlock, so removing it needs a walk into nested blocks. The image
  // carries one Goto and two URI actions, which gives the count of 2 for removed scripts.
  parts["Doc_0/Pages/Page_0/Content.xml"] =
      page_xml(kTextObject + "<ofd:PageBlock ID=\"10\">" + kVideo + "</ofd:PageBlock>" + image_with_actions(kGoto + kUri + kUri));
  return parts;
}

TEST(RepairDocumentInfo, FixesTheDocumentLevelRules) {
  OfdPackage pkg = package_of(document_defects());
  std::vector<RepairAction> actions;
  repair_document_info(pkg, &actions);
  // The comparison covers order as well as content: package level first, then the Document.xml
  // entries, then outlines, then page objects. Moving a step inside the repair changes this list
  // even when the resulting package is the same.
  const std::vector<RepairAction> expected = {
      {"doctype-set", "OFD.xml", "DocType \"ofd-a\" → \"OFD-A\""},
      {"extension-removed", "Document.xml", "已去除 Extensions 扩展信息（GB/T 42133 6.12；未固化为页面内容的部分不保留）"},
      {"permissions-removed", "Document.xml", "已移除 Permissions"},
      {"vpreferences-removed", "Document.xml", "已移除 VPreferences"},
      {"outline-target-removed", "Outlines", "已移除无效大纲跳转目标 1 处（指向不存在的页/文件）"},
      {"video-removed", "Pages", "已移除视频/音频对象 1 个"},
      {"script-removed", "Pages", "已移除非 Goto 动作（脚本）2 处"},
  };
  EXPECT_EQ(actions, expected);
  // The children of the dropped outline item move up one level.
  ASSERT_TRUE(pkg.documents[0].root.outlines.has_value());
  // The root level held one item before the repair. Its two children take its place, so the list
  // grows from one to two.
  ASSERT_EQ(pkg.documents[0].root.outlines->size(), 2u);
  EXPECT_EQ((*pkg.documents[0].root.outlines)[0].title, "a");

  // The check runs on the package after it has been through reread, so a change made only in
  // memory and lost on the way would show up here.
  const ComplianceReport after = check_ofda(reread(pkg));
  for (const char* rule : {"doc-type-ofd-a", "no-permissions", "no-vpreferences", "no-video",
                           "no-non-goto-actions", "refs-integrity", "extensions-absent"}) {
    EXPECT_TRUE(find_item(after, rule)->passed) << rule << ": " << find_item(after, rule)->detail;
  }
  // The loop above names the rules this step is meant to fix. This line covers the rest, so the
  // step may not break a rule that held before.
  EXPECT_TRUE(report_is_compliant(after));
}

// The action list is optional. Passing nullptr must switch off the recording and nothing else, so
// both packages start from the same parts and are compared as whole document models.
TEST(RepairDocumentInfo, WithoutActionListChangesTheSame) {
  OfdPackage recorded = package_of(document_defects());
  OfdPackage silent = package_of(document_defects());
  std::vector<RepairAction> actions;
  repair_document_info(recorded, &actions);
  repair_document_info(silent, nullptr);
  EXPECT_EQ(recorded.doc_type, silent.doc_type);
  EXPECT_EQ(recorded.documents, silent.documents);
}

TEST(RepairDocumentInfo, AnnotationFileKeepsItsOwnTree) {
  PartTexts parts = compliant_parts();
  // Two relative paths are chained here: Document.xml names the list under Annots, and the list
  // names Page_0/Annot.xml relative to its own folder, which gives Doc_0/Annots/Page_0/Annot.xml.
  parts["Doc_0/Document.xml"] = document_xml("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  parts["Doc_0/Annots/Annotations.xml"] = "<ofd:Annotations" + kNs +
      "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>";
  // The text stops inside the open Appearance element, so each use must add its content and then
  // close Appearance, Annot and PageAnnot.
  const std::string annot = "<ofd:PageAnnot" + kNs +
      "><ofd:Annot ID=\"11\" Type=\"Link\" Creator=\"me\"><ofd:Remark>r</ofd:Remark><ofd:Parameters>"
      "<ofd:Parameter Name=\"k\">v</ofd:Parameter></ofd:Parameters><ofd:Appearance Boundary=\"0 0 10 10\">";
  parts["Doc_0/Annots/Page_0/Annot.xml"] = annot + image_with_actions(kGoto + kUri) + kVideo +
                                           "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  parts["Doc_0/Annots/Page_1/Clean.xml"] = annot + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  repair_document_info(pkg, &actions);
  // One entry of each kind: the Goto beside the URI action adds nothing, and the annotation file
  // is covered by the same two action IDs as the pages.
  EXPECT_EQ(ids_of(actions), (std::vector<std::string>{"video-removed", "script-removed"}));

  const OfdPackage back = reread(pkg);  // writing keeps the rewrite
  // The assertions read the raw part text and not the model, because attributes, remarks and
  // parameters of the annotation must survive in the file itself.
  const std::string text = part_text(back, "Doc_0/Annots/Page_0/Annot.xml");
  for (const char* kept : {"Type=\"Link\"", "Creator=\"me\"", "<ofd:Remark>r</ofd:Remark>", "Name=\"k\"",
                           "Boundary=\"0 0 10 10\"", "<ofd:Goto>"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
  // The fragment with the URI action is the only source of this word in the input, so the search
  // proves that both the action and its element are gone.
  EXPECT_EQ(text.find("URI"), std::string::npos) << text;
  EXPECT_EQ(text.find("VideoObject"), std::string::npos) << text;
}

// The template has nothing to strip. The step must then leave the part as it is, since writing it
// back could change its bytes without changing its meaning.
TEST(RepairDocumentInfo, UnchangedFilesAreNotRewritten) {
  PartTexts parts = compliant_parts();
  parts["Doc_0/Document.xml"] = document_xml("<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/t.xml\"/></ofd:Templates>");
  parts["Doc_0/Tpls/t.xml"] = "<?xml version=\"1.0\"?>" + page_xml(kImageObject);
  OfdPackage pkg = package_of(parts);
  repair_document_info(pkg, nullptr);
  // Compares the whole text, XML declaration included, so even a rewrite with equal content but
  // other formatting fails.
  EXPECT_EQ(part_text(pkg, "Doc_0/Tpls/t.xml"), parts["Doc_0/Tpls/t.xml"]);
}

TEST(RepairDocumentInfo, TemplatePageFileStrippedEachTimeItIsNamed) {
  PartTexts parts = compliant_parts();
  // Templates 9 and 10 share one file, so the step meets t.xml twice, and template 11 names a file
  // that cannot be parsed.
  parts["Doc_0/Document.xml"] = document_xml(
      "<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/t.xml\"/><ofd:Template ID=\"10\" "
      "BaseLoc=\"Tpls/t.xml\"/><ofd:Template ID=\"11\" BaseLoc=\"Tpls/bad.xml\"/></ofd:Templates>");
  parts["Doc_0/Tpls/t.xml"] = page_xml(image_with_actions(kUri) + kVideo);
  parts["Doc_0/Tpls/bad.xml"] = "<ofd:Page";  // not well-formed: left alone, counted nowhere
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  repair_document_info(pkg, &actions);
  // The second visit of the same file finds nothing more to remove.
  EXPECT_EQ(actions, (std::vector<RepairAction>{{"video-removed", "Pages", "已移除视频/音频对象 1 个"},
                                                {"script-removed", "Pages", "已移除非 Goto 动作（脚本）1 处"}}));
  // The broken file also stays byte for byte, and it does not stop the repair of the others.
  EXPECT_EQ(part_text(pkg, "Doc_0/Tpls/bad.xml"), "<ofd:Page");
  const ComplianceReport after = check_ofda(reread(pkg));
  EXPECT_TRUE(find_item(after, "no-video")->passed);
  EXPECT_TRUE(find_item(after, "no-non-goto-actions")->passed);
}

// A template page file the repair writes back keeps a gray value in one
// component where the document's default colour space is Gray, and in
// three elsewhere, as the package writer does.
TEST(RepairOfda, RewrittenTemplateFileWritesGrayInTheDefaultSpace) {
  // Returns no program for every font, so the repair has no outside font to embed and the outcome
  // does not depend on the fonts of the machine.
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  for (const bool gray : {true, false}) {
    PartTexts parts = compliant_parts();
    std::string document = document_xml("<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/t.xml\"/></ofd:Templates>");
    // The insertion needs the closing CommonData tag in the fixture: if find returned npos, insert
    // would throw std::out_of_range. Colour space 11 is declared in both rounds, so DefaultCS is
    // the only difference between them.
    if (gray) document.insert(document.find("</ofd:CommonData>"), "<ofd:DefaultCS>11</ofd:DefaultCS>");
    parts["Doc_0/Document.xml"] = document;
    parts["Doc_0/PublicRes.xml"] = "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:ColorSpaces><ofd:ColorSpace ID=\"11\" "
                                   "Type=\"GRAY\"/></ofd:ColorSpaces><ofd:Fonts>" + kFont3 + "</ofd:Fonts></ofd:Res>";
    // The video is there to force the file to be written back. Without something to strip, the
    // file would keep its text and the test would not reach the colour writer.
    parts["Doc_0/Tpls/t.xml"] = page_xml(
        "<ofd:PathObject ID=\"12\" Boundary=\"0 0 10 10\"><ofd:FillColor Value=\"128\"/>"
        "<ofd:AbbreviatedData>M 0 0 L 5 5</ofd:AbbreviatedData></ofd:PathObject>" + kVideo);
    auto outcome = repair_ofda(package_of(parts), none, RepairOptions{});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    const std::string text = part_text(outcome->package, "Doc_0/Tpls/t.xml");
    EXPECT_EQ(text.find("VideoObject"), std::string::npos);  // the file was written back
    // The closing quote is part of the search text, so \"128\" cannot match the start of \"128 128
    // 128\". With gray the single component stays; otherwise 128 is repeated for three components.
    EXPECT_NE(text.find(gray ? "Value=\"128\"" : "Value=\"128 128 128\""), std::string::npos) << gray << text;
  }
}

TEST(RemoveDanglingRefs, OnlyMissingFilesAreCleared) {
  // This input sets apart a missing file, a template with no BaseLoc at all, a path that differs
  // only in case, and inline content, so each rule decides at least one entry.
  PartTexts parts = compliant_parts();
  parts["Doc_0/Document.xml"] = document_xml(
      "<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/gone.xml\"/><ofd:Template ID=\"9\"/>"
      "<ofd:Template ID=\"10\" BaseLoc=\"TPLS/T.XML\"/>"
      // Inline content is the template's own: neither its ID nor its
      // missing file removes it.
      "<ofd:Template ID=\"9\" BaseLoc=\"Tpls/gone2.xml\"><ofd:PageBlock/></ofd:Template></ofd:Templates>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  parts["Doc_0/Tpls/t.xml"] = page_xml(kImageObject);  // found ignoring case
  // Both File values are relative to the folder of this list. Only a.xml has a part there, so
  // b.xml is the one dangling reference.
  parts["Doc_0/Annots/Annotations.xml"] = "<ofd:Annotations" + kNs +
      "><ofd:Annot ID=\"1\" Type=\"Link\" File=\"a.xml\"/><ofd:Annot ID=\"2\" Type=\"Link\" File=\"b.xml\"/></ofd:Annotations>";
  parts["Doc_0/Annots/a.xml"] = "<ofd:PageAnnot" + kNs + "/>";  // beside the list, not beside Document.xml
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  remove_dangling_refs(pkg, actions);
  // The template entry without BaseLoc disappears too but adds no action of its own. The template
  // target is the resolved path from the package root, while the annotation target is the File
  // value as written.
  const std::vector<RepairAction> expected = {
      {"dangling-ref-removed", "模板 #9 /Doc_0/Tpls/gone.xml", "模板内容文件不在包内（悬空引用），模板定义已移除"},
      {"dangling-ref-removed", "注释外观 #1 b.xml", "注释外观文件不在包内（悬空引用），File 引用已清除（注释本体保留）"},
  };
  EXPECT_EQ(actions, expected);
  const OfdDocument& doc = pkg.documents[0];
  // Four templates went in. Left are ID 10, found ignoring case, and the ID 9 entry with its
  // inline block, in their original order.
  ASSERT_EQ(doc.root.templates.size(), 2u);  // both templates with ID 9 and no content went
  EXPECT_EQ(doc.root.templates[0].id, 10u);
  EXPECT_EQ(doc.root.templates[1].blocks.size(), 1u);
  ASSERT_EQ(doc.annotations->size(), 2u);  // the annotation itself stays
  EXPECT_EQ((*doc.annotations)[0].file, "a.xml");
  EXPECT_FALSE((*doc.annotations)[1].file.has_value());
}

TEST(MoveOutMedia, AudioAndVideoWithIdAndFile) {
  PartTexts parts = compliant_parts();
  // Audio 8 and 9 and the video without ID all name one file, while video 10 names none. A
  // declaration is taken out only when it has both an ID and a file name.
  parts["Doc_0/DocumentRes.xml"] = document_res(
      kImage5 + "<ofd:MultiMedia ID=\"8\" Type=\"Audio\"><ofd:MediaFile>s.mp3</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"9\" Type=\"Audio\"><ofd:MediaFile>s.mp3</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"10\" Type=\"Video\"/>"
      "<ofd:MultiMedia Type=\"Video\"><ofd:MediaFile>s.mp3</ofd:MediaFile></ofd:MultiMedia>");
  parts["Doc_0/Res/s.mp3"] = "sound";
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  move_out_media(pkg, actions);
  // The digest is taken over the bytes of the part, here the five letters of the sound file, and
  // is written in upper case.
  const std::string digest = hex_upper(sm3_digest(std::vector<std::uint8_t>{'s', 'o', 'u', 'n', 'd'}));
  // The file leaves the package with the first declaration, #8, which records the digest. When #9
  // is handled the part is already gone, so it gets the wording for a missing file and no digest.
  const std::vector<RepairAction> expected = {
      {"media-removed-with-digest", "#8 /Doc_0/Res/s.mp3", "音视频资源已移出，SM3 摘要 " + digest + "（原文不再保留）"},
      {"media-removed-with-digest", "#9 /Doc_0/Res/s.mp3", "音视频资源声明已移除（媒体文件本就缺失）"},
  };
  EXPECT_EQ(actions, expected);
  // The image, the video without file and the one without ID stay.
  EXPECT_EQ(pkg.documents[0].document_res->multimedias.size(), 3u);
  // The part itself must go as well as the declarations, or the package would still carry the
  // media.
  EXPECT_FALSE(has_part(pkg.parts, "Doc_0/Res/s.mp3"));
}

TEST(ConvertToOfda, RefusalsInOrder) {
  // Full messages are compared, prefix included, because a reader acts on this text. Changing the
  // wording in the converter means changing it here.
  const std::string enc = "非法的 OFD 包结构: 加密文档不支持转换：请先解密（修复会丢弃密文内容致数据丢失）";
  const std::string multi = "非法的 OFD 包结构: 多文档 OFD（2 个 DocBody）不支持转换：OFD/A 要求单文档，请先合并为单文档后重试";
  const std::string sig = "非法的 OFD 包结构: 文档含签名，去技术化重写会使验签必败。如需归档修复，请勾选「强制修复已签名件」以剥离签名（印章外观将转为页面图像保留）";
  // Begins by closing the first DocBody and ends by closing the second, so putting it in place of
  // one closing tag leaves well-formed XML with two bodies.
  const std::string two_bodies = "</ofd:DocBody><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>";
  // Repeats the DocRoot closing tag it replaces and adds the signature list location after it,
  // inside the same body.
  const std::string signed_body = "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>";
  const std::string signatures = "<ofd:Signatures" + kNs + "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>";
  struct Case {
    const char* what;
    std::function<void(PartTexts&)> mutate;
    // Holds the expected refusal, and an empty value means the conversion must succeed.
    std::optional<std::string> error;
  } cases[] = {
      {"encrypted and two documents: encryption first",
       [&](PartTexts& p) {
         // The mere presence of this part is enough for the refusal, whatever it contains. The two
         // bodies added next prove that encryption is reported before the document count.
         p["Encryption.xml"] = "x";
         // The 14 is the length of the closing tag being replaced, and the DocRoot closing tag has
         // the same length. A missing tag would make replace throw, since find would return npos.
         p["OFD.xml"].replace(p["OFD.xml"].find("</ofd:DocBody>"), 14, two_bodies);
       },
       enc},
      {"two documents, the first signed: several documents",
       [&](PartTexts& p) {
         // The package now has a signature and two bodies. The expected answer is the one about
         // several documents, so that test comes before the one for signatures.
         p["OFD.xml"].replace(p["OFD.xml"].find("</ofd:DocRoot>"), 14, signed_body);
         p["OFD.xml"].replace(p["OFD.xml"].find("</ofd:DocBody>"), 14, two_bodies);
         p["Doc_0/Signs/Signatures.xml"] = signatures;
       },
       multi},
      {"signed", [&](PartTexts& p) {
         p["OFD.xml"].replace(p["OFD.xml"].find("</ofd:DocRoot>"), 14, signed_body);
         p["Doc_0/Signs/Signatures.xml"] = signatures;
       }, sig},
      {"an empty signature list converts", [&](PartTexts& p) {
         // The package names a signature list, but the list has no entries. The refusal must
         // depend on actual signatures and not on the location being set.
         p["OFD.xml"].replace(p["OFD.xml"].find("</ofd:DocRoot>"), 14, signed_body);
         p["Doc_0/Signs/Signatures.xml"] = "<ofd:Signatures" + kNs + "/>";
       }, std::nullopt},
  };
  for (const Case& c : cases) {
    PartTexts parts = compliant_parts();
    // DocType starts as OFD, so the OFD-A expected after a successful case must come from the
    // conversion and not from the fixture.
    parts["OFD.xml"] = ofd_xml("OFD", "");
    c.mutate(parts);
    auto result = convert_to_ofda(package_of(parts));
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.what;
      EXPECT_EQ(display_ofd_error(result.error()), *c.error) << c.what;
    } else {
      ASSERT_TRUE(result.has_value()) << c.what;
      EXPECT_EQ(result->doc_type, "OFD-A");
      // A successful conversion adds no custom data: either there is no DocInfo or its list is
      // empty.
      EXPECT_TRUE(!result->bodies[0].doc_info || result->bodies[0].doc_info->custom_datas.empty());
    }
  }
}

TEST(RepairAttachments, MediaMovedOutThenDanglingRemoved) {
  PartTexts parts = compliant_parts();
  parts["Doc_0/Document.xml"] = document_xml("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>");
  // The entries mix the deciding facts: a missing file, media by format, an ordinary file from the
  // package root, a Format of MP4 on a name that says nothing, a web address and an entry with no
  // location. The last has no ID either and is reported as #0.
  parts["Doc_0/Attachs/Attachments.xml"] = "<ofd:Attachments" + kNs + ">"
      "<ofd:Attachment ID=\"1\" Name=\"gone.pdf\"><ofd:FileLoc>gone.pdf</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"2\" Name=\"clip.mp4\" Format=\"video/mp4\"><ofd:FileLoc>clip.mp4</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"3\" Name=\"a.zip\"><ofd:FileLoc>/a.zip</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"4\" Name=\"x\" Format=\"MP4\"><ofd:FileLoc>../x.bin</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment ID=\"5\" Name=\"w.mp4\"><ofd:FileLoc>http://host/w.mp4</ofd:FileLoc></ofd:Attachment>"
      "<ofd:Attachment Name=\"noloc\"/></ofd:Attachments>";
  parts["Doc_0/Attachs/clip.mp4"] = "video";
  parts["a.zip"] = "zip";          // found from the package root
  parts["Doc_0/x.bin"] = "audio";  // found against Document.xml
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  repair_attachments(pkg, actions, warnings);

  const std::string video = hex_upper(sm3_digest(std::vector<std::uint8_t>{'v', 'i', 'd', 'e', 'o'}));
  const std::string audio = hex_upper(sm3_digest(std::vector<std::uint8_t>{'a', 'u', 'd', 'i', 'o'}));
  // Media are handled in one pass over the list and dangling entries in a second. Hence clip.mp4
  // and x come before gone.pdf, although gone.pdf is declared first.
  const std::vector<RepairAction> expected = {
      {"attachment-removed", "clip.mp4", "音视频附件「clip.mp4」移出（GB/T 42133 6.15.2），SM3 摘要 " + video},
      {"attachment-removed", "x", "音视频附件「x」移出（GB/T 42133 6.15.2），SM3 摘要 " + audio},
      {"attachment-removed", "#1 gone.pdf", "附件文件不在包内（悬空引用），声明已移除"},
      {"attachment-removed", "#0 noloc", "附件文件不在包内（悬空引用），声明已移除"},
  };
  EXPECT_EQ(actions, expected);
  // SM3 gives 32 bytes, so its hexadecimal text has 64 digits.
  EXPECT_EQ(video.size(), 64u);
  // There is one warning for each action, in the same order, so index 0 is the first media file
  // and index 2 the first dangling entry.
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0], "音视频附件「clip.mp4」已移出归档包（SM3 摘要 " + video + "），如需原文请在归档系统登记");
  EXPECT_EQ(warnings[2], "附件「gone.pdf」引用的文件不在包内（悬空引用），声明已移除");
  EXPECT_FALSE(has_part(pkg.parts, "Doc_0/Attachs/clip.mp4"));
  EXPECT_FALSE(has_part(pkg.parts, "Doc_0/x.bin"));
  ASSERT_TRUE(pkg.documents[0].attachments.has_value());
  std::vector<std::string> staying;
  for (const Attachment& a : *pkg.documents[0].attachments) staying.push_back(a.name);
  // The web address stays although its name ends in .mp4 and no such part exists: an outside
  // location counts neither as media to move out nor as a dangling reference.
  EXPECT_EQ(staying, (std::vector<std::string>{"a.zip", "w.mp4"}));
}

TEST(RepairAttachments, OnlyDanglingLeavesNoList) {
  PartTexts parts = compliant_parts();
  parts["Doc_0/Document.xml"] = document_xml("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>");
  parts["Doc_0/Attachs/Attachments.xml"] = "<ofd:Attachments" + kNs +
      "><ofd:Attachment ID=\"1\" Name=\"gone.pdf\"><ofd:FileLoc>gone.pdf</ofd:FileLoc></ofd:Attachment></ofd:Attachments>";
  OfdPackage pkg = package_of(parts);
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  repair_attachments(pkg, actions, warnings);
  // When the last entry goes, the list becomes absent and not merely empty, and its location in
  // the document root is cleared with it. Otherwise Document.xml would still name a list that no
  // longer exists.
  EXPECT_FALSE(pkg.documents[0].attachments.has_value());
  EXPECT_FALSE(pkg.documents[0].root.attachments_loc.has_value());
  EXPECT_TRUE(find_item(check_ofda(reread(pkg)), "refs-integrity")->passed);
}

TEST(GenerateDocId, UuidV4OnlyWhenBlank) {
  // The third group must start with 4, the version, and the fourth with 8, 9, A or B, the variant.
  // The remaining digits are free.
  const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  // Fixed input shows which bits are overwritten. Zero bytes still give 4 and 8 at the two marked
  // places, and bytes of FF give 4 and B, since only the top two bits of the variant byte are set.
  EXPECT_EQ(base::uuid_v4_text({}, base::HexCase::Upper), "00000000-0000-4000-8000-000000000000");
  std::array<std::uint8_t, 16> ff;
  ff.fill(0xFF);
  EXPECT_EQ(base::uuid_v4_text(ff, base::HexCase::Upper), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  struct Case {
    const char* what;
    std::optional<DocInfo> info;
    bool generated;
  } cases[] = {
      {"no DocInfo", std::nullopt, true},
      {"no DocID", DocInfo{.title = "t"}, true},
      {"blank DocID", DocInfo{.doc_id = "  "}, true},
      {"DocID with blanks around", DocInfo{.doc_id = " x "}, false},
  };
  for (const Case& c : cases) {
    std::vector<DocBody> bodies(1);
    bodies[0].doc_info = c.info;
    std::vector<RepairAction> actions;
    generate_doc_id(bodies, actions);
    ASSERT_TRUE(bodies[0].doc_info.has_value()) << c.what;
    const std::string id = bodies[0].doc_info->doc_id.value_or("");
    // A DocID with any visible character is kept exactly, surrounding blanks included. Blanks
    // alone count as missing.
    if (!c.generated) {
      EXPECT_EQ(id, " x ") << c.what;
      EXPECT_TRUE(actions.empty()) << c.what;
      continue;
    }
    EXPECT_TRUE(std::regex_match(id, uuid)) << c.what << ": " << id;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], (RepairAction{"metadata-docid-generated", "OFD.xml",
                                        "DocID 缺失，已生成 " + id + "（原件无标识，非篡改）"}));
  }
  // With no body there is nowhere to put an identifier, so the call must return without touching
  // an element or recording an action.
  std::vector<DocBody> none;
  std::vector<RepairAction> actions;
  generate_doc_id(none, actions);
  EXPECT_TRUE(actions.empty());
  // Two calls do not repeat an identifier.
  std::vector<DocBody> a(1), b(1);
  generate_doc_id(a, actions);
  generate_doc_id(b, actions);
  // Compares the optionals themselves, so the test also fails if neither call set an identifier,
  // because two empty optionals are equal.
  EXPECT_NE(a[0].doc_info->doc_id, b[0].doc_info->doc_id);
}

TEST(RepairMarks, TimeToolAndSummary) {
  std::vector<DocBody> bodies(1);
  // One old mark with the exact name, one unrelated entry and one whose name differs only in case.
  // Only the first may be replaced.
  bodies[0].doc_info = DocInfo{.custom_datas = {{"mendrake-Tool", "old"}, {"keep", "1"}, {"mendrake-time", "other case"}}};
  const std::vector<RepairAction> actions = {{"font-embedded", "", ""}, {"doctype-set", "", ""}, {"font-embedded", "", ""}};
  // The time is passed in instead of read from the clock, so the expected text can be fixed:
  // 1700000000 seconds is 2023-11-14 22:13:20 UTC.
  write_repair_marks_at(bodies, actions, 1, 1700000000);
  write_repair_marks_at(bodies, actions, 1, 1700000000);  // a second repair replaces the marks
  // Entries that are not marks keep their order, and the new marks follow as Time, Tool, Summary.
  // The summary groups actions by ID in alphabetical order, so doctype-set comes before
  // font-embedded although it was recorded second.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"keep", "1"},
      {"mendrake-time", "other case"},
      {"mendrake-Time", "2023-11-14T22:13:20Z (epoch 1700000000)"},
      {"mendrake-Tool", "kelvarin quorvendal v0.23.0"},
      {"mendrake-Summary", "actions=3 warnings=1 (doctype-set×1, font-embedded×2)"},
  };
  EXPECT_EQ(bodies[0].doc_info->custom_datas, expected);

  std::vector<DocBody> fresh(1);
  // Covers three edges at once: a body without DocInfo gets one, a negative time is clamped to 0,
  // and an empty action list leaves the brackets empty.
  write_repair_marks_at(fresh, {}, 0, -5);
  ASSERT_TRUE(fresh[0].doc_info.has_value());
  ASSERT_EQ(fresh[0].doc_info->custom_datas.size(), 3u);
  EXPECT_EQ(fresh[0].doc_info->custom_datas[0].second, "1970-01-01T00:00:00Z (epoch 0)");
  EXPECT_EQ(fresh[0].doc_info->custom_datas[2].second, "actions=0 warnings=0 ()");
}

// The first element named `name` in `e`'s tree, depth first.
const XmlElement* first_named(const XmlElement& e, std::string_view name) {
  // The element itself is tested before its children. The result points into the tree passed in,
  // so that tree must outlive it.
  if (e.name == name) return &e;
  for (const XmlElement& c : e.children)
    if (const XmlElement* found = first_named(c, name)) return found;
  return nullptr;
}

// Under a CMYK DefaultCS an RGB or gray value without ColorSpace would be
// read as CMYK by other readers. The page and the template file the repair
// rewrites (each for the URI action it drops) name declared RGB and Gray
// spaces instead, which the repair declares past MaxUnitID; the template's
// RGB space is declared before the steps write the file, the page's gray
// one by the package writer. Our renderer draws the same.
TEST(RepairOfda, ValuesUnderACmykDefaultNameDeclaredSpaces) {
  PartTexts parts = compliant_parts();
  std::string& document = parts["Doc_0/Document.xml"];
  // Both elements must lie inside CommonData. With space 19 as the default, any colour without a
  // ColorSpace of its own is meant as CMYK.
  document.insert(document.find("</ofd:CommonData>"),
                  "<ofd:TemplatePage ID=\"12\" BaseLoc=\"Tpls/t.xml\"/><ofd:DefaultCS>19</ofd:DefaultCS>");
  std::string& res = parts["Doc_0/PublicRes.xml"];
  res.insert(res.find("<ofd:Fonts>"), "<ofd:ColorSpaces><ofd:ColorSpace ID=\"19\" Type=\"CMYK\"/></ofd:ColorSpaces>");
  const std::string uri = "<ofd:Actions>" + kUri + "</ofd:Actions>";
  // The fill has three components and the stroke one, so the page needs both an RGB and a Gray
  // space, while the template below needs only RGB.
  parts["Doc_0/Pages/Page_0/Content.xml"] =
      "<ofd:Page" + kNs + "><ofd:Template TemplateID=\"12\"/><ofd:Content><ofd:Layer ID=\"2\">" + kTextObject +
      "<ofd:PathObject ID=\"8\" Boundary=\"10 60 40 20\" Fill=\"true\" LineWidth=\"2\">" + uri +
      "<ofd:StrokeColor Value=\"128\"/><ofd:FillColor Value=\"200 10 10\"/>"
      "<ofd:AbbreviatedData>M 1 1 L 39 1 L 39 19 L 1 19 C</ofd:AbbreviatedData></ofd:PathObject>"
      "</ofd:Layer></ofd:Content></ofd:Page>";
  parts["Doc_0/Tpls/t.xml"] =
      "<ofd:Page" + kNs + "><ofd:Content><ofd:Layer ID=\"13\"><ofd:PathObject ID=\"14\" Boundary=\"60 60 40 20\" "
      "Fill=\"true\" Stroke=\"false\">" + uri + "<ofd:FillColor Value=\"10 200 10\"/>"
      "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>"
      "</ofd:Layer></ofd:Content></ofd:Page>";
  // This package stays untouched for the picture and for the later comparison of parts. The repair
  // gets a second package built from the same parts.
  const OfdPackage input = package_of(parts);
  const render::Pixmap before = first_page_picture(input);

  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  auto outcome = repair_ofda(package_of(parts), none, RepairOptions{});
  ASSERT_TRUE(outcome.has_value()) << display_ofd_error(outcome.error());
  EXPECT_TRUE(find_item(outcome->after, "refs-integrity")->passed) << find_item(outcome->after, "refs-integrity")->detail;
  const OfdPackage out = reread(outcome->package);

  // The spaces declared, by Type.
  std::map<std::string, std::string> declared;
  // Both resource sets are searched because the test does not care which one receives the new
  // spaces. A later space of the same Type replaces an earlier one in the map.
  for (const std::optional<ResourceSet>* set : {&out.documents[0].public_res, &out.documents[0].document_res})
    if (*set)
      for (const ColorSpaceResource& r : (*set)->color_spaces)
        declared[r.space_type.value_or("")] = std::to_string(r.id.value_or(0));
  ASSERT_TRUE(declared.contains("RGB") && declared.contains("Gray")) << declared.size();
  // New IDs are taken above the old maximum, so MaxUnitID must be raised to cover them, or an ID
  // in use would lie beyond the declared limit.
  EXPECT_GE(*out.documents[0].root.common_data->max_unit_id, std::stoull(declared["Gray"]));
  auto page = parse_xml_dom(part_text(out, "Doc_0/Pages/Page_0/Content.xml"));
  auto tpl = parse_xml_dom(part_text(out, "Doc_0/Tpls/t.xml"));
  ASSERT_TRUE(page && tpl);
  const XmlElement* fill = first_named(*page, "FillColor");
  const XmlElement* stroke = first_named(*page, "StrokeColor");
  const XmlElement* tpl_fill = first_named(*tpl, "FillColor");
  ASSERT_TRUE(fill && stroke && tpl_fill);
  EXPECT_EQ(attr_text(*fill, "ColorSpace"), declared["RGB"]);
  // The value keeps its single component, as it now names a Gray space. Expanding it to three
  // would not fit that space.
  EXPECT_EQ(attr_text(*stroke, "Value"), "128");
  EXPECT_EQ(attr_text(*stroke, "ColorSpace"), declared["Gray"]);
  EXPECT_EQ(attr_text(*tpl_fill, "ColorSpace"), declared["RGB"]);
  // The URI action was the only one on the object, so the emptied Actions element must go as well.
  EXPECT_EQ(first_named(*page, "Actions"), nullptr);
  const auto census = testsupport::census::census_package(out.parts, &input.parts);
  EXPECT_TRUE(testsupport::census::failing_forms(census).empty()) << census.outside_text();

  const render::Pixmap after = first_page_picture(out);
  EXPECT_EQ(after.width, before.width);
  // The pixels must match exactly, with no tolerance, so naming the spaces may not shift any
  // colour. The width is compared separately because a buffer of equal bytes does not fix the
  // shape of the picture.
  EXPECT_TRUE(after.rgba == before.rgba);
}

}  // namespace
}  // namespace ofd::archive::repair_steps_test
