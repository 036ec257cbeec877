// Pages: layers and their grouping, page blocks and loose content,
// template references, the page file combining rule, template pages, and
// the writers' nesting bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/page.h"
#include "core/model/page_file.h"
#include "core/tests/model_xml_fixture.h"
#include "core/limits.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_page_content_test {
namespace {

using testing_fixture::xml;

// Uses EXPECT rather than ASSERT because a function that returns a value cannot use ASSERT. When
// parsing fails the test is marked failed and an empty page comes back, so the caller's later
// checks run against defaults instead of a missing value.
OfdPage page_of(std::string_view text) {
  auto page = parse_page(xml(text));
  EXPECT_TRUE(page.has_value()) << (page ? "" : display_ofd_error(page.error()));
  return page ? *page : OfdPage{};
}

// Reads back what write_page gives, through the byte form.
OfdResult<OfdPage> round_trip(const OfdPage& page) {
  // Going through bytes makes the reader's own limits, such as its nesting bound, apply to what
  // was written. Passing the element tree straight to parse_page would skip them.
  auto bytes = serialize_xml_document(write_page(page));
  auto tree = parse_xml_dom(std::span<const std::uint8_t>(bytes));
  if (!tree) return ofd_fail(std::move(tree.error()));
  return parse_page(*tree);
}

// Counts drawn objects only: a block adds what it holds and nothing for itself, so an empty block
// counts 0 and the result is the same before and after blocks are flattened. A block with one
// path, followed by an image, gives 2.
std::size_t object_count(const std::vector<PageObject>& objects) {
  std::size_t n = 0;
  for (const PageObject& o : objects) {
    if (auto* b = std::get_if<PageBlock>(&o)) {
      n += object_count(b->objects);
    } else {
      ++n;
    }
  }
  return n;
}

TEST(PageContent, LayerOrderBlocksAndLooseObjects) {
  OfdPage page = page_of(
      "<Page><Layer ID='1'/><PageBlock><PathObject/></PageBlock>"
      "<Content><Layer ID='2'/><PathObject/><PageBlock><TextObject/></PageBlock><ImageObject/>"
      "</Content><Layer ID='3'/></Page>");
  // The model order is 1, 3, 2: layers directly under Page are collected before those under
  // Content, even where Content stands earlier in the text.
  ASSERT_EQ(page.layers.size(), 3u);
  EXPECT_EQ(page.layers[0].id, 1u);
  EXPECT_EQ(page.layers[1].id, 3u);  // direct children of Page come first
  EXPECT_EQ(page.layers[2].id, 2u);
  ASSERT_EQ(page.blocks.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<PathObject>(page.blocks[0].objects.at(0)));
  EXPECT_TRUE(std::holds_alternative<TextObject>(page.blocks[1].objects.at(0)));
  // In the source a PageBlock stands between this path and this image, yet both land in one block
  // placed after the explicit ones. At page level loose objects are gathered together, whereas a
  // layer keeps each run in its place.
  ASSERT_EQ(page.blocks[2].objects.size(), 2u);  // the loose path and image
  EXPECT_TRUE(std::holds_alternative<ImageObject>(page.blocks[2].objects[1]));

  auto back = round_trip(page);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  // Whole-value comparison, so the order settled by the first read (1, 3, 2) must also survive
  // writing and a second read.
  EXPECT_EQ(back->layers, page.layers);
  EXPECT_EQ(back->blocks, page.blocks);
}

TEST(PageContent, ContentWithOnlyABlockGivesOneEntry) {
  OfdPage page = page_of("<Page><Content><PageBlock><PathObject/></PageBlock></Content></Page>");
  // With no loose objects in Content, no empty block for them may be added, so the count is 1 and
  // not 2.
  EXPECT_EQ(page.blocks.size(), 1u);
  EXPECT_FALSE(find_child(write_page(OfdPage{}), "Content")) << "no content, no element";
}

// The drawing order of a layer is its document order: blocks and the runs
// of objects between them keep their places, in the model and written.
struct LayerOrderCase {
  const char* what;
  const char* layer;
  std::vector<std::pair<bool, std::size_t>> blocks;  // (loose, object count) in order
};

class LayerOrder : public ::testing::TestWithParam<LayerOrderCase> {};

// Checks the same order three ways: the grouping in the model, the written children against the
// source children, and a second parse against the first. The last one goes from element to
// element, without the byte form.
TEST_P(LayerOrder, BlocksKeepTheirPlaceAmongLooseObjects) {
  auto layer = parse_layer(xml(GetParam().layer));
  ASSERT_TRUE(layer.has_value());
  std::vector<std::pair<bool, std::size_t>> got;
  for (const PageBlock& b : layer->blocks) got.emplace_back(b.loose, b.objects.size());
  EXPECT_EQ(got, GetParam().blocks);
  XmlElement written = write_layer(*layer);
  XmlElement source = xml(GetParam().layer);
  // Must be an ASSERT: the loop below indexes the written children by the source's count.
  ASSERT_EQ(written.children.size(), source.children.size());
  for (std::size_t i = 0; i < source.children.size(); ++i) {
    EXPECT_EQ(written.children[i].name, source.children[i].name) << i;
    // The IDs tell apart children that share an element name, such as the paths 1 and 3 on either
    // side of a block. Where neither side has an ID, two absent values compare equal.
    EXPECT_EQ(attr_text(written.children[i], "ID"), attr_text(source.children[i], "ID")) << i;
  }
  auto back = parse_layer(written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *layer);
}

// Each explicit block ends the current run of loose objects. In the first case block 7 splits
// paths 1 and 3 into two runs of one object, giving three entries. In the third case the empty
// block stays as {false, 0}; it is neither dropped nor merged with its neighbour.
INSTANTIATE_TEST_SUITE_P(
    Orders, LayerOrder,
    ::testing::Values(
        LayerOrderCase{"a block drawn between two paths stays between them",
                       "<Layer><PathObject ID='1'/><PageBlock ID='7'><TextObject ID='2'/>"
                       "</PageBlock><PathObject ID='3'/></Layer>",
                       {{true, 1}, {false, 1}, {true, 1}}},
        LayerOrderCase{"a block drawn after text stays above it",
                       "<Layer><TextObject ID='1'/><TextObject ID='2'/><PageBlock>"
                       "<PathObject ID='3'/></PageBlock></Layer>",
                       {{true, 2}, {false, 1}}},
        LayerOrderCase{"two blocks in a row are two blocks",
                       "<Layer><PageBlock ID='1'/><PageBlock ID='2'><PathObject/></PageBlock>"
                       "</Layer>",
                       {{false, 0}, {false, 1}}},
        LayerOrderCase{"loose objects only", "<Layer><PathObject ID='1'/><ImageObject ID='2'/></Layer>",
                       {{true, 2}}}));

// Layers built in code, each read back through the byte form of a page:
// the blocks, their order and their nesting come back as they were.
struct LayerBlocksCase {
  const char* name;
  std::vector<PageBlock> blocks;
  // Direct children only. A loose block writes its objects straight into the Layer and adds 0, and
  // a block nested inside another is not seen at this level.
  std::size_t page_blocks_written;  // PageBlock children of the Layer element
};

class LayerBlocks : public ::testing::TestWithParam<LayerBlocksCase> {};

// The layer is written by itself to count its PageBlock elements, then as part of a page to go
// through the byte form. The count catches a loose group wrongly written as an element, which the
// comparison after reading back might not explain.
TEST_P(LayerBlocks, ReadBackAsWritten) {
  OfdPage page;
  Layer layer;
  layer.blocks = GetParam().blocks;
  page.layers.push_back(layer);
  XmlElement written = write_layer(layer);
  std::size_t page_blocks = 0;
  // The comparison yields 0 or 1, so the sum is the number of matching children.
  for (const XmlElement& child : written.children) page_blocks += child.name == "PageBlock";
  EXPECT_EQ(page_blocks, GetParam().page_blocks_written) << GetParam().name;
  auto back = round_trip(page);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  ASSERT_EQ(back->layers.size(), 1u);
  EXPECT_EQ(back->layers[0].blocks, layer.blocks) << GetParam().name;
}

// Distinct IDs make otherwise equal paths differ, so a swap or a move between blocks shows up in
// the comparison.
PathObject path_with_id(std::uint64_t id) {
  PathObject p;
  p.props.id = id;
  return p;
}

const PageObject kA{path_with_id(1)};
const PageObject kB{path_with_id(2)};
const PageObject kC{path_with_id(3)};

// The braces fill a PageBlock in the order objects, ID, loose; leaving out the last two gives an
// explicit block without an ID. Keep two loose blocks from standing next to each other in a case:
// nothing in the XML separates them, so they would read back as one. The last case expects 2
// although it holds three blocks, since the third is nested.
INSTANTIATE_TEST_SUITE_P(
    Groupings, LayerBlocks,
    ::testing::Values(
        LayerBlocksCase{"loose objects only", {PageBlock{{kA, kB}, {}, true}}, 0},
        LayerBlocksCase{"a block, then loose objects",
                        {PageBlock{{kA}}, PageBlock{{kB, kC}, {}, true}}, 1},
        LayerBlocksCase{"loose objects, then a block with an ID",
                        {PageBlock{{kA}, {}, true}, PageBlock{{kB, kC}, 4}}, 1},
        LayerBlocksCase{"two blocks", {PageBlock{{kA, kB}}, PageBlock{{kC}}}, 2},
        LayerBlocksCase{"an empty block first", {PageBlock{}, PageBlock{{kA}, {}, true}}, 1},
        LayerBlocksCase{"a nested block in the last one",
                        {PageBlock{{kA}}, PageBlock{{kB, PageObject(PageBlock{{kC}})}}},
                        2}));

// Unlike write_layer, which keeps explicit blocks, write_layer_objects adds only the objects to
// the given parent, depth first. The nested block's path therefore comes before the image that
// follows that block, and no PageBlock element appears.
TEST(Layer, NestedBlocksAreWrittenFlat) {
  PageBlock inner{{PageObject(PathObject{})}};
  PageBlock outer{{PageObject(inner), PageObject(ImageObject{})}};
  XmlElement parent;
  parent.name = "Layer";
  write_layer_objects(parent, outer);
  ASSERT_EQ(parent.children.size(), 2u);
  EXPECT_EQ(parent.children[0].name, "PathObject");
  EXPECT_EQ(parent.children[1].name, "ImageObject");
}

struct TypeCase {
  const char* type;  // nullptr: absent
  // Empty only when the attribute is absent; a value that is not recognised still gives a layer
  // type.
  std::optional<LayerType> expected;
  const char* written;  // nullptr: not written
};

class LayerTypes : public ::testing::TestWithParam<TypeCase> {};

// The standard's names and the lower-case names earlier versions wrote
// both read; the standard's are written.
TEST_P(LayerTypes, ReadBothSpellingsWriteTheStandardOne) {
  XmlElement e = xml("<Layer/>");
  if (GetParam().type) e = with_attr(e, "Type", GetParam().type);
  auto layer = parse_layer(e);
  ASSERT_TRUE(layer.has_value());
  EXPECT_EQ(layer->layer_type, GetParam().expected) << (GetParam().type ? GetParam().type : "-");
  XmlElement element = write_layer(*layer);
  auto written = attr_text(element, "Type");
  if (GetParam().written) {
    // Compares the optional itself, so a missing attribute fails the check without being
    // dereferenced.
    EXPECT_EQ(written, GetParam().written);
  } else {
    EXPECT_FALSE(written.has_value());
  }
}

// Matching is case-sensitive, and the lower-case form of Foreground is "fore". The last two rows
// are therefore unknown names: "foreground" and "BACKGROUND" read as Body without an error, and
// are written as Body, so the original text does not survive.
INSTANTIATE_TEST_SUITE_P(
    Values, LayerTypes,
    ::testing::Values(TypeCase{nullptr, std::nullopt, nullptr},
                      TypeCase{"Body", LayerType::Body, "Body"},
                      TypeCase{"body", LayerType::Body, "Body"},
                      TypeCase{"Background", LayerType::Background, "Background"},
                      TypeCase{"background", LayerType::Background, "Background"},
                      TypeCase{"Foreground", LayerType::Foreground, "Foreground"},
                      TypeCase{"fore", LayerType::Foreground, "Foreground"},
                      TypeCase{"foreground", LayerType::Body, "Body"},
                      TypeCase{"BACKGROUND", LayerType::Body, "Body"}));

TEST(Layer, AttributesAndTheirFaults) {
  auto layer = parse_layer(
      xml("<Layer ID='x' DrawParam='#4' UserID=' u ' Negative='true' Visible='false'/>"));
  ASSERT_TRUE(layer.has_value());
  // An unreadable ID is dropped and the layer still loads, while a DrawParam of '#4' is read as 4
  // with its hash ignored. UserID is free text and keeps its outer spaces.
  EXPECT_FALSE(layer->id.has_value());
  EXPECT_EQ(layer->draw_param, 4u);
  EXPECT_EQ(layer->user_id, " u ");
  EXPECT_EQ(layer->negative, true);
  EXPECT_EQ(layer->visible, false);
  auto back = parse_layer(write_layer(*layer));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *layer);

