// Document.xml: the accepted layouts (templates in three places, two outline
// containers, action targets, permission children and attributes), the
// tolerated and the fatal faults, and the fixed written form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/document_root.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_document_root_test {
namespace {

using testing_fixture::xml;

// Wraps the fragment in a root whose name carries a namespace prefix, while the fragments below
// use none, so the tests also show that prefixed and plain names can be mixed. The result comes
// back unopened, which lets the error test look at the failure itself.
OfdResult<DocumentRoot> doc(const std::string& inner) {
  return parse_document_xml(xml("<ofd:Document xmlns:ofd='u'>" + inner + "</ofd:Document>"));
}

// A function that returns a value cannot use the ASSERT macros, so a failed parse is recorded with
// EXPECT and an empty record is returned. The test then runs on, and its later comparisons may
// fail as a consequence of the first message.
DocumentRoot doc_ok(const std::string& inner) {
  auto r = doc(inner);
  EXPECT_TRUE(r.has_value()) << (r ? "" : display_ofd_error(r.error()));
  return r ? *r : DocumentRoot{};
}

// Lists direct children only, in order and with repeats, so one comparison pins presence, count
// and sequence together.
std::vector<std::string> child_names(const XmlElement& e) {
  std::vector<std::string> names;
  for (const auto& c : e.children) names.push_back(c.name);
  return names;
}

// Written, serialized, read again.
DocumentRoot round_trip(const DocumentRoot& root) {
  // Going through serialized bytes, and not handing the written element straight back to the
  // parser, brings escaping and number formatting into the comparison as well.
  auto back = parse_xml_dom(serialize_xml_document(write_document_xml(root)));
  EXPECT_TRUE(back.has_value());
  auto parsed = parse_document_xml(*back);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : display_ofd_error(parsed.error()));
  return parsed ? *parsed : DocumentRoot{};
}

TEST(DocumentXml, EmptyDocument) {
  DocumentRoot root = doc_ok("");
  EXPECT_EQ(root, DocumentRoot{});
  XmlElement written = write_document_xml(root);
  EXPECT_EQ(written.name, "Document");
  // Pages is written even when there are no pages, whereas the other parts of an empty record
  // leave no element behind.
  EXPECT_EQ(child_names(written), std::vector<std::string>{"Pages"});
  EXPECT_TRUE(written.children[0].children.empty());
}

TEST(DocumentXml, PageEntriesOfTheFirstPagesOnly) {
  DocumentRoot root = doc_ok(
      "<Pages><Page ID='1' BaseLoc='Pages/Page_0/Content.xml'/><Other/>"
      "<Page ID='x' BaseLoc='P1.xml' PageRes='r.xml'><Template TemplateID='#4'/>"
      "<Template ID='3' TemplateID='4'/><Template ZOrder='Background'/><Template ID='-1'/>"
      "<PageArea><PhysicalBox>0 0 100 50</PhysicalBox></PageArea><DefaultCS> #9 </DefaultCS>"
      "<Annotations> a.xml </Annotations></Page></Pages><Pages><Page ID='99'/></Pages>");
  // Two pages are expected: the unknown element between them is skipped, and the page with ID 99
  // is lost because it sits in a second Pages container.
  ASSERT_EQ(root.pages.size(), 2u);
  EXPECT_EQ(root.pages[0].id, 1u);
  EXPECT_EQ(root.pages[0].base_loc, "Pages/Page_0/Content.xml");
  const OfdPage& p = root.pages[1];
  // An ID that is not a number leaves the field unset and keeps the page; it does not end the
  // read.
  EXPECT_EQ(p.id, std::nullopt);
  ASSERT_EQ(p.page_res.size(), 1u);
  EXPECT_EQ(p.page_res[0].loc, "r.xml");
  // Four Template children give two numbers. "#4" loses its leading mark and gives 4; the second
  // has both attributes, and ID (3) wins over TemplateID (4); the third names no template and the
  // fourth holds -1, so neither adds an entry.
  EXPECT_EQ(p.template_ids, (std::vector<std::uint64_t>{4, 3}));
  ASSERT_TRUE(p.area.has_value());
  EXPECT_EQ(p.area->physical_box, (StBox{0, 0, 100, 50}));
  EXPECT_EQ(p.default_cs, 9u);
  EXPECT_EQ(p.annotations_loc, "a.xml");
  EXPECT_EQ(round_trip(root), root);
}

