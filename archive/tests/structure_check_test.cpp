// Structural faults, one per generated package: what the OFD/A check
// reports under refs-integrity, and what the repair mends or refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ofda.h"
#include "archive/tests/ofda_fixture.h"

namespace ofd::archive::structure_check_test {
namespace {

using namespace testing_support;

// Builds OFD packages as maps of part name to XML text, breaks them in known ways, and feeds them
// to check_ofda and repair_ofda. One table drives the first two tests: a row gives the edit, the
// message the check must report, and the action or refusal the repair must give. with_companions
// adds the other parts a row needs, with_defects applies the edits in order to the compliant
// parts, and package_of turns the result into a package. The wording of a row's description
// selects its companions, so it is input as well as a label.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Only the first occurrence is replaced, so a search text that occurs several times changes its
  // earliest match and leaves the others alone.
  const std::size_t at = text.find(from);
  // The failure is non-fatal and prints the search text. If the shared fixture changes and the
  // text is gone, the test reports it instead of quietly running on an unbroken package.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The compliant package with one part's text changed, or a part added
// (an empty `from`), or removed (`to` is "<remove>").
struct Defect {
  // Printed when an expectation fails, and matched by prefix, suffix or substring in
  // with_companions. Rewording it can drop or add companion parts, so change both places together.
  const char* what;
  std::string part;
  std::string from, to;
  // Null leaves the row out of the check test; such a row must then have an action in `repaired`,
  // because a refusal without `refusal` text is compared with this string.
  const char* line;      // what refs-integrity reports (contained in its detail)
  const char* repaired;  // the action that mends it, or nullptr: the repair refuses
  const char* refusal = nullptr;  // what the refusal names, when not `line`
  // A part of the repaired package and what it holds: the references the
  // mend rewrote.
  std::string written_part = {};
  // Matched as a substring, so it can be one attribute or a whole file. Fresh IDs start past the
  // larger of MaxUnitID and the highest ID in use: with MaxUnitID 20 and highest ID 7, the first
  // one is 21, which is why the rows expect 21.
  std::string written_text = {};
};

// Edits run in list order, and a later one sees the text an earlier one left. An edit with an
// empty `from` overwrites the whole part, so it would discard earlier changes to the same part.
PartTexts with_defects(const std::vector<Defect>& defects) {
  PartTexts parts = compliant_parts();
  for (const Defect& d : defects) {
    // Tested before the empty `from`, since rows that remove a part leave `from` empty too; in the
    // other order the part would stay, holding the literal marker text.
    if (d.to == "<remove>") {
      parts.erase(d.part);
    } else if (d.from.empty()) {
      parts[d.part] = d.to;
    } else {
      // The part must already exist. For a name that is absent the search runs on empty text, and
      // the expectation in replaced fails.
      parts[d.part] = replaced(parts[d.part], d.from, d.to);
    }
  }
  return parts;
}

// `n` PageBlock elements, each inside the one before.
std::string nested_blocks(int n) {
  std::string open, close;
  for (int i = 0; i < n; ++i) {
    open += "<ofd:PageBlock>";
    close += "</ofd:PageBlock>";
  }
  return open + close;
}

// Part names carry no leading slash here, while the expected messages print the same parts with
// one, as in /Doc_0/Document.xml.
const std::string kDoc = "Doc_0/Document.xml";
const std::string kPage = "Doc_0/Pages/Page_0/Content.xml";
// The location is relative to the folder of the list itself: placed at Doc_0/Tags/CustomTags.xml,
// it leads to Doc_0/Tags/t.xml, the part the rows break or inspect.
const std::string kCustomTags =
    "<ofd:CustomTags" + kNs + "><ofd:CustomTag NameSpace=\"x\"><ofd:FileLoc>t.xml</ofd:FileLoc>"
    "</ofd:CustomTag></ofd:CustomTags>";

// A custom tag file of a namespace of its own naming object `object` of
// page `page` (and `object2` of `page2` when given).
std::string custom_tag_file(std::string_view page, std::string_view object, std::string_view page2 = "",
                            std::string_view object2 = "") {
  std::string refs = "<x:No><ofd:ObjectRef PageRef=\"" + std::string(page) + "\">" + std::string(object) +
                     "</ofd:ObjectRef></x:No>";
  // The second reference has spaces around its object number, unlike the first, and the expected
  // text keeps them, so a mend must leave the padding in place.
  if (!page2.empty())
    refs += "<x:Name><ofd:ObjectRef PageRef=\"" + std::string(page2) + "\"> " + std::string(object2) +
            " </ofd:ObjectRef></x:Name>";
  // The commented-out reference to page 1 is a decoy. When page 1 becomes 21, the expected text
  // still has 1 inside the comment, so a plain text substitution over the file would fail.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:Invoice xmlns:x=\"urn:x\"" + kNs + ">" + refs +
         "<!-- <ofd:ObjectRef PageRef=\"1\">7</ofd:ObjectRef> --></x:Invoice>";
}

const std::string kAnnotFile = "Doc_0/Annots/Page_0/Annot.xml";
// ID 6 is taken on purpose: the compliant page already has an object 6. The row for a missing ID
// reuses this text with the attribute cut out.
const std::string kPathObject6 =
    "<ofd:PathObject ID=\"6\" Boundary=\"0 0 5 5\"><ofd:AbbreviatedData>M 0 0 L 5 5</ofd:AbbreviatedData>"
    "</ofd:PathObject>";
// Draws resource 5, the image whose file Doc_0/Res/img5.png the rows remove. Its own ID 12 lies
// above the highest ID of the compliant package, 7, and below MaxUnitID 20, so it adds no ID fault
// of its own.
const std::string kAnnotImage = "<ofd:ImageObject ID=\"12\" Boundary=\"0 0 9 9\" ResourceID=\"5\"/>";

// A page annotation file whose one appearance holds `objects`.
std::string annot_file(std::string_view objects) {
  return "<ofd:PageAnnot" + kNs + "><ofd:Annot ID=\"30\" Type=\"Stamp\" Creator=\"me\" LastModDate=\"2024-01-01\">"
         "<ofd:Appearance Boundary=\"0 0 50 50\">" + std::string(objects) +
         "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
}

// Rows without an action expect the repair to refuse. The first row must stay first, because the
// last test picks it by position and compares its full message.
const std::vector<Defect>& defects() {
  // Built once, on the first call from a test, when the string constants above that the rows use
  // have been initialized. Later calls share the same list by reference.
  static const std::vector<Defect> list = {
      {"a page file that does not read", kPage, "<ofd:Layer ID=\"2\">", "<ofd:Layer/ ID=\"2\">",
       "第 1 页（#1）的页面文件无法读取: XML 错误: syntax error: invalid character `/` in tag name `ofd:Layer/`",
       nullptr, "修复无法保留其内容，已拒绝修复"},
      {"a page file nested past the XML limit", kPage, "<ofd:Layer ID=\"2\">",
       "<ofd:Layer ID=\"2\">" + nested_blocks(130),
       "第 1 页（#1）的页面文件无法读取: XML 错误: XML 嵌套超过 128 层", nullptr, "修复无法保留其内容，已拒绝修复"},
      {"a page location in another letter case", kDoc, "Pages/Page_0/Content.xml", "Pages/PAGE_0/Content.xml",
       "位置仅在大小写上与包内部件相符: /Doc_0/Pages/PAGE_0/Content.xml", "location-case-fixed"},
      {"a named annotation list that is missing", kDoc, "</ofd:Document>",
       "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>",
       "部件不在包内: /Doc_0/Annots/Annotations.xml", "dangling-ref-removed"},
      // Its location goes, but the image drawn from it was never there.
      {"a named resource file that is missing", "Doc_0/DocumentRes.xml", "", "<remove>",
       "部件不在包内: /Doc_0/DocumentRes.xml", nullptr, "引用的资源不存在: #7 的 ResourceID 5"},
      {"a custom-tag part that is not well-formed", kDoc, "</ofd:Document>",
       "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>", "部件不是合规的 XML: /Doc_0/Tags/t.xml",
       nullptr},
      {"two objects with one ID", kPage, "ImageObject ID=\"7\"", "ImageObject ID=\"6\"", "ID 重复 1 个: 6",
       "duplicate-ids-renumbered"},
      {"an object with ID 0", kPage, "ImageObject ID=\"7\"", "ImageObject ID=\"0\"", "ID 为 0 的对象 1 个",
       "duplicate-ids-renumbered"},
      // The image names the resource, nothing names the page: the page
      // takes a fresh ID.
      {"a resource and a page with one ID, only the resource named", "Doc_0/DocumentRes.xml", "MultiMedia ID=\"5\"",
       "MultiMedia ID=\"1\"", "ID 重复 1 个: 1", "duplicate-ids-renumbered"},
      // An outline names the page too: the page takes a fresh ID (past
      // MaxUnitID 20) and the outline follows it.
      {"a resource and a page with one ID, both named", "Doc_0/DocumentRes.xml", "MultiMedia ID=\"5\"",
       "MultiMedia ID=\"1\"", "ID 重复 1 个: 1", "duplicate-ids-renumbered", nullptr, kDoc, "PageID=\"21\""},
      // So do the annotation list and a custom tag, whose own namespaces
      // stay as they were.
      {"a resource and a page with one ID, both named by annotations and a custom tag", "Doc_0/DocumentRes.xml",
       "MultiMedia ID=\"5\"", "MultiMedia ID=\"1\"", "ID 重复 1 个: 1", "duplicate-ids-renumbered", nullptr,
       "Doc_0/Tags/t.xml", custom_tag_file("21", "7")},
      // A page and a template of one ID, both named: the page keeps it, the
      // template's references follow it to its new ID.
      {"a page and a template with one ID that an outline names", kDoc, "</ofd:CommonData>",
       "<ofd:TemplatePage ID=\"1\" BaseLoc=\"Tpls/t1.xml\"/></ofd:CommonData>", "ID 重复 1 个: 1",
       "duplicate-ids-renumbered", nullptr, kPage, "TemplateID=\"21\""},
      {"a page with ID 0 that an outline names", kDoc, "<ofd:Page ID=\"1\"", "<ofd:Page ID=\"0\"",
       "ID 为 0 的对象 1 个", "duplicate-ids-renumbered", nullptr, kDoc, "PageID=\"21\""},
      // Readers find the first page of an ID: the outline stays with it.
      {"two pages with one ID that an outline names", kDoc, "</ofd:Pages>",
       "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>", "ID 重复 1 个: 1",
       "duplicate-ids-renumbered", nullptr, kDoc, "<ofd:Page ID=\"21\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"},
      // Each page gets a file of its own, the second one's objects fresh
      // IDs.
      {"two pages sharing one page file", kDoc, "</ofd:Pages>",
       "<ofd:Page ID=\"8\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>", "ID 重复", "shared-page-file-split",
       nullptr, kDoc, "<ofd:Page ID=\"8\" BaseLoc=\"Pages/Page_0/Content_a.xml\"/>"},
      {"two pages sharing one page file whose objects repeat an ID", kPage, "ImageObject ID=\"7\"",
       "ImageObject ID=\"6\"", "ID 重复", "shared-page-file-split"},
      // The object on the second page takes a fresh ID; the custom tag
      // naming it there follows, the one naming the first page's stays.
      {"an object of another page with a taken ID that a custom tag names", "Doc_0/Pages/Page_1/Content.xml", "",
       "<ofd:Page" + kNs + "><ofd:Content><ofd:Layer ID=\"9\"><ofd:ImageObject ID=\"7\" Boundary=\"0 0 5 5\" "
       "ResourceID=\"5\"/></ofd:Layer></ofd:Content></ofd:Page>", "ID 重复 1 个: 7",
       "duplicate-ids-renumbered", nullptr, "Doc_0/Tags/t.xml", custom_tag_file("8", "21", "1", "7")},
      {"a font and an image with one ID, only the image named", "Doc_0/PublicRes.xml", "</ofd:Fonts>",
       "<ofd:Font ID=\"5\" FontName=\"x\"/></ofd:Fonts>", "ID 重复 1 个: 5", "duplicate-ids-renumbered"},
      {"two images with one ID, the ID named", "Doc_0/DocumentRes.xml", "</ofd:MultiMedias>",
       kImage5 + "</ofd:MultiMedias>", "ID 重复 1 个: 5", nullptr},
      {"a resource with ID 0 that nothing names", "Doc_0/PublicRes.xml", "<ofd:Fonts>",
       "<ofd:ColorSpaces><ofd:ColorSpace ID=\"0\" Type=\"RGB\"/></ofd:ColorSpaces><ofd:Fonts>", "ID 为 0 的对象 1 个",
       "duplicate-ids-renumbered"},
      {"a resource without ID", "Doc_0/PublicRes.xml", "<ofd:Fonts>",
       "<ofd:ColorSpaces><ofd:ColorSpace Type=\"RGB\"/></ofd:ColorSpaces><ofd:Fonts>",
       "缺少 ID 的对象 1 个: ColorSpace 1", "missing-ids-assigned"},
      {"a resource without ID in a resource file two pages name", "Doc_0/Pages/PageRes.xml", "",
       "<ofd:Res" + kNs + "><ofd:ColorSpaces><ofd:ColorSpace Type=\"RGB\"/></ofd:ColorSpaces></ofd:Res>",
       "缺少 ID 的对象 1 个: ColorSpace 1", "missing-ids-assigned"},
      {"a page without ID", kDoc, "<ofd:Page ID=\"1\"", "<ofd:Page", "缺少 ID 的对象 1 个: Page 1",
       "missing-ids-assigned"},
      {"a layer without ID", kPage, "<ofd:Layer ID=\"2\">", "<ofd:Layer>", "缺少 ID 的对象 1 个: Layer 1",
       "duplicate-ids-renumbered"},
      {"an object without ID", kPage, "ImageObject ID=\"7\"", "ImageObject", "缺少 ID 的对象 1 个: ImageObject 1",
       "duplicate-ids-renumbered"},
      {"an annotation object with a page object's ID", kAnnotFile, "", annot_file(kPathObject6), "ID 重复 1 个: 6",
       "duplicate-ids-renumbered"},
      {"an annotation object without ID", kAnnotFile, "", annot_file(replaced(kPathObject6, " ID=\"6\"", "")),
       "缺少 ID 的对象 1 个: PathObject 1", "duplicate-ids-renumbered"},
      {"MaxUnitID below an ID", kDoc, "<ofd:MaxUnitID>20</ofd:MaxUnitID>", "<ofd:MaxUnitID>6</ofd:MaxUnitID>",
       "MaxUnitID 6 小于最大 ID 7", "max-unit-id-raised"},
      {"no MaxUnitID", kDoc, "<ofd:MaxUnitID>20</ofd:MaxUnitID>", "", "MaxUnitID 缺失（最大 ID 7）",
       "max-unit-id-raised"},
      {"a Font that leads nowhere", kPage, "Font=\"3\"", "Font=\"99\"", "引用的资源不存在: #6 的 Font 99", nullptr},
      {"a DrawParam that leads nowhere", kPage, "<ofd:Layer ID=\"2\">", "<ofd:Layer ID=\"2\" DrawParam=\"40\">",
       "引用的资源不存在: #2 的 DrawParam 40", "drawparam-ref-removed"},
      {"a page naming a template that is not there", kPage, "<ofd:Content>",
       "<ofd:Template TemplateID=\"30\"/><ofd:Content>", "引用的资源不存在: 页面 #1 的模板 30", nullptr},
      // The template goes for its missing file, and the page's reference
      // with it.
      {"a page naming a template whose file is missing", kPage, "<ofd:Content>",
       "<ofd:Template TemplateID=\"9\"/><ofd:Content>", "模板 #9 /Doc_0/Tpls/gone.xml", "dangling-ref-removed"},
      {"an image whose declaration the repair removes", "Doc_0/Res/img5.png", "", "<remove>", nullptr,
       "image-users-removed"},
      // The video goes out of the package with its declaration; the unit's
      // object drawing it must go too.
      {"a unit's video whose declaration the repair moves out", "Doc_0/DocumentRes.xml", "</ofd:MultiMedias>",
       "<ofd:MultiMedia ID=\"8\" Type=\"Video\"><ofd:MediaFile>v.mp4</ofd:MediaFile></ofd:MultiMedia>"
       "</ofd:MultiMedias><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"30\" Width=\"10\" Height=\"10\">"
       "<ofd:Content><ofd:VideoObject ID=\"31\" Boundary=\"0 0 5 5\" ResourceID=\"8\"/></ofd:Content>"
       "</ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>",
       nullptr, "image-users-removed"},
      {"an annotation image whose declaration the repair removes", "Doc_0/Res/img5.png", "", "<remove>", nullptr,
       "image-users-removed"},
      {"an annotation image of the older layout whose declaration the repair removes", "Doc_0/Res/img5.png", "",
       "<remove>", nullptr, "image-users-removed"},
  };
  return list;
}

// The defect with the parts its case needs besides.
std::vector<Defect> with_companions(const Defect& d) {
  // The row's own edit goes first. A companion that replaces a whole part must therefore not
  // target the part the row edits, or the fault under test would vanish.
  std::vector<Defect> all = {d};
  if (std::string_view(d.what).ends_with("whose file is missing")) {
    // Declares template 9 with a location that has no part behind it. The closing Pages tag is
    // repeated in the new text, so the element stays closed and another edit can still find it.
    all.push_back({"", kDoc, "</ofd:Pages>",
                   "</ofd:Pages><ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/gone.xml\"/></ofd:Templates>",
                   nullptr, nullptr});
  }
  const std::string_view what = d.what;
  // Also matches the two rows about annotation objects, which supply the annotation file
  // themselves; these get only the list and the reference to it from the document.
  if (what.starts_with("an annotation")) {
    // The two layouts differ in the list and in the file. The older one names page and file as
    // attributes of an Annot entry and holds its image in a PageBlock; the other uses a Page entry
    // with a FileLoc, and an appearance inside PageAnnot.
    const bool older = what.find("older layout") != std::string_view::npos;
    all.push_back({"", kDoc, "</ofd:Document>",
                   "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>", nullptr, nullptr});
    all.push_back({"", "Doc_0/Annots/Annotations.xml", "",
                   "<ofd:Annotations" + kNs +
                       (older ? "><ofd:Annot ID=\"4\" Type=\"Stamp\" PageRef=\"1\" File=\"Page_0/Annot.xml\"/>"
                              : "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot.xml</ofd:FileLoc></ofd:Page>") +
                       "</ofd:Annotations>",
                   nullptr, nullptr});
    // Nested inside the annotation test because "an image whose declaration the repair removes"
    // has the same ending but needs no annotation parts.
    if (what.ends_with("the repair removes")) {
      all.push_back({"", kAnnotFile, "",
                     older ? "<ofd:Annot" + kNs + "><ofd:PageBlock>" + kAnnotImage + "</ofd:PageBlock></ofd:Annot>"
                           : annot_file(kAnnotImage),
                     nullptr, nullptr});
    }
  }
  // Gives the declared video a part of its own, so this row is about a declaration being moved out
  // and not about a file that is absent, as in the img5.png rows.
  if (what.ends_with("moves out")) all.push_back({"", "Doc_0/Res/v.mp4", "", "not really a video", nullptr, nullptr});
  // Pages 1 and 8 both name Pages/PageRes.xml, yet the row expects one ColorSpace without ID, not
  // two: a resource file reached from two pages must be counted once.
  if (what.ends_with("two pages name")) {
    all.push_back({"", kDoc, "</ofd:Pages>", "<ofd:Page ID=\"8\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>",
                   nullptr, nullptr});
    all.push_back({"", kPage, "<ofd:Content>", "<ofd:PageRes>Pages/PageRes.xml</ofd:PageRes><ofd:Content>", nullptr,
                   nullptr});
    all.push_back({"", "Doc_0/Pages/Page_1/Content.xml", "",
                   "<ofd:Page" + kNs +
                       "><ofd:PageRes>Pages/PageRes.xml</ofd:PageRes><ofd:Content><ofd:Layer ID=\"9\"/></ofd:Content>"
                       "</ofd:Page>",
                   nullptr, nullptr});
  }
  // Only the row ending in exactly these words matches. The longer variant that goes on with "by
  // annotations and a custom tag" gets its references to the page from the block further down.
  if (what.ends_with("both named")) {
    all.push_back({"", kDoc, "</ofd:Pages>",
                   "</ofd:Pages><ofd:Outlines><ofd:OutlineElem Title=\"a\"><ofd:Actions><ofd:Action Event=\"CLICK\">"
                   "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"1\"/></ofd:Goto></ofd:Action></ofd:Actions>"
                   "</ofd:OutlineElem></ofd:Outlines>",
                   nullptr, nullptr});
  }
  if (what.starts_with("a resource and a page")) {
    // The row changed the image declaration from ID 5 to ID 1, so the page's image has to follow.
    // Otherwise it would name a resource that does not exist, a different fault, which the repair
    // refuses in another row.
    all.push_back({"", kPage, "ResourceID=\"5\"", "ResourceID=\"1\"", nullptr, nullptr});
  }
  // Page 1 is referred to from two places outside the page tree, the annotation list and the
  // custom tag file, and both parts need to exist for their references to resolve.
  if (what.ends_with("by annotations and a custom tag")) {
    all.push_back({"", kDoc, "</ofd:Document>",
                   "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                   "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>", nullptr, nullptr});
    all.push_back({"", "Doc_0/Annots/Annotations.xml", "",
                   "<ofd:Annotations" + kNs + "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot.xml</ofd:FileLoc>"
                   "</ofd:Page></ofd:Annotations>", nullptr, nullptr});
    // An empty appearance is enough, since the reference of interest is the PageID in the list;
    // the file only has to be there and readable.
    all.push_back({"", kAnnotFile, "", annot_file(""), nullptr, nullptr});
    all.push_back({"", "Doc_0/Tags/CustomTags.xml", "", kCustomTags, nullptr, nullptr});
    // Starts as page 1, object 7. The row expects page 21, object 7 afterwards: the page takes the
    // fresh ID while its object keeps the old one.
    all.push_back({"", "Doc_0/Tags/t.xml", "", custom_tag_file("1", "7"), nullptr, nullptr});
  }
  if (what.ends_with("that an outline names")) {
    // The outline must point at the ID the row gave the page. For the row with ID 0 it writes
    // PageID 0, and the repaired document is expected to hold PageID 21.
    const std::string page_id = what.find("ID 0") != std::string_view::npos ? "0" : "1";
    all.push_back({"", kDoc, "</ofd:Pages>",
                   "</ofd:Pages><ofd:Outlines><ofd:OutlineElem Title=\"a\"><ofd:Actions><ofd:Action Event=\"CLICK\">"
                   "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"" + page_id + "\"/></ofd:Goto></ofd:Action></ofd:Actions>"
                   "</ofd:OutlineElem></ofd:Outlines>",
                   nullptr, nullptr});
  }
  if (what.starts_with("a page and a template")) {
    // Makes the page use the template that shares its ID 1. After the repair this reference reads
    // 21, while the outline's reference to page 1 is about the page and must not follow the
    // template.
    all.push_back({"", kPage, "<ofd:Content>", "<ofd:Template TemplateID=\"1\"/><ofd:Content>", nullptr, nullptr});
    all.push_back({"", "Doc_0/Tpls/t1.xml", "",
                   "<ofd:Page" + kNs + "><ofd:Content><ofd:Layer ID=\"9\"/></ofd:Content></ofd:Page>", nullptr, nullptr});
  }
  if (what.starts_with("two pages with one ID")) {
    // The second page needs a file of its own. Pointing it at the first page's file would turn the
    // row into the shared-file case, which expects another action.
    all.push_back({"", "Doc_0/Pages/Page_1/Content.xml", "",
                   "<ofd:Page" + kNs + "><ofd:Content><ofd:Layer ID=\"9\"/></ofd:Content></ofd:Page>", nullptr, nullptr});
  }
  if (what.ends_with("whose objects repeat an ID")) {
    // The row itself only makes two objects of the page file share ID 6; this second page entry,
    // naming the same file, adds the sharing.
    all.push_back({"", kDoc, "</ofd:Pages>", "<ofd:Page ID=\"8\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>",
                   nullptr, nullptr});
  }
  if (what.ends_with("that a custom tag names")) {
    all.push_back({"", kDoc, "</ofd:Pages>",
                   "<ofd:Page ID=\"8\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>"
                   "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>", nullptr, nullptr});
    all.push_back({"", "Doc_0/Tags/CustomTags.xml", "", kCustomTags, nullptr, nullptr});
    // Object 7 occurs on pages 8 and 1, and the tag file names both. Only the pair with page 8
    // changes, to object 21, so the mend has to look at page and object together and not at the
    // object number alone.
    all.push_back({"", "Doc_0/Tags/t.xml", "", custom_tag_file("8", "7", "1", "7"), nullptr, nullptr});
  }
  if (what.starts_with("a custom-tag")) {
    all.push_back({"", "Doc_0/Tags/CustomTags.xml", "", kCustomTags, nullptr, nullptr});
    // The inner element is never closed, so the file is reachable through the list but does not
    // parse.
    all.push_back({"", "Doc_0/Tags/t.xml", "", "<a><b></a>", nullptr, nullptr});
  }
  return all;
}

TEST(StructureCheck, EachFaultFailsRefsIntegrityWithItsReason) {
  // Establishes that the unmodified parts pass, so a failure in the loop comes from the row's
  // edits and not from the fixture.
  const ComplianceReport clean = check_ofda(package_of(compliant_parts()));
  EXPECT_TRUE(find_item(clean, "refs-integrity")->passed) << find_item(clean, "refs-integrity")->detail;
  for (const Defect& d : defects()) {
    // Rows without a message cover faults that only the repair test exercises, such as an image
    // file missing from the package.
    if (!d.line) continue;
    const ComplianceReport report = check_ofda(package_of(with_defects(with_companions(d))));
    // The number of items in a report is fixed, even for a broken package. Adding or dropping a
    // check means changing this number; a mismatch ends the whole test at that row, whereas the
    // expectations below let the loop go on.
    ASSERT_EQ(report.items.size(), 14u) << d.what;
    const CheckItem* refs = find_item(report, "refs-integrity");
    EXPECT_FALSE(refs->passed) << d.what;
    EXPECT_NE(refs->detail.find(d.line), std::string::npos) << d.what << ": " << refs->detail;
  }
}

TEST(StructureCheck, RepairMendsOrRefusesWithTheReason) {
  // Finds no program for any font, so the outcome never depends on the fonts installed on the
  // machine.
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  for (const Defect& d : defects()) {
    // Image fixing is switched on for the whole table, since several rows expect the action that
    // removes the users of an image whose declaration goes.
    auto outcome = repair_ofda(package_of(with_defects(with_companions(d))), none,
                               RepairOptions{.fix_images = true});
    // A refusal must be an InvalidPackage error that names the reason. Without a `refusal` text
    // the check's own message has to reappear in it, as for Font 99 on object 6.
    if (!d.repaired) {
      ASSERT_FALSE(outcome.has_value()) << d.what;
      EXPECT_EQ(outcome.error().kind, OfdErrorKind::InvalidPackage) << d.what;
      EXPECT_NE(outcome.error().message.find(d.refusal ? d.refusal : d.line), std::string::npos)
          << d.what << ": " << outcome.error().message;
      continue;
    }
    ASSERT_TRUE(outcome.has_value()) << d.what << ": " << outcome.error().message;
    std::vector<std::string> ids;
    for (const RepairAction& a : outcome->actions) ids.push_back(a.id);
    // Only membership is required: a repair may take further actions besides the one the row
    // names.
    EXPECT_NE(std::find(ids.begin(), ids.end(), d.repaired), ids.end()) << d.what;
    // Checked for rows skipped by the first test too, so removing an image's declaration must not
    // leave an object that still refers to it.
    EXPECT_TRUE(find_item(outcome->after, "refs-integrity")->passed)
        << d.what << ": " << find_item(outcome->after, "refs-integrity")->detail;
    if (!d.written_part.empty()) {
      // Reads the part from the repaired package after a fresh read, so the expectation covers
      // what was really written and not just the reported actions.
      const std::string written = part_text(reread(outcome->package), d.written_part);
      EXPECT_NE(written.find(d.written_text), std::string::npos) << d.what << ":\n" << written;
    }
  }
}

// The refused page keeps its bytes: nothing is written, and the message
// says why.
TEST(StructureCheck, UnreadablePageIsRefusedNotBlanked) {
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  // Takes the table's first row, which needs no companions, and runs it with default options: the
  // refusal does not depend on image fixing being on.
  auto outcome = repair_ofda(package_of(with_defects({defects().front()})), none, RepairOptions{});
  ASSERT_FALSE(outcome.has_value());
  // Compares the entire displayed text, including the prefix for the error kind and the parser's
  // reason, where the table row looks only for the closing phrase. Any change of wording has to be
  // made here as well.
  EXPECT_EQ(display_ofd_error(outcome.error()),
            "非法的 OFD 包结构: 第 1 页的页面文件无法读取（XML 错误: syntax error: invalid character `/` in tag "
            "name `ofd:Layer/`），修复无法保留其内容，已拒绝修复");
}

}  // namespace
}  // namespace ofd::archive::structure_check_test