  // Booleans are strict, in contrast to the ID above: '0' is refused, and the fault inside one
  // layer fails the whole page.
  auto bad = parse_page(xml("<Page><Content><Layer Visible='0'/></Content></Page>"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "元素 <Layer> 属性 'Visible' 不是布尔值: '0'");
  // An error raised several levels down, in an action of an object of a layer, reaches the caller
  // of parse_page with its message unchanged.
  auto bad_object = parse_page(
      xml("<Page><Content><Layer><PathObject><Actions><Action/></Actions></PathObject></Layer>"
          "</Content></Page>"));
  ASSERT_FALSE(bad_object.has_value());
  EXPECT_EQ(bad_object.error().message, "元素 <Action> 缺少动作目标（Goto/URI/Sound/Movie）");
}

TEST(Page, TemplateReferencesAndArea) {
  OfdPage page = page_of(
      "<Page><Template ID='3' TemplateID='4'/><Template TemplateID='#4'/><Template "
      "ZOrder='Foreground'/>"
      "<Template ID='x'/><Area/><PageRes>R.xml</PageRes></Page>");
  // Four Template elements give two references. The first has both attributes and ID wins, giving
  // 3; '#4' gives 4; the one with neither attribute and the one whose ID is 'x' are skipped
  // without an error.
  EXPECT_EQ(page.template_ids, (std::vector<std::uint64_t>{3, 4}));
  // An empty Area is present with default contents, which differs from no Area at all. The
  // distinction has to survive writing, so an empty element is expected below.
  EXPECT_EQ(page.area, PageArea{});
  // The standard's PageRes child names the page's resource file.
  EXPECT_EQ(page.page_res, (std::vector<PageResource>{{"R.xml", std::nullopt}}));
  XmlElement written = write_page(page);
  const XmlElement* area = find_child(written, "Area");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->children.empty());
  const XmlElement* tmpl = find_child(written, "Template");
  ASSERT_NE(tmpl, nullptr);
  // The reference was read from ID but is written as TemplateID, and as the sole attribute.
  ASSERT_EQ(tmpl->attributes.size(), 1u);
  EXPECT_EQ(tmpl->attributes[0].name, "TemplateID");
  EXPECT_EQ(tmpl->attributes[0].value, "3");
}