TEST(DocumentXml, AreaBeforePageArea) {
  DocumentRoot root = doc_ok(
      "<Pages><Page><PageArea><PhysicalBox>0 0 1 1</PhysicalBox></PageArea>"
      "<Area><CropBox>0 0 2 2</CropBox></Area></Page></Pages>");
  ASSERT_EQ(root.pages.size(), 1u);
  ASSERT_TRUE(root.pages[0].area.has_value());
  // Area is taken whole even though PageArea comes first in the text. The two are not merged: the
  // physical box stated only in PageArea stays unset.
  EXPECT_EQ(root.pages[0].area->physical_box, std::nullopt);
  EXPECT_EQ(root.pages[0].area->crop_box, (StBox{0, 0, 2, 2}));
  // With no CommonData written, the first child is Pages and its first child is the page. The
  // element is copied because the written tree is a temporary, and a reference into it would
  // dangle after this statement.
  XmlElement page = write_document_xml(root).children[0].children[0];
  EXPECT_EQ(child_names(page), std::vector<std::string>{"Area"});
}

TEST(DocumentXml, TemplatesFromThreePlacesInOrder) {
  DocumentRoot root = doc_ok(
      "<CommonData><TemplatePage ID='3' ZOrder='Foreground'/><MaxUnitID>5</MaxUnitID>"
      "</CommonData><Template ID='2' Name='n' ZOrder='background' BaseLoc='T2.xml'/>"
      "<Templates><Template ID='1' ZOrder='Background'/><TemplatePage ID='9'/></Templates>"
      "<Templates><Template ID='8'/></Templates>");
  // The list is ordered by place, not by position in the text: the Templates container first (ID
  // 1), then the direct Template child (2), then CommonData (3), although CommonData comes first
  // in the input. ID 9 is dropped because a TemplatePage inside Templates is not read, and ID 8
  // because it is in a second Templates container.
  ASSERT_EQ(root.templates.size(), 3u);
  EXPECT_EQ(root.templates[0],
            (TemplatePage{1, std::nullopt, TemplateZOrder::Background, std::nullopt}));
  // ZOrder is matched with its exact letter case, so "background" leaves the order unset without
  // failing the read.
  EXPECT_EQ(root.templates[1], (TemplatePage{2, "n", std::nullopt, "T2.xml"}));
  EXPECT_EQ(root.templates[2],
            (TemplatePage{3, std::nullopt, TemplateZOrder::Foreground, std::nullopt}));
  ASSERT_TRUE(root.common_data.has_value());
  // Entries found under CommonData move to the root's list. Code that looks for a document's
  // templates after a read must use that list, not this one.
  EXPECT_TRUE(root.common_data->template_pages.empty());

  // Written in the standard's place, CommonData/TemplatePage, in list order.
  XmlElement written = write_document_xml(root);
  EXPECT_EQ(child_names(written), (std::vector<std::string>{"CommonData", "Pages"}));
  // MaxUnitID takes index 0, so the template with ID 2, second in the list, is found at index 2
  // below.
  ASSERT_EQ(child_names(written.children[0]),
            (std::vector<std::string>{"MaxUnitID", "TemplatePage", "TemplatePage", "TemplatePage"}));
  const XmlElement& t2 = written.children[0].children[2];
  ASSERT_EQ(t2.attributes.size(), 3u);  // no ZOrder for "background"
  EXPECT_EQ(t2.attributes[0], (XmlAttribute{"ID", "2"}));
  EXPECT_EQ(t2.attributes[1], (XmlAttribute{"Name", "n"}));
  EXPECT_EQ(t2.attributes[2], (XmlAttribute{"BaseLoc", "T2.xml"}));
  EXPECT_EQ(round_trip(root), root);
}

