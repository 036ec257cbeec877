// The annotation index (types, entries, Page entries, the written form and
// its round trip), appearance collection and placement, the part writer,
// and how package reading loads the index.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/model/annotation.h"
#include "core/document/package_reader.h"
#include "core/tests/model_xml_fixture.h"
#include "core/tests/package_compare.h"
#include "core/xml/xml_reader.h"

namespace ofd::model_annotation_test {
namespace {

using testing_fixture::xml;

// ---- types -------------------------------------------------------------------

TEST(AnnotType, FromText) {
  // Matching ignores letter case but takes the whole text untrimmed: " Link" and "Links" both fall
  // to Other. "Highlite" is accepted as a second spelling of Highlight, and nothing is rejected,
  // not even an empty text.
  const std::pair<const char*, AnnotType> cases[] = {
      {"Stamp", AnnotType::Stamp},         {"STAMP", AnnotType::Stamp},
      {"watermark", AnnotType::Watermark}, {"Link", AnnotType::Link},
      {"lInK", AnnotType::Link},           {"Path", AnnotType::Path},
      {"Highlight", AnnotType::Highlight}, {"Highlite", AnnotType::Highlight},
      {"Popup", AnnotType::Other},         {"", AnnotType::Other},
      {" Link", AnnotType::Other},         {"Links", AnnotType::Other},
      {"Other", AnnotType::Other},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_annot_type(text), want) << text;
}

// ---- index entries ---------------------------------------------------------------

struct AnnotCase {
  const char* name;
  std::string attrs;         // attributes of one Annot element
  // Fields left out of the initializer keep their defaults, so a case also checks that nothing
  // else was filled in. For example, "canonical type not kept" expects an empty type_text.
  OfdAnnot want;             // the record read
  std::string written_type;  // the Type it is written with
};

TEST(AnnotIndex, AnnotEntries) {
  const AnnotCase cases[] = {
      {"lower-case type kept as written",
       R"(ID="3" Type="link" PageRef="#5")",
       {.id = 3, .kind = AnnotType::Link, .type_text = "link", .page_ref = 5},
       "link"},
      {"canonical type not kept", R"(Type="Link")", {.kind = AnnotType::Link}, "Link"},
      {"Highlite is a highlight, written as read",
       R"(Type="Highlite")",
       {.kind = AnnotType::Highlight, .type_text = "Highlite"},
       "Highlite"},
      {"unknown type is Other, written as read",
       R"(Type="Popup")",
       {.kind = AnnotType::Other, .type_text = "Popup"},
       "Popup"},
      {"empty type", R"(Type="")", {}, "Other"},
      {"no type", R"(ID="+4")", {.id = 4}, "Other"},
      {"references that do not read", R"(ID="-1" PageRef=" 5")", {}, "Other"},
      {"texts verbatim",
       R"(Remark=" r " Author="A" CreatTime="2024-01-01T00:00:00" File=" Page_1/A.xml ")",
       {.remark = " r ",
        .author = "A",
        .creat_time = "2024-01-01T00:00:00",
        .file = " Page_1/A.xml "},
       "Other"},
  };
  for (const AnnotCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The Parameters child is there to be ignored: the record has no place for it, and the element
    // written back must have no children.
    OfdAnnot got = parse_annot(xml("<Annot " + c.attrs + "><Parameters/></Annot>"));
    EXPECT_EQ(got, c.want);
    XmlElement written = write_annot(got);
    EXPECT_TRUE(written.children.empty());
    EXPECT_EQ(attr_text(written, "Type"), c.written_type);
    // The record must survive even where the text changes. An empty Type is written as "Other",
    // which reads back as kind Other with no type_text, the same record as before. "link" comes
    // back because type_text is written in place of the canonical name.
    EXPECT_EQ(parse_annot(written), got) << "round trip";
  }
}

TEST(AnnotIndex, WrittenAttributeOrder) {
  // type_text is left unset, so the Type attribute has to come from kind. The other fields are all
  // filled, which makes each optional attribute appear.
  OfdAnnot annot{.id = 3,
                 .kind = AnnotType::Stamp,
                 .page_ref = 5,
                 .remark = "r",
                 .author = "a",
                 .creat_time = "t",
                 .file = "f"};
  EXPECT_EQ(write_annot(annot), (XmlElement{.name = "Annot",
                                            .attributes = {{"ID", "3"},
                                                           {"Type", "Stamp"},
                                                           {"PageRef", "5"},
                                                           {"Remark", "r"},
                                                           {"Author", "a"},
                                                           {"CreatTime", "t"},
                                                           {"File", "f"}}}));
}

TEST(AnnotIndex, PageEntriesAfterAnnotEntries) {
  // Of the seven Page elements two give records. The others are dropped for an unreadable PageID,
  // a missing PageID, a missing FileLoc or a FileLoc of blanks only. A Page's FileLoc is trimmed,
  // unlike an Annot's File attribute, which is kept verbatim, and the first of two FileLoc
  // children wins.
  XmlElement root = xml(
      "<ofd:Annotations xmlns:ofd='http://www.ofdspec.org/2016'>"
      "<ofd:Page PageID='1'><ofd:FileLoc> Page_1/Annotation.xml </ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID='x'><ofd:FileLoc>a.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page><ofd:FileLoc>b.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID='2'/>"
      "<ofd:Page PageID='3'><ofd:FileLoc>  </ofd:FileLoc></ofd:Page>"
      "<ofd:Annot ID='7' Type='Stamp'/>"
      "<ofd:Other/>"
      "<ofd:Page PageID='4'><ofd:FileLoc>c.xml</ofd:FileLoc><ofd:FileLoc>d.xml</ofd:FileLoc>"
      "</ofd:Page>"
      "</ofd:Annotations>");
  // The Annot record leads although its element comes after five of the Pages: the result is
  // grouped by element kind, with document order kept inside the Page group.
  std::vector<OfdAnnot> want = {
      {.id = 7, .kind = AnnotType::Stamp},
      {.page_ref = 1, .file = "Page_1/Annotation.xml"},
      {.page_ref = 4, .file = "c.xml"},
  };
  std::vector<OfdAnnot> got = parse_annotations_xml(root);
  EXPECT_EQ(got, want);

  XmlElement written = write_annotations_xml(got);
  EXPECT_EQ(written.name, "Annotations");
  // Stops the test before children[1] is indexed. That child is the first Page record, since the
  // Annot record is written at index 0.
  ASSERT_EQ(written.children.size(), 3u);
  EXPECT_EQ(written.children[1],
            (XmlElement{.name = "Page",
                        .attributes = {{"PageID", "1"}},
                        .children = {XmlElement{.name = "FileLoc",
                                                .text = "Page_1/Annotation.xml"}}}))
      << "a Page entry is written in its own form";
  EXPECT_EQ(parse_annotations_xml(written), got) << "a Page entry reads back as the same record";
  // The parser does not look at the root's name, so a foreign root simply yields no records;
  // package reading is what refuses one, as the "another root" case of AnnotLoading shows.
  EXPECT_TRUE(parse_annotations_xml(XmlElement{.name = "Anything"}).empty());
}

// ---- appearances --------------------------------------------------------------------

StBox boundary_of(const PageObject& object) {
  // Expects a path: std::get throws for any other kind of object. A path without a Boundary gives
  // a box of -1s, which no placement case expects, so a lost boundary shows up as a mismatch.
  return std::get<PathObject>(object.variant()).props.boundary.value_or(StBox{-1, -1, -1, -1});
}

TEST(AnnotAppearance, Placement) {
  struct Case {
    const char* name;
    std::string container_attrs;
    std::string objects;
    std::vector<StBox> want;  // boundary of each path, in order
  };
  // Objects are shifted by the container's origin only if the container's Boundary reads and all
  // its direct objects that have a position start at the origin. With (0.5, 0) beside (0, 0)
  // neither moves. The near-zero offset passes the test but is still added, giving 10.0000000001.
  // A nested block's contents have no say in the decision yet move along: (5, 5) plus (1, 2) is
  // (6, 7).
  const Case cases[] = {
      {"moved by the container's origin",
       R"(Boundary="10 20 30 40")",
       R"(<PathObject Boundary="0 0 30 40"/>)",
       {{10, 20, 30, 40}}},
      {"already in page space",
       R"(Boundary="10 20 30 40")",
       R"(<PathObject Boundary="10 20 30 40"/>)",
       {{10, 20, 30, 40}}},
      {"one object away from the origin keeps all",
       R"(Boundary="10 20 30 40")",
       R"(<PathObject Boundary="0.5 0 1 1"/><PathObject Boundary="0 0 1 1"/>)",
       {{0.5, 0, 1, 1}, {0, 0, 1, 1}}},
      {"a tiny offset counts as the origin",
       R"(Boundary="10 20 30 40")",
       R"(<PathObject Boundary="0.0000000001 0 1 1"/>)",
       {{10.0000000001, 20, 1, 1}}},
      {"no container boundary", "", R"(<PathObject Boundary="0 0 1 1"/>)", {{0, 0, 1, 1}}},
      {"unreadable container boundary",
       R"(Boundary="10 20")",
       R"(<PathObject Boundary="0 0 1 1"/>)",
       {{0, 0, 1, 1}}},
      {"nested blocks move but are not looked into",
       R"(Boundary="1 2 3 4")",
       R"(<PageBlock><PathObject Boundary="5 5 1 1"/></PageBlock><PathObject Boundary="0 0 1 1"/>)",
       {{6, 7, 1, 1}, {1, 2, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto groups =
        collect_annot_appearance(xml("<PageAnnot><Annot><Appearance " + c.container_attrs + ">" +
                                       c.objects + "</Appearance></Annot></PageAnnot>"));
    ASSERT_TRUE(groups.has_value()) << display_ofd_error(groups.error());
    // One Appearance makes one group, and front() below relies on there being one.
    ASSERT_EQ(groups->size(), 1u);
    std::vector<StBox> got;
    for (const PageObject& object : groups->front()) {
      // Blocks are opened one level deep, which is as far as the cases nest; a block inside a
      // block would make boundary_of throw.
      if (const auto* block = std::get_if<PageBlock>(&object.variant())) {
        for (const PageObject& inner : block->objects) got.push_back(boundary_of(inner));
      } else {
        got.push_back(boundary_of(object));
      }
    }
    EXPECT_EQ(got, c.want);
  }
}

std::uint64_t first_id(const AnnotObjectGroup& group) {
  // Throws for an empty group or a first object that is not a path. A missing ID becomes 0, which
  // the expected list 1 to 5 does not contain.
  return std::get<PathObject>(group.at(0).variant()).props.id.value_or(0);
}

TEST(AnnotAppearance, GroupsInPassOrder) {
  // Document order mixes the three kinds of container; the result is every
  // PageBlock, then every Annot's Appearances, then the root's Appearances.
  XmlElement root = xml(
      "<PageAnnot>"
      "<Appearance><PathObject ID='5'/></Appearance>"
      "<Annot Type='Stamp' Visible='false'><Appearance><PathObject ID='2'/></Appearance>"
      "<Appearance><PathObject ID='3'/></Appearance></Annot>"
      "<PageBlock><PathObject ID='1'/></PageBlock>"
      "<Annot><Appearance><PathObject ID='4'/></Appearance></Annot>"
      "</PageAnnot>");
  auto groups = collect_annot_appearance(root);
  ASSERT_TRUE(groups.has_value()) << display_ofd_error(groups.error());
  std::vector<std::uint64_t> ids;
  for (const auto& group : *groups) ids.push_back(first_id(group));
  // The IDs number the expected order, not the document's: the root's Appearance stands first in
  // the text and comes out last. The two Appearances of one Annot stay separate groups (2 and 3),
  // and Visible='false' does not keep an Annot's content out.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST(AnnotAppearance, AMalformedObjectAnywhereFails) {
  // The bad object sits in a PageBlock, then in an Annot's Appearance, then in a root Appearance,
  // so each of the three collecting passes is made to fail. In the last two a good Appearance
  // comes first, and its group must not be returned as a partial result.
  const char* parts[] = {
      "<R><PageBlock><PathObject Boundary='x'/></PageBlock></R>",
      "<R><Annot><Appearance><PathObject/></Appearance>"
      "<Appearance><PathObject CTM='1 0 0'/></Appearance></Annot></R>",
      "<R><Appearance><PathObject ID='1'/></Appearance>"
      "<Appearance><TextObject Weight='bold'/></Appearance></R>",
  };
  for (const char* part : parts) {
    auto groups = collect_annot_appearance(xml(part));
    ASSERT_FALSE(groups.has_value()) << part;
    EXPECT_EQ(groups.error().kind, OfdErrorKind::Parse) << part;
  }
}

TEST(AnnotAppearance, PartElementReadsBackUnmoved) {
  EXPECT_EQ(annot_part_element({}), XmlElement{.name = "Annot"});
  // The first box starts at the origin, the position that would be shifted under an Appearance
  // with a Boundary. The second group holds a nested block, to check that nesting survives writing
  // and reading.
  std::vector<AnnotObjectGroup> groups = {
      {PathObject{.props = {.id = 1, .boundary = StBox{0, 0, 5, 5}}}},
      {PathObject{.props = {.id = 2, .boundary = StBox{3, 4, 5, 5}}},
       PageBlock{{PathObject{.props = {.id = 3}}}}},
  };
  XmlElement part = annot_part_element(groups);
  EXPECT_TRUE(part.attributes.empty());
  ASSERT_EQ(part.children.size(), 2u);
  // Each group is written as a PageBlock, which carries no Boundary to move its objects by. That
  // is why the groups read back equal, coordinates included.
  for (const XmlElement& child : part.children) EXPECT_EQ(child.name, "PageBlock");
  auto back = collect_annot_appearance(part);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(*back, groups);
}

// ---- package reading ----------------------------------------------------------------

TEST(AnnotLoading, IndexReadIntoTheDocument) {
  const std::string ofd =
      "<ofd:OFD xmlns:ofd='http://www.ofdspec.org/2016'><ofd:DocBody>"
      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  // The index location is relative to the document's folder: Annots/Annotations.xml under Doc_0 is
  // the part Doc_0/Annots/Annotations.xml added below.
  const std::string doc =
      "<ofd:Document xmlns:ofd='http://www.ofdspec.org/2016'><ofd:CommonData>"
      "<ofd:MaxUnitID>1</ofd:MaxUnitID></ofd:CommonData>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>";
  struct Case {
    const char* name;
    std::optional<std::string> index;  // the part's text; none: no part
    std::optional<std::size_t> count;  // records read; none: absent list
    std::string error;                 // display text of a failed read
  };
  // A missing or malformed index is tolerated: the package still reads and the list is absent
  // rather than empty. A well-formed index with the wrong root fails the whole read. An Annot
  // without attributes still counts as a record, hence 2 in the first case.
  const Case cases[] = {
      {"read", "<Annotations><Annot Type='Link'/><Annot/></Annotations>", 2, ""},
      {"missing", std::nullopt, std::nullopt, ""},
      {"not well-formed", "<Annotations><Annot>", std::nullopt, ""},
      {"another root", "<Annots/>", std::nullopt,
       "非法的 OFD 包结构: /Doc_0/Annots/Annotations.xml 根元素应为 <Annotations>，实际为 "
       "<Annots>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PartList parts = {{"OFD.xml", ofd}, {"Doc_0/Document.xml", doc}};
    if (c.index) parts.push_back({"Doc_0/Annots/Annotations.xml", *c.index});
    auto pkg = read_package(testing_support::zip_of(parts));
    // A non-empty error text marks a case that must fail; there is then no package to inspect, so
    // the remaining checks are skipped.
    if (!c.error.empty()) {
      ASSERT_FALSE(pkg.has_value());
      EXPECT_EQ(display_ofd_error(pkg.error()), c.error);
      continue;
    }
    ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
    const auto& annotations = pkg->documents[0].annotations;
    // Must stop the case on a mismatch, because the size check below dereferences the optional
    // list.
    ASSERT_EQ(annotations.has_value(), c.count.has_value());
    if (c.count) {
      EXPECT_EQ(annotations->size(), *c.count);
    }
  }
}

}  // namespace
}  // namespace ofd::model_annotation_test