// ---- page files and templates ------------------------------------------------------

PartMap parts_of(std::vector<std::pair<std::string, std::string>> files) {
  PartMap parts;
  for (auto& [path, text] : files)
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  return parts;
}

TEST(PageFile, CombiningTakesTheEntryOnlyForGaps) {
  PartMap parts = parts_of({
      {"/Doc_0/Pages/P0/Content.xml",
       "<Page><Content><Layer><PathObject/></Layer></Content></Page>"},
      {"/Doc_0/Pages/P1/Content.xml",
       "<Page ID='9' PageRes='Own.xml'><Template ID='5'/><Area><PhysicalBox>0 0 1 1</PhysicalBox>"
       "</Area></Page>"},
      {"/Doc_0/Pages/P2/Content.xml", "<Page><Broken"},
      {"/Doc_0/Pages/P3/Content.xml", "<Content/>"},
  });
  // The entry's values all differ from those in P1's file, so each check below shows which side
  // supplied the value.
  OfdPage entry;
  entry.id = 1;
  entry.template_ids = {2};
  entry.page_res = {{"Entry.xml", std::nullopt}};
  entry.area = PageArea{StBox{0, 0, 5, 5}};

  // Resolved against the folder of the document path passed in: "/Doc_0/Document.xml" with this
  // location gives "/Doc_0/Pages/P0/Content.xml".
  entry.base_loc = "Pages/P0/Content.xml";
  bool read = false;
  auto p0 = combine_page_file(parts, entry, "/Doc_0/Document.xml", &read);
  ASSERT_TRUE(p0.has_value());
  EXPECT_TRUE(read);
  // P0's file states only content, so the ID, template references, resources and area come from
  // the entry, and the layer from the file.
  EXPECT_EQ(p0->id, 1u);
  EXPECT_EQ(p0->template_ids, entry.template_ids);
  EXPECT_EQ(p0->page_res, entry.page_res);
  EXPECT_EQ(p0->area, entry.area);
  EXPECT_EQ(p0->layers.size(), 1u);

  entry.base_loc = "Pages/P1/Content.xml";
  auto p1 = combine_page_file(parts, entry, "/Doc_0/Document.xml");
  ASSERT_TRUE(p1.has_value());
  // P1's file states these fields itself, so they replace the entry's. Lists are replaced whole:
  // the result is {5}, not {2, 5}.
  EXPECT_EQ(p1->id, 9u);
  EXPECT_EQ(p1->template_ids, std::vector<std::uint64_t>{5});
  EXPECT_EQ(p1->page_res, (std::vector<PageResource>{{"Own.xml", std::nullopt}}));
  EXPECT_EQ(p1->area->physical_box, (StBox{0, 0, 1, 1}));
  // The location belongs to the entry and must remain after the file's content has been merged in.
  EXPECT_EQ(p1->base_loc, entry.base_loc);

  // A missing page file leaves the entry as it is; one that does not read
  // leaves it too, marked unread with the reason.
  const struct {
    const char* loc;
    std::optional<std::string> unread;
  } tolerated[] = {
      {"Pages/P2/Content.xml",
       "XML 错误: syntax error: tag not closed: `>` not found before end of input"},
      {"Pages/Missing.xml", std::nullopt},
  };
  // The flag is still true from the P0 call when the loop starts, so the first pass also shows
  // that combine_page_file clears it and does not merely leave it alone.
  for (const auto& t : tolerated) {
    entry.base_loc = t.loc;
    auto kept = combine_page_file(parts, entry, "/Doc_0/Document.xml", &read);
    ASSERT_TRUE(kept.has_value()) << t.loc;
    OfdPage expected = entry;
    expected.unread = t.unread;
    EXPECT_EQ(*kept, expected) << t.loc;
    EXPECT_FALSE(read) << t.loc;
  }

  // Well-formed XML with the wrong root is a hard error, while the broken XML of P2 is tolerated.
  entry.base_loc = "Pages/P3/Content.xml";
  auto wrong = combine_page_file(parts, entry, "/Doc_0/Document.xml");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().kind, OfdErrorKind::InvalidPackage);
  EXPECT_EQ(wrong.error().message,
            "/Doc_0/Pages/P3/Content.xml 根元素应为 <Page>，实际为 <Content>");
}