TEST(CommonData, NumbersAndLocations) {
  struct Case {
    const char* max_unit_id;
    std::optional<std::uint64_t> expected;
  };
  // Surrounding blanks and a plus sign are accepted; a minus sign, inner blanks and a hexadecimal
  // prefix are not. The long value is 2 to the power 64, one more than the field can hold, and it
  // gives no value instead of wrapping round to 0.
  const Case cases[] = {
      {" 42 ", 42},          {"+7", 7},
      {"-1", std::nullopt},  {"+", std::nullopt},
      {"", std::nullopt},    {"18446744073709551616", std::nullopt},
      {"4 2", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    DocumentRoot root = doc_ok(std::string("<CommonData><MaxUnitID>") + c.max_unit_id +
                               "</MaxUnitID></CommonData>");
    // A bad number costs only its own field: the read succeeds and CommonData is still present.
    ASSERT_TRUE(root.common_data.has_value());
    EXPECT_EQ(root.common_data->max_unit_id, c.expected) << c.max_unit_id;
  }

  DocumentRoot root = doc_ok(
      "<CommonData><PublicRes> PublicRes.xml </PublicRes><PublicRes>Other.xml</PublicRes>"
      "<DocumentRes>DocumentRes.xml</DocumentRes><DefaultCS>#5</DefaultCS>"
      "<PageArea><PhysicalBox>0 0 210 297</PhysicalBox><ContentBox>10 10 190 277</ContentBox>"
      "</PageArea></CommonData>");
  const CommonData& c = *root.common_data;
  // The first PublicRes counts and its text is trimmed; the second one is ignored.
  EXPECT_EQ(c.public_res, "PublicRes.xml");
  EXPECT_EQ(c.document_res, "DocumentRes.xml");
  EXPECT_EQ(c.default_cs, 5u);
  ASSERT_TRUE(c.page_area.has_value());
  EXPECT_EQ(c.page_area->physical_box, (StBox{0, 0, 210, 297}));
  EXPECT_EQ(c.page_area->content_box, (StBox{10, 10, 190, 277}));
  EXPECT_EQ(c.page_area->application_box, std::nullopt);

  XmlElement written = write_common_data(c);
  EXPECT_EQ(child_names(written),
            (std::vector<std::string>{"PageArea", "PublicRes", "DocumentRes", "DefaultCS"}));
  // The colour space was read from "#5" but goes out as the bare number. Both forms read as 5, so
  // the record survives the round trip although the text differs.
  EXPECT_EQ(written.children[3].text, "5");
  EXPECT_EQ(written.children[0].children[0].text, "0 0 210 297");
  EXPECT_EQ(round_trip(root), root);

  // Text that is no reference at all leaves the colour space unset, in the same tolerant way as a
  // bad MaxUnitID.
  DocumentRoot bad_cs = doc_ok("<CommonData><DefaultCS>cs</DefaultCS></CommonData>");
  EXPECT_EQ(bad_cs.common_data->default_cs, std::nullopt);
}

TEST(CommonData, TemplatePagesWrittenAfterTheLocations) {
  CommonData c;
  c.max_unit_id = 1;
  // A page area that is set but holds no box must still be written, as an empty element, since a
  // missing area and an empty one are different records.
  c.page_area = PageArea{};
  // Here the templates are put into the CommonData record directly, so its writer is checked on
  // its own, without the root's list.
  c.template_pages = {TemplatePage{4, std::nullopt, std::nullopt, "t.xml"}};
  XmlElement written = write_common_data(c);
  EXPECT_EQ(child_names(written),
            (std::vector<std::string>{"MaxUnitID", "PageArea", "TemplatePage"}));
  EXPECT_TRUE(written.children[1].children.empty());
}

TEST(DocumentXml, Outlines) {
  DocumentRoot none = doc_ok("<Pages/>");
  EXPECT_EQ(none.outlines, std::nullopt);
  EXPECT_EQ(child_names(write_document_xml(none)), std::vector<std::string>{"Pages"});

  DocumentRoot empty = doc_ok("<Outlines/>");
  // Absent and empty are separate states: no container gives no list, while an empty container
  // gives an empty list that is written back as an empty element.
  ASSERT_TRUE(empty.outlines.has_value());
  EXPECT_TRUE(empty.outlines->empty());
  EXPECT_EQ(child_names(write_document_xml(empty)),
            (std::vector<std::string>{"Pages", "Outlines"}));

  DocumentRoot root = doc_ok(
      "<Outline><OutlineElem Title='  Chapter 1 ' Dest=''><Actions><Action><Goto>"
      "<Dest PageID='7'/></Goto></Action></Actions>"
      "<OutlineElem Title='1.1' Dest='#3'><OutlineElem/></OutlineElem></OutlineElem>"
      "<Other/><OutlineElem Title='bookmark'><Actions><Action><Goto><Bookmark Name='b'/></Goto>"
      "</Action><Action><Goto><Dest PageID='2'/></Goto></Action></Actions></OutlineElem>"
      "<OutlineElem><Actions><Action><Goto><Dest PageID='x'/></Goto></Action></Actions>"
      "</OutlineElem></Outline><Outlines2/>");
  ASSERT_TRUE(root.outlines.has_value());
  const auto& list = *root.outlines;
  // Three top-level entries are kept; the unknown element between them is skipped.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].title, "Chapter 1");
  // The empty Dest attribute does not count as a target, so the target comes from the Goto action:
  // PageID 7 becomes "#7". The child entry below has a filled Dest attribute, which is used as it
  // stands.
  EXPECT_EQ(list[0].dest, "#7");
  ASSERT_EQ(list[0].children.size(), 1u);
  EXPECT_EQ(list[0].children[0].dest, "#3");
  ASSERT_EQ(list[0].children[0].children.size(), 1u);
  // An entry with no title, target or children is kept as a default record, so the nesting of the
  // source is preserved.
  EXPECT_EQ(list[0].children[0].children[0], OutlineElem{});
  // A first action the model does not keep (a jump to a bookmark) is passed over.
  EXPECT_EQ(list[1].dest, "#2");
  // PageID 'x' is not a number, so the action gives no target, yet the entry itself stays in the
  // list.
  EXPECT_EQ(list[2].dest, "");
  EXPECT_TRUE(list[2].actions.empty()) << "a Goto without a usable Dest is left out";

  // Targets go out in the standard's form, a Goto action; no Dest attribute.
  XmlElement outlines = write_document_xml(root).children[1];
  ASSERT_EQ(outlines.name, "Outlines");
  const XmlElement& first = outlines.children[0];
  EXPECT_EQ(first.attributes, (std::vector<XmlAttribute>{{"Title", "Chapter 1"}}));
  // Although the title was read with blanks around it and the target partly from attributes, the
  // written entry has one shape: the actions first, then the nested entries.
  EXPECT_EQ(child_names(first), (std::vector<std::string>{"Actions", "OutlineElem"}));
  EXPECT_EQ(outlines.children[2].attributes.size(), 1u);  // Title only, even when empty
  EXPECT_EQ(round_trip(root), root);

  // Outlines wins over Outline when both exist
  DocumentRoot both = doc_ok("<Outline><OutlineElem/></Outline><Outlines/>");
  // The presence of the container decides, not its content: an empty Outlines hides an Outline
  // that has an entry.
  EXPECT_TRUE(both.outlines->empty());
}

TEST(Permissions, ChildrenAttributesAndFallbacks) {
  struct Case {
    // The text begins inside the start tag, so each row supplies the closing bracket itself: what
    // stands before it is read as attributes, what follows as children.
    const char* inner_and_attrs;  // text placed inside <Permissions ...>
    // A pointer to member lets one loop check a different flag in each row.
    std::optional<bool> Permissions::*field;
    std::optional<bool> expected;
  };
  // Children and attributes follow different rules. A child counts as true when its trimmed text
  // is "true" in any letter case, and as false otherwise, even when empty. An attribute must be
  // exactly "true" or "false", or the flag stays unset. A child wins over an attribute. Print
  // looks at Printable first and falls back to its text when that value is not recognised: 'TRUE'
  // with the text "no" gives false. For copying, the CopyText child beats CopyContent, but among
  // attributes Copy is read and CopyText is not.
  const Case cases[] = {
      {"><Edit>TRUE</Edit>", &Permissions::edit, true},
      {"><Edit> true </Edit>", &Permissions::edit, true},
      {"><Edit>yes</Edit>", &Permissions::edit, false},
      {"><Edit>1</Edit>", &Permissions::edit, false},
      {"><Edit/>", &Permissions::edit, false},
      {" Edit='TRUE'>", &Permissions::edit, std::nullopt},
      {" Edit='true'>", &Permissions::edit, true},
      {" Edit='false'>", &Permissions::edit, false},
      {" Edit='false'><Edit>true</Edit>", &Permissions::edit, true},
      {"><Print Printable='false'>true</Print>", &Permissions::print, false},
      {"><Print Printable='TRUE'>true</Print>", &Permissions::print, true},
      {"><Print Printable='TRUE'>no</Print>", &Permissions::print, false},
      {"><Print/>", &Permissions::print, false},
      {" Print='true'>", &Permissions::print, true},
      {"><CopyContent>true</CopyContent>", &Permissions::copy, true},
      {"><CopyContent>true</CopyContent><CopyText>false</CopyText>", &Permissions::copy, false},
      {" Copy='true' CopyText='false'>", &Permissions::copy, true},
      {" CopyText='true'>", &Permissions::copy, std::nullopt},
      {"><Export>True</Export>", &Permissions::export_, true},
      {"><FullScreen>true</FullScreen>", &Permissions::full_screen, true},
      {" ContentRegist='true'>", &Permissions::content_regist, true},
      {"><PrintScreen>false</PrintScreen>", &Permissions::print_screen, false},
      {" Watermark='x'>", &Permissions::watermark, std::nullopt},
      {">", &Permissions::signature, std::nullopt},
  };
  for (const auto& c : cases) {
    DocumentRoot root = doc_ok(std::string("<Permissions") + c.inner_and_attrs + "</Permissions>");
    // Even a Permissions element without any flag must give a record, because an absent element
    // and an empty one are told apart.
    ASSERT_TRUE(root.permissions.has_value()) << c.inner_and_attrs;
    EXPECT_EQ((*root.permissions).*c.field, c.expected) << c.inner_and_attrs;
  }
}

TEST(Permissions, WrittenForm) {
  Permissions p;
  p.print = false;
  p.copy = true;
  p.edit = false;
  p.content_regist = true;
  XmlElement written = write_permissions(p);
  EXPECT_EQ(child_names(written),
            (std::vector<std::string>{"Edit", "Print", "CopyText", "ContentRegist"}));
  // Print is the exception among the flags: its value goes into the Printable attribute and the
  // text stays empty. Reading it back therefore depends on the attribute being preferred, since an
  // empty Print alone means false.
  EXPECT_EQ(written.children[1].attributes, (std::vector<XmlAttribute>{{"Printable", "false"}}));
  EXPECT_EQ(written.children[1].text, "");
  EXPECT_EQ(written.children[0].text, "false");
  EXPECT_EQ(written.children[2].text, "true");
  // Every flag: the standard's order, Edit to Print, then the others.
  const Permissions all{true, true, true, true, true, true, true, true, true, true};
  EXPECT_EQ(
      child_names(write_permissions(all)),
      (std::vector<std::string>{"Edit", "Annot", "Export", "Signature", "Watermark", "PrintScreen",
                                "Print", "FullScreen", "CopyText", "ContentRegist"}));
  DocumentRoot root;
  root.permissions = p;
  EXPECT_EQ(round_trip(root), root);
  root.permissions = Permissions{true, true, true, true, true, true, true, true, true, true};
  EXPECT_EQ(round_trip(root), root);
}

TEST(VPreferences, AttributesWinOverChildrenWrittenAsChildren) {
  DocumentRoot root = doc_ok(
      "<VPreferences HideToolbar='true' HideWindowUI='false' PageMode='FullScreen'>"
      "<PageMode>UseOutlines</PageMode><HideMenubar>true</HideMenubar><HideToolbar>false"
      "</HideToolbar><ZoomMode>FitWidth</ZoomMode><Zoom>x</Zoom></VPreferences>");
  ASSERT_TRUE(root.vpreferences.has_value());
  // The whole record is compared, so fields not named here must be unset. HideToolbar is true from
  // the attribute although the child says false, PageMode likewise follows the attribute, and
  // HideMenubar comes from its child because no attribute gives it. The Zoom text "x" is dropped
  // without an error.
  EXPECT_EQ(*root.vpreferences, (VPreferences{.page_mode = "FullScreen",
                                              .hide_toolbar = true,
                                              .hide_menubar = true,
                                              .hide_window_ui = false,
                                              .zoom_mode = "FitWidth"}));
  XmlElement written = write_vpreferences(*root.vpreferences);
  // Values that came from attributes are written as children, so the source form is not kept, only
  // the values.
  EXPECT_TRUE(written.attributes.empty());
  EXPECT_EQ(child_names(written), (std::vector<std::string>{"PageMode", "HideToolbar",
                                                            "HideMenubar", "HideWindowUI",
                                                            "ZoomMode"}));
  EXPECT_EQ(round_trip(root), root);

  // The standard's form: every preference a child.
  DocumentRoot standard = doc_ok(
      "<VPreferences><PageMode>UseNone</PageMode><PageLayout>OneColumn</PageLayout>"
      "<TabDisplay>DocTitle</TabDisplay><Zoom>1.5</Zoom></VPreferences>");
  EXPECT_EQ(standard.vpreferences, (VPreferences{.page_mode = "UseNone",
                                                 .page_layout = "OneColumn",
                                                 .tab_display = "DocTitle",
                                                 .zoom = 1.5}));
  EXPECT_EQ(round_trip(standard), standard);
}

TEST(DocumentXml, Locations) {
  DocumentRoot root = doc_ok(
      "<Annotations/><CustomTags> Tags/CustomTags.xml </CustomTags>"
      "<Attachments>Attachs/Attachments.xml</Attachments><Signs>Signs.xml</Signs>"
      "<Annotations>second</Annotations>");
  // The first Annotations element counts even though it is empty; the second does not fill the
  // gap.
  EXPECT_EQ(root.annotations_loc, "");
  EXPECT_EQ(root.custom_tags_loc, "Tags/CustomTags.xml");
  EXPECT_EQ(root.attachments_loc, "Attachs/Attachments.xml");
  EXPECT_EQ(root.signs_loc, "Signs.xml");
  XmlElement written = write_document_xml(root);
  // The standard's order, CustomTags before Attachments.
  EXPECT_EQ(child_names(written), (std::vector<std::string>{"Pages", "Annotations", "CustomTags",
                                                            "Attachments", "Signs"}));
  // An empty location is written as an empty element. Leaving it out would make the field read
  // back as absent and break the round trip.
  EXPECT_EQ(written.children[1].text, "");
  EXPECT_EQ(round_trip(root), root);
}

TEST(DocumentXml, ErrorsEndTheRead) {
  struct Case {
    const char* inner;
    const char* message;
  };
  // Two kinds of fault are fatal here: a preference attribute that is not exactly true or false,
  // and a box that is not four numbers. 'True' fails although a Permissions child would accept it.
  // Commas do not separate numbers, so "0,0,1,1" is reported as an illegal number and not as a
  // wrong count, while "0 0 210" has valid numbers but one too few. The fault may lie deep, in a
  // later page or in an object inside a template's block.
  const Case cases[] = {
      {"<VPreferences HideToolbar='1'/>", "元素 <VPreferences> 属性 'HideToolbar' 不是布尔值: '1'"},
      {"<VPreferences HideMenubar='True'/>",
       "元素 <VPreferences> 属性 'HideMenubar' 不是布尔值: 'True'"},
      {"<VPreferences HideWindowUI=''/>", "元素 <VPreferences> 属性 'HideWindowUI' 不是布尔值: ''"},
      {"<CommonData><PageArea><PhysicalBox>0 0 210</PhysicalBox></PageArea></CommonData>",
       "矩形区域应为 4 个数字: '0 0 210'"},
      {"<CommonData><PageArea><CropBox/></PageArea></CommonData>", "矩形区域应为 4 个数字: ''"},
      {"<CommonData><PageArea><BleedBox>0,0,1,1</BleedBox></PageArea></CommonData>",
       "数字串含非法数字: '0,0,1,1'"},
      {"<Pages><Page ID='1'/><Page><Area><PhysicalBox>a b c d</PhysicalBox></Area></Page></Pages>",
       "数字串含非法数字: 'a b c d'"},
      {"<CommonData><TemplatePage/><PageArea><ContentBox>1</ContentBox></PageArea></CommonData>",
       "矩形区域应为 4 个数字: '1'"},
      {"<Templates><Template ID='1'><PageBlock><PathObject ID='2' Boundary='0 0 1'/></PageBlock>"
       "</Template></Templates>",
       "矩形区域应为 4 个数字: '0 0 1'"},
  };
  for (const auto& c : cases) {
    auto r = doc(c.inner);
    ASSERT_FALSE(r.has_value()) << c.inner;
    EXPECT_EQ(r.error().kind, OfdErrorKind::Parse);
    EXPECT_EQ(r.error().message, c.message);
  }
}

// Content written inline in a template entry, from each of the places a
// template is read: kept block by block (nested blocks and IDs too), and
// written back as PageBlock children of the entry.
TEST(DocumentXml, InlineTemplateBlocksReadAndWritten) {
  // The outer block has an ID and holds a path; the block nested in it has no ID and holds text.
  // Each place below repeats it twice, to show that blocks are not merged.
  const std::string block =
      "<PageBlock ID='7'><PathObject ID='8' Boundary='0 0 10 10'><AbbreviatedData>M 0 0 L 10 0 "
      "L 10 10 C</AbbreviatedData></PathObject><PageBlock><TextObject ID='9' Boundary='0 0 5 5' "
      "Font='3' Size='3'><TextCode X='0' Y='3'>A</TextCode></TextObject></PageBlock></PageBlock>";
  const std::string places[] = {
      "<Templates><Template ID='1' BaseLoc='T.xml'>" + block + block + "</Template></Templates>",
      "<Template ID='1' BaseLoc='T.xml'>" + block + block + "</Template>",
      "<CommonData><TemplatePage ID='1' BaseLoc='T.xml'>" + block + block +
          "</TemplatePage></CommonData>",
  };
  for (const std::string& place : places) {
    DocumentRoot root = doc_ok(place);
    ASSERT_EQ(root.templates.size(), 1u) << place;
    const TemplatePage& t = root.templates[0];
    ASSERT_EQ(t.blocks.size(), 2u) << place;
    EXPECT_EQ(t.blocks[0].id, 7u);
    // Objects and nested blocks share one list, so their relative order is kept.
    ASSERT_EQ(t.blocks[0].objects.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<PathObject>(t.blocks[0].objects[0]));
    EXPECT_TRUE(std::holds_alternative<PageBlock>(t.blocks[0].objects[1]));
    // Only the templates are compared. The writer puts them under CommonData, an element the
    // record may not have had before, so the whole records could differ.
    EXPECT_EQ(round_trip(root).templates, root.templates) << place;
    const XmlElement written = write_document_xml(root);
    // Templates are the last children of CommonData, so the entry is at the back whether or not
    // other fields come before it.
    const XmlElement& entry = written.children[0].children.back();
    EXPECT_EQ(entry.name, "TemplatePage");
    EXPECT_EQ(child_names(entry), (std::vector<std::string>{"PageBlock", "PageBlock"}));
  }
}

TEST(DocumentXml, FullRecordReadsBack) {
  DocumentRoot root;
  CommonData c;
  c.max_unit_id = 100;
  c.default_cs = 2;
  PageArea area;
  area.physical_box = StBox{0, 0, 210.5, 297};
  // Fractions and, in the next box, negative values check that number formatting loses nothing
  // when read again.
  area.application_box = StBox{0.1, 0.2, 200, 280};
  area.bleed_box = StBox{-1, -1, 212, 299};
  c.page_area = area;
  c.public_res = "PublicRes.xml";
  // An empty location is set on purpose: it has to come back as empty, not as absent.
  c.document_res = "";
  root.common_data = c;
  OfdPage p1;
  p1.id = 1;
  p1.base_loc = "Pages/Page_0/Content.xml";
  OfdPage p2;
  p2.id = 2;
  p2.page_res = {{"Pages/Page_1/Res.xml", std::nullopt}};
  p2.template_ids = {5, 6};
  p2.area = PageArea{std::nullopt, std::nullopt, std::nullopt, std::nullopt, StBox{1, 2, 3, 4}};
  root.pages = {p1, p2};
  root.templates = {TemplatePage{5, "bg", TemplateZOrder::Background, "Tpls/T5.xml"},
                    TemplatePage{6, std::nullopt, TemplateZOrder::Foreground, std::nullopt}};
  // The nested entry has an empty target, which must not turn into one when the action form is
  // written and read.
  root.outlines = std::vector<OutlineElem>{OutlineElem{"a", "#1", {OutlineElem{"b", "", {}}}}};
  // No flag is set, but the record is present and has to come back as present.
  root.permissions = Permissions{};
  // A false flag, a true flag and an unset one stand side by side, so a writer that skipped false
  // values would be noticed.
  root.vpreferences = VPreferences{"UseOutlines", false, true, std::nullopt};
  root.annotations_loc = "Annots/Annotations.xml";
  root.signs_loc = "Signs/Signatures.xml";
  EXPECT_EQ(round_trip(root), root);
}

}  // namespace
}  // namespace ofd::model_document_root_test