TEST(TemplatePage, LoadsOrGivesNone) {
  PartMap parts = parts_of({
      {"/Doc_0/Tpls/T0.xml",
       "<Template><Content><Layer><PathObject/></Layer></Content></Template>"},
      {"/Doc_0/Tpls/T1.xml", "<Page><Content><Layer Visible='no'/></Content></Page>"},
      {"/Doc_0/Tpls/T2.xml", "not xml <"},
  });
  OfdDocument doc;
  doc.folder = "Doc_0";
  doc.folder_path = "/Doc_0";
  TemplatePage entry;
  // The entry has no location yet, which counts as having no template page.
  EXPECT_FALSE(load_template_page(parts, doc, entry).has_value()) << "no BaseLoc";
  entry.base_loc = "Tpls/T0.xml";
  auto page = load_template_page(parts, doc, entry);
  // The root here is Template. The name is not checked, whereas combine_page_file insists on Page.
  ASSERT_TRUE(page.has_value()) << "any root name";
  EXPECT_EQ(page->layers.size(), 1u);
  // A bad attribute value, broken XML and a missing part all end the same way, with no page, so
  // the caller cannot tell them apart.
  for (const char* loc : {"Tpls/T1.xml", "Tpls/T2.xml", "Tpls/None.xml"}) {
    entry.base_loc = loc;
    EXPECT_FALSE(load_template_page(parts, doc, entry).has_value()) << loc;
  }
}

// ---- the nesting bound ---------------------------------------------------------------

// The depth of the deepest element of a tree (the root is 1).
std::size_t depth_of(const XmlElement& e) {
  // Stays 0 for an element without children, which gives that element depth 1.
  std::size_t deepest = 0;
  for (const XmlElement& c : e.children) deepest = std::max(deepest, depth_of(c));
  return deepest + 1;
}

TEST(WriteDepth, DeepBlocksAreFlattenedAndStillReadBack) {
  // Blocks nested far past the reader's limit, with a clipped, acting
  // path at the bottom: every level of it is written as deep as it may go.
  PathObject leaf;
  // The clip and the action are written as elements below the path, so the writer has to leave
  // room for them as well as for the path itself.
  leaf.props.clips.push_back(Clip{{path_cmd::MoveTo{0, 0}}, CtMatrix{}, std::nullopt, true});
  leaf.props.actions.push_back(Action{ActionEvent::Click, action::Goto{"#1"}});
  PageBlock block{{PageObject(leaf)}};
  // Wraps the first block 300 times, giving 301 nested blocks around a single path.
  for (int i = 0; i < 300; ++i) block = PageBlock{{PageObject(std::move(block))}};
  OfdPage page;
  page.blocks.push_back(block);
  Layer layer;
  // The same block goes into a layer too, where the Layer element takes up one more level and
  // leaves less room for nesting.
  layer.blocks.push_back(block);
  page.layers.push_back(layer);

  XmlElement written = write_page(page);
  EXPECT_LE(depth_of(written), kXmlMaxDepth);
  auto back = round_trip(page);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  ASSERT_EQ(back->blocks.size(), 1u);
  // Comparing whole blocks would fail, as flattening removes levels; object_count ignores blocks
  // and finds the one path.
  EXPECT_EQ(object_count(back->blocks[0].objects), 1u) << "the path survives";
  EXPECT_EQ(object_count(back->layers.at(0).blocks.at(0).objects), 1u);
}

TEST(WriteDepth, ABlockDirectlyUnderAPageAtTheLimitReadsBack) {
  // Page > PageBlock x N > PathObject at the reader's limit; writing moves
  // the blocks under Content, one level deeper.
  std::string text = "<Page>";
  // Page and PathObject take one level each, so the source is exactly as deep as the reader
  // allows. The added Content would make it one too deep unless a block is flattened: with a limit
  // of 10, 8 blocks give 10 levels, and 11 once moved.
  const std::size_t blocks = kXmlMaxDepth - 2;
  for (std::size_t i = 0; i < blocks; ++i) text += "<PageBlock>";
  text += "<PathObject Boundary='0 0 1 1'/>";
  for (std::size_t i = 0; i < blocks; ++i) text += "</PageBlock>";
  text += "</Page>";
  OfdPage page = page_of(text);
  auto back = round_trip(page);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  ASSERT_EQ(back->blocks.size(), 1u);
  EXPECT_EQ(object_count(back->blocks[0].objects), 1u);
}

TEST(WriteDepth, NestedPatternCellsStayWithinTheLimit) {
  PathObject inner;
  inner.props.boundary = StBox{0, 0, 1, 1};
  // Each turn makes the current path the cell of a pattern and fills a new path with that pattern.
  // The nesting grows through fill colours rather than blocks, so flattening blocks alone cannot
  // bound it.
  for (int i = 0; i < 60; ++i) {
    PatternColor pattern;
    pattern.width = 1;
    pattern.cell.push_back(PageObject(std::move(inner)));
    // The old path was moved into the cell, so a fresh one is assigned before its fill is set.
    inner = PathObject{};
    inner.props.fill_color = std::move(pattern);
  }
  OfdPage page;
  page.blocks.push_back(PageBlock{{PageObject(inner)}});
  XmlElement written = write_page(page);
  EXPECT_LE(depth_of(written), kXmlMaxDepth);
  // Only a successful read is required here; how many of the nested cells remain is not checked.
  auto back = round_trip(page);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
}

}  // namespace
}  // namespace ofd::model_page_content_test
