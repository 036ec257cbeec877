// Resource files: every record kind read from its forms, the faults that
// fail a whole file, the one written form and its round trip, lookups and
// the bounded reference chains, and how package reading loads public,
// document and page resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.h"
#include "core/model/resource.h"
#include "core/model/resource_lookup.h"
#include "core/document/package_reader.h"
#include "core/tests/model_xml_fixture.h"
#include "core/tests/package_compare.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_resource_test {
namespace {

using testing_support::zip_of;

using testing_fixture::xml;

// The root carries the ofd prefix while the records in inner mostly carry none, so these cases
// also rest on elements being matched without regard to their prefix. root_attrs is pasted
// straight after the namespace declaration and must therefore begin with a space. The result is
// handed back unchecked, because the fault cases need its error.
OfdResult<ResourceSet> resources_of(const std::string& inner, const std::string& root_attrs = "") {
  return parse_resources(xml("<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\"" + root_attrs +
                               ">" + inner + "</ofd:Res>"));
}

// A failed read is recorded as a test failure and an empty set is returned, so a table loop goes
// on to its next row. The streamed message is evaluated only on failure, which is why set.error()
// may stand there although a successful result holds no error.
ResourceSet read_ok(const std::string& inner) {
  auto set = resources_of(inner);
  EXPECT_TRUE(set.has_value()) << display_ofd_error(set.error()) << " for " << inner;
  return set ? *set : ResourceSet{};
}

// Turns an element into markup for failure messages; the comparisons themselves are made on the
// element trees.
std::string as_text(const XmlElement& e) {
  auto bytes = serialize_xml_document(e);
  return std::string(bytes.begin(), bytes.end());
}

// ---- records from their forms ------------------------------------------------

struct RecordCase {
  // Shown through SCOPED_TRACE, since all rows fail at the same source line and could not be told
  // apart otherwise.
  const char* name;
  std::string inner;  // children of Res
  // Compared whole. It is also the starting point of the round trip, so it has to be a set that
  // the writer can express and the reader gives back unchanged.
  ResourceSet want;
};

// One table serves two tests: inner must read as want, and want must come back equal after being
// written and read. A row added here is checked in both directions, so a form that reads correctly
// but whose model value does not survive writing will fail the second test.
std::vector<RecordCase> record_cases() {
  // Fields left out of a row are expected at their defaults, so leaving one out is a check too:
  // Type="image" must yield no media_type. Numbers follow different rules by field: ID="+7" gives
  // 7 while "-1" and " 3" give no ID, Relative="#3" gives 3, and the colour "#10 #20 #30" is
  // hexadecimal, giving 16, 32, 48. The containers list appears only when the layout is not the
  // plain one, as with two Fonts elements, where each entry holds the kind and its record count.
  return {
      {"colour space with Bits",
       R"(<ColorSpaces><ColorSpace ID="1" Type="RGB" Bits="8" Profile=" p.icc "/></ColorSpaces>)",
       {.color_spaces = {{.id = 1, .space_type = "RGB", .profile = " p.icc ", .bits = 8}}}},
      {"BitsPerComponent, the standard's name, wins over Bits",
       R"(<ColorSpaces><ColorSpace Type="Gray" BitsPerComponent="8" Bits="4"/></ColorSpaces>)",
       {.color_spaces = {{.space_type = "Gray", .bits = 8}}}},
      {"palette entries in order",
       R"(<ColorSpaces><ColorSpace Type="RGB"><Palette><CV> 0 0 0 </CV><CV>255 0 0</CV></Palette></ColorSpace></ColorSpaces>)",
       {.color_spaces = {{.space_type = "RGB", .palette = {"0 0 0", "255 0 0"}}}}},
      {"font CharSet read as Charset",
       R"(<Fonts><Font ID="1" CharSet="GB18030"/></Fonts>)",
       {.fonts = {{.id = 1, .charset = "GB18030"}}}},
      {"Bits with plus and the 32-bit maximum",
       R"(<ColorSpaces><ColorSpace Bits="+4294967295"/></ColorSpaces>)",
       {.color_spaces = {{.bits = 4294967295u}}}},
      {"duplicate IDs kept in order",
       R"(<ColorSpaces><ColorSpace ID="2" Type="A"/><ColorSpace ID="2" Type="B"/></ColorSpaces>)",
       {.color_spaces = {{.id = 2, .space_type = "A"}, {.id = 2, .space_type = "B"}}}},
      {"ID that does not read is absent, no error",
       R"(<ColorSpaces><ColorSpace ID="-1"/><ColorSpace ID="+7"/><ColorSpace ID=" 3"/></ColorSpaces>)",
       {.color_spaces = {{}, {.id = 7}, {}}}},
      {"font: child FontFile trimmed, flags",
       R"(<Fonts><Font ID="3" FontName="SimSun" FamilyName=" Song " Charset="GB18030" Bold="true" Italic="false"><FontFile>  font_3.ttf
          </FontFile></Font></Fonts>)",
       {.fonts = {{.id = 3,
                   .family_name = " Song ",
                   .charset = "GB18030",
                   .font_file = "font_3.ttf",
                   .font_name = "SimSun",
                   .bold = true,
                   .italic = false}}}},
      {"font: attribute FontFile wins over the child, even empty",
       R"(<Fonts><Font FontFile=""><FontFile>b.ttf</FontFile></Font><Font FontFile="a.ttf"/></Fonts>)",
       {.fonts = {{.font_file = ""}, {.font_file = "a.ttf"}}}},
      {"font: FontFile2 in both forms, no flags",
       R"(<Fonts><Font FontFile2="x.otf"/><Font><FontFile2> y.otf </FontFile2></Font></Fonts>)",
       {.fonts = {{.font_file2 = "x.otf"}, {.font_file2 = "y.otf"}}}},
      {"multimedia: standard image",
       R"(<MultiMedias><MultiMedia ID="4" Type="Image" Format="PNG"><MediaFile> img.png </MediaFile></MultiMedia></MultiMedias>)",
       {.multimedias =
            {{.id = 4, .format = "PNG", .media_file = "img.png", .media_type = MediaKind::Image}}}},
      {"multimedia: lower-case type is no kind",
       R"(<MultiMedias><MultiMedia Type="image" MediaFile="a.jpg"/></MultiMedias>)",
       {.multimedias = {{.media_file = "a.jpg"}}}},
      {"multimedia: video with duration, poster image and auto start",
       R"(<MultiMedias><MultiMedia Type="Video" Duration="12.5" AutoStart="true" ImageFile="p.png"/><MultiMedia Type="Audio"/></MultiMedias>)",
       {.multimedias = {{.duration = 12.5,
                         .image_file = "p.png",
                         .auto_start = true,
                         .media_type = MediaKind::Video},
                        {.media_type = MediaKind::Audio}}}},
      {"draw parameter: every attribute",
       R"(<DrawParams><DrawParam ID="5" Relative="#3" LineWidth="0.353" Cap="Round" Join="Bevel" MiterLimit="4" DashPattern="1 2.5" DashOffset="0.5" FillColor="255 0 0" StrokeColor="#10 #20 #30" Alpha="128"/></DrawParams>)",
       {.draw_params = {{.id = 5,
                         .relative = 3,
                         .line_width = 0.353,
                         .miter_limit = 4,
                         .dash_offset = 0.5,
                         .alpha = 128,
                         .dash_pattern = std::vector<double>{1, 2.5},
                         .fill_color = color::Rgb{255, 0, 0},
                         .stroke_color = color::Rgb{16, 32, 48},
                         .cap = CapStyle::Round,
                         .join = JoinStyle::Bevel}}}},
      {"draw parameter: colours as children, Value and its attributes; a shading not read",
       R"(<DrawParams><DrawParam><FillColor Value="0 0 0" ColorSpace="2" Alpha="80"/><StrokeColor Index="1"><AxialShd/></StrokeColor></DrawParam></DrawParams>)",
       {.draw_params = {{.fill_color = color::Rgb{0, 0, 0},
                         .fill_attrs = ColorAttrs{.color_space = 2, .alpha = 80}}}}},
      {"draw parameter: a Relative that does not read is absent",
       R"(<DrawParams><DrawParam Relative="x"/><DrawParam Relative=" 4"/></DrawParams>)",
       {.draw_params = {{}, {}}}},
      {"composite units: PageBlock children, then Content",
       R"(<CompositeGraphicUnits><CompositeGraphicUnit ID="6" Type="t" Width="10" Height="10"><PageBlock><PathObject ID="1"/></PageBlock><Content><PathObject ID="2"/><PathObject ID="3"/></Content></CompositeGraphicUnit></CompositeGraphicUnits>)",
       {.composite_units = {{.id = 6,
                             .unit_type = "t",
                             .width = 10,
                             .height = 10,
                             .blocks = {PageBlock{{PathObject{.props = {.id = 1}}}},
                                        PageBlock{{PathObject{.props = {.id = 2}},
                                                   PathObject{.props = {.id = 3}}}}}}}}},
      {"composite unit: size and images, objects in Content",
       R"(<CompositeGraphicUnits><CompositeGraphicUnit ID="6" Width="10.5" Height="3" Thumbnail="4" Substitution="5"><Content><PathObject ID="2"/></Content></CompositeGraphicUnit></CompositeGraphicUnits>)",
       {.composite_units = {{.id = 6,
                             .width = 10.5,
                             .height = 3,
                             .thumbnail = 4,
                             .substitution = 5,
                             .blocks = {PageBlock{{PathObject{.props = {.id = 2}}}}}}}}},
      {"composite units: every VectorG before every CompositeGraphicUnit",
       R"(<CompositeGraphicUnits><CompositeGraphicUnit ID="1"/></CompositeGraphicUnits><VectorGs><VectorG ID="2"/></VectorGs><VectorGs><VectorG ID="3"/></VectorGs>)",
       {.composite_units = {{.id = 2}, {.id = 3}, {.id = 1}},
        .containers = {{ResourceKind::CompositeGraphicUnits, 1},
                       {ResourceKind::CompositeGraphicUnits, 1},
                       {ResourceKind::CompositeGraphicUnits, 1}}}},
      {"two Fonts containers, an unknown child between them kept",
       R"(<Fonts><Font ID="1"/><Other ID="9"/></Fonts><Unknown/><Fonts><Font ID="2"/></Fonts>)",
       {.fonts = {{.id = 1}, {.id = 2}},
        .containers = {{ResourceKind::Fonts, 1}, {ResourceKind::Fonts, 1}},
        .kept = KeptXml(KeptXmlRecord{{}, {{XmlElement{"Unknown", {}, {}, {}}, "Fonts", 0}}})}},
      {"the plain layout leaves no container list",
       R"(<ColorSpaces><ColorSpace ID="1"/></ColorSpaces><DrawParams><DrawParam ID="2"/></DrawParams>)",
       {.color_spaces = {{.id = 1}}, .draw_params = {{.id = 2}}}},
      {"content ID of a composite unit",
       R"(<CompositeGraphicUnits><CompositeGraphicUnit ID="6"><Content ID="7"/></CompositeGraphicUnit></CompositeGraphicUnits>)",
       {.composite_units = {{.id = 6, .blocks = {PageBlock{}}, .content_id = 7}}}},
  };
}

TEST(Resources, RecordsFromTheirForms) {
  for (const RecordCase& c : record_cases()) {
    SCOPED_TRACE(c.name);
    // Equality covers the whole set, so a stray record, an unexpected container list or leftover
    // kept XML fails the row just as a wrong field does.
    EXPECT_EQ(read_ok(c.inner), c.want);
  }
}

// Covers the smallest files: a root with nothing in it, with and without its one attribute.
TEST(Resources, EmptyRootWithBaseLoc) {
  auto set = resources_of("", " BaseLoc=\" Res/ \"");
  ASSERT_TRUE(set.has_value());
  // The blanks around BaseLoc survive reading and writing; the value is not trimmed in the model,
  // just as a colour space Profile is not.
  EXPECT_EQ(*set, ResourceSet{.base_loc = " Res/ "});
  // An empty set writes no empty containers, and an absent base_loc writes no attribute, so the
  // default set becomes a bare Res element.
  EXPECT_EQ(write_resources(*set),
            (XmlElement{.name = "Res", .attributes = {{"BaseLoc", " Res/ "}}}));
  EXPECT_EQ(write_resources(ResourceSet{}), XmlElement{.name = "Res"});
}

// ---- faults that fail the whole file --------------------------------------------

struct FaultCase {
  const char* name;
  std::string inner;
  // Left empty for the two colour faults, whose wording is then free to change without breaking
  // this test.
  std::string message;  // the Parse message; empty: only the kind is checked
};

// Reading is all or nothing: a fault in one record gives an error in place of a set, never the
// records read before it.
TEST(Resources, OneBadRecordFailsTheFile) {
  // Contrast these with the tolerant fields in the record table: ID="-1" is merely absent, but
  // Bits="-8" refuses the file. The limit for Bits is exact, with 4294967295 accepted there and
  // 4294967296 refused here. When several flags are bad, the model's field order decides which is
  // reported: Italic stands first in the markup, yet FixedWidth is named. The last row puts good
  // records of three kinds ahead of the bad Cap to show that they do not rescue the file.
  const FaultCase cases[] = {
      {"Bits not a number", R"(<ColorSpaces><ColorSpace Bits="eight"/></ColorSpaces>)",
       "非法位数: 'eight'"},
      {"Bits empty", R"(<ColorSpaces><ColorSpace Bits=""/></ColorSpaces>)", "非法位数: ''"},
      {"Bits a lone sign", R"(<ColorSpaces><ColorSpace Bits="+"/></ColorSpaces>)", "非法位数: '+'"},
      {"Bits above 32 bits", R"(<ColorSpaces><ColorSpace Bits="4294967296"/></ColorSpaces>)",
       "非法位数: '4294967296'"},
      {"Bits negative", R"(<ColorSpaces><ColorSpace Bits="-8"/></ColorSpaces>)", "非法位数: '-8'"},
      {"font flag 1", R"(<Fonts><Font Bold="1"/></Fonts>)",
       "元素 <Font> 属性 'Bold' 不是布尔值: '1'"},
      {"font flag in other case", R"(<Fonts><Font Serif="True"/></Fonts>)",
       "元素 <Font> 属性 'Serif' 不是布尔值: 'True'"},
      {"first bad flag in field order", R"(<Fonts><Font Italic="x" FixedWidth="y"/></Fonts>)",
       "元素 <Font> 属性 'FixedWidth' 不是布尔值: 'y'"},
      {"media AutoStart", R"(<MultiMedias><MultiMedia AutoStart="yes"/></MultiMedias>)",
       "元素 <MultiMedia> 属性 'AutoStart' 不是布尔值: 'yes'"},
      {"media Duration", R"(<MultiMedias><MultiMedia Duration="10s"/></MultiMedias>)",
       "元素 <MultiMedia> 属性 'Duration' 不是数字: '10s'"},
      {"draw Join in lower case", R"(<DrawParams><DrawParam Join="miter"/></DrawParams>)",
       "未知连接样式: 'miter'"},
      {"draw Cap", R"(<DrawParams><DrawParam Cap="Flat"/></DrawParams>)", "未知线帽样式: 'Flat'"},
      {"draw LineWidth", R"(<DrawParams><DrawParam LineWidth="thin"/></DrawParams>)",
       "元素 <DrawParam> 属性 'LineWidth' 不是数字: 'thin'"},
      {"draw Alpha", R"(<DrawParams><DrawParam Alpha=""/></DrawParams>)",
       "元素 <DrawParam> 属性 'Alpha' 不是数字: ''"},
      {"draw DashPattern", R"(<DrawParams><DrawParam DashPattern="1 x"/></DrawParams>)",
       "数字串含非法数字: '1 x'"},
      {"draw FillColor attribute", R"(<DrawParams><DrawParam FillColor="0 0"/></DrawParams>)", ""},
      {"draw StrokeColor child",
       R"(<DrawParams><DrawParam><StrokeColor Value="300"/></DrawParam></DrawParams>)", ""},
      {"bad object in a composite unit",
       R"(<VectorGs><VectorG><PageBlock><PathObject Boundary="1 2"/></PageBlock></VectorG></VectorGs>)",
       "矩形区域应为 4 个数字: '1 2'"},
      {"bad object in a unit's Content",
       R"(<CompositeGraphicUnits><CompositeGraphicUnit><Content><PathObject Boundary="0 0 1 x"/></Content></CompositeGraphicUnit></CompositeGraphicUnits>)",
       "数字串含非法数字: '0 0 1 x'"},
      {"bad record after good ones of every kind",
       R"(<ColorSpaces><ColorSpace ID="1"/></ColorSpaces><Fonts><Font ID="2"/></Fonts><DrawParams><DrawParam ID="3"/><DrawParam ID="4" Cap="x"/></DrawParams>)",
       "未知线帽样式: 'x'"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = resources_of(c.inner);
    // Has to be an ASSERT, because the lines below call error(), which is only valid on a failed
    // result. It leaves the test function, so the rows after a wrongly accepted one are not run.
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().kind, OfdErrorKind::Parse);
    if (!c.message.empty()) {
      EXPECT_EQ(set.error().message, c.message);
    }
  }
}

// ---- the written form ----------------------------------------------------------

TEST(Resources, WrittenForm) {
  // The input deliberately uses spellings the writer does not produce. Relative="#3" comes out as
  // "3", Bits="+8" as BitsPerComponent="8", Duration="1e2" as "100", and the MediaFile and
  // FontFile attributes as child elements. Type="image" is not a known kind, so it is gone from
  // the output. Attribute order is fixed by the writer as well: Join precedes Cap in the input and
  // follows it in the result.
  ResourceSet set = read_ok(
      R"(<CompositeGraphicUnits><CompositeGraphicUnit ID="8" Width="5"><Content><PathObject ID="9"/></Content></CompositeGraphicUnit></CompositeGraphicUnits>)"
      R"(<DrawParams><DrawParam ID="5" Relative="#3" Join="Miter" Cap="Butt" DashPattern="1 2"><FillColor Value="0 0 0"/></DrawParam></DrawParams>)"
      R"(<MultiMedias><MultiMedia ID="4" Type="image" Format="PNG" MediaFile="a.png" Duration="1e2"/></MultiMedias>)"
      R"(<Fonts><Font ID="1" Bold="false" FontName="F" FontFile=" f.ttf "/></Fonts><Fonts><Font ID="2"/></Fonts>)"
      R"(<ColorSpaces><ColorSpace ID="7" Bits="+8" Type="CMYK"/></ColorSpaces>)");
  // The containers stay in the order and split they were read in.
  XmlElement want = xml(
      R"(<Res>)"
      R"(<CompositeGraphicUnits><CompositeGraphicUnit ID="8" Width="5"><Content><PathObject ID="9"><AbbreviatedData></AbbreviatedData></PathObject></Content></CompositeGraphicUnit></CompositeGraphicUnits>)"
      R"(<DrawParams><DrawParam ID="5" Relative="3" Cap="Butt" Join="Miter" DashPattern="1 2"><FillColor Value="0 0 0"/></DrawParam></DrawParams>)"
      R"(<MultiMedias><MultiMedia ID="4" Format="PNG" Duration="100"><MediaFile>a.png</MediaFile></MultiMedia></MultiMedias>)"
      R"(<Fonts><Font ID="1" Bold="false" FontName="F"><FontFile> f.ttf </FontFile></Font></Fonts><Fonts><Font ID="2"/></Fonts>)"
      R"(<ColorSpaces><ColorSpace ID="7" Type="CMYK" BitsPerComponent="8"/></ColorSpaces>)"
      R"(</Res>)");
  // Both trees are printed as markup on failure, so a difference in order or form can be read off
  // directly.
  EXPECT_EQ(write_resources(set), want) << as_text(write_resources(set)) << "\n" << as_text(want);
}

// Starts from the model value and not from the markup, so a row whose reading is broken can still
// show whether writing is. The element tree goes straight from writer to reader without passing
// through text, which leaves serialisation out of this check.
TEST(Resources, RoundTripOfEveryRecordCase) {
  for (const RecordCase& c : record_cases()) {
    SCOPED_TRACE(c.name);
    // Any form the writer chooses is acceptable here as long as it reads back to the same set; the
    // exact form is pinned by the test above.
    auto back = parse_resources(write_resources(c.want));
    ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
    EXPECT_EQ(*back, c.want);
  }
}

TEST(Resources, NonFiniteNumbersAreWrittenAsZero) {
  // One infinity and one NaN, because the two fail different tests for being finite. The
  // attributes must stay present with the value "0", not vanish, since an absent field would read
  // back as not set at all.
  DrawParam param{.line_width = std::numeric_limits<double>::infinity(),
                  .alpha = std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(write_draw_param(param),
            (XmlElement{.name = "DrawParam", .attributes = {{"LineWidth", "0"}, {"Alpha", "0"}}}));
}

// ---- lookup and bounded chains ----------------------------------------------------

// The later file wins, and within a file the later record; the index
// gives what the lookups give, ID by ID.
TEST(ResourceLookup, LaterFileAndLaterRecordOfAnIdWin) {
  // The three sets overlap on purpose. Font 1 is in pub and doc, font 2 in doc and twice in page,
  // and multimedia 3 in doc and twice in page, while 4, 5 and 6 occur once. That separates the
  // rule between files from the rule within a file.
  ResourceSet pub{.color_spaces = {{.id = 5}},
                  .fonts = {{.id = 1, .font_file = "a.ttf", .font_name = "public"}},
                  .draw_params = {{.id = 6}}};
  ResourceSet doc{.fonts = {{.id = 1, .font_name = "doc"}, {.id = 2, .font_name = "doc2"}},
                  .multimedias = {{.id = 3, .media_file = "i.png"}},
                  .composite_units = {{.id = 4}}};
  ResourceSet page{.fonts = {{.id = 2, .font_name = "page"}, {.id = 2, .font_name = "dup"}},
                   .multimedias = {{.id = 3, .media_file = "j.png"}, {.id = 3}}};
  // Sets and bases run in parallel, so the null second set keeps an empty base to hold its place;
  // without it doc would be paired with the wrong folder. The scope holds pointers to the sets,
  // which must outlive it and every record pointer looked up through it.
  ResourceScope scope{{&pub, nullptr, &doc, &page},
                      {"/Doc_0/Res.xml", "", "/Doc_0/Res/Res.xml", "/Doc_0/Pages/P/Res.xml"}};
  // Guards the dereferences that follow, as a lookup answers an unknown ID with null.
  ASSERT_NE(lookup_font(scope, 1), nullptr);
  EXPECT_EQ(lookup_font(scope, 1)->font_name, "doc");
  // Three records share ID 2: "doc2" in the earlier file, then "page" and "dup" in the last one.
  // The last record of the last file is taken.
  EXPECT_EQ(lookup_font(scope, 2)->font_name, "dup");
  EXPECT_EQ(lookup_font(scope, 7), nullptr);
  // Compares addresses, so it proves which of the two records with ID 3 was chosen: the second,
  // although it names no file.
  EXPECT_EQ(lookup_multimedia(scope, 3), &page.multimedias[1]);
  EXPECT_EQ(lookup_composite_unit(scope, 4), &doc.composite_units[0]);
  EXPECT_EQ(lookup_color_space(scope, 5), &pub.color_spaces[0]);
  EXPECT_EQ(lookup_draw_param(scope, 6), &pub.draw_params[0]);
  EXPECT_EQ(lookup_draw_param(ResourceScope{}, 6), nullptr);
  // A later record without a file leaves the earlier file standing.
  EXPECT_EQ(lookup_font_file(scope, 1), "/Doc_0/a.ttf");
  // Record lookup and file lookup part ways here. The last record 3 has no media file, so the
  // search steps back to the one before it, "j.png", which is in the same set and therefore
  // resolves against the page's base. It still wins over "i.png" in the document set.
  EXPECT_EQ(lookup_media_file(scope, 3), "/Doc_0/Pages/P/j.png");
  // Font 2 exists three times but never with a file, so there is nothing to fall back to.
  EXPECT_EQ(lookup_font_file(scope, 2), std::nullopt);

  // The index is built in one go for the whole scope and must agree with the single lookups,
  // including the different rules for records and for files.
  const ResourceIndex index = index_resources(scope);
  // The range covers the used IDs 1 to 6 and also 0 and 7, which no record has, so absence is
  // compared too.
  for (std::uint64_t id = 0; id < 8; ++id) {
    // Turns a missing key into null, the answer the lookups give; calling at() alone would throw.
    // Equal pointers then mean the very same record, not merely an equal one.
    auto at = [id](const auto& map) { return map.contains(id) ? map.at(id) : nullptr; };
    EXPECT_EQ(at(index.fonts), lookup_font(scope, id)) << id;
    EXPECT_EQ(at(index.multimedias), lookup_multimedia(scope, id)) << id;
    EXPECT_EQ(at(index.composite_units), lookup_composite_unit(scope, id)) << id;
    EXPECT_EQ(at(index.color_spaces), lookup_color_space(scope, id)) << id;
    EXPECT_EQ(at(index.draw_params), lookup_draw_param(scope, id)) << id;
    // Files are paths and not pointers, so a missing key becomes an empty optional to match the
    // file lookups.
    auto file = [id](const auto& map) {
      return map.contains(id) ? std::optional(map.at(id)) : std::nullopt;
    };
    EXPECT_EQ(file(index.font_files), lookup_font_file(scope, id)) << id;
    EXPECT_EQ(file(index.media_files), lookup_media_file(scope, id)) << id;
  }
}

TEST(ResourceLookup, ScopeOfAPage) {
  OfdDocument doc;
  doc.folder_path = "/Doc_0";
  // Its public_res_base is left unset on purpose, so that the fallback base can be checked at the
  // end of the test. Fonts 1 and 3 are there to be overridden by the document and by a page
  // resource.
  doc.public_res = ResourceSet{.fonts = {{.id = 1, .font_name = "public"}, {.id = 3}}};
  doc.document_res = ResourceSet{.fonts = {{.id = 1, .font_name = "document"}, {.id = 2}}};
  doc.document_res_base = "/Doc_0/Res/Res.xml";
  OfdPage page;
  page.base_loc = "Pages/Page_0/Content.xml";
  // The entries cover each way to find a base: a plain location, a relative BaseLoc, no location
  // at all, and a rooted BaseLoc. "Missing.xml" has a location but no resources, as after a file
  // that could not be found.
  page.page_res = {
      {"Pages/Page_0/PageRes.xml", ResourceSet{.fonts = {{.id = 2, .font_name = "page"}}}},
      {"Missing.xml", std::nullopt},
      {"Pages/More.xml",
       ResourceSet{.fonts = {{.id = 3, .font_file = "m.ttf", .font_name = "more"}},
                   .base_loc = "Fonts/"}},
      {std::nullopt, ResourceSet{.fonts = {{.id = 4, .font_file = "n.ttf"}}}},
      {"Pages/Page_0/Rooted.xml",
       ResourceSet{.fonts = {{.id = 5, .font_file = "r.ttf"}}, .base_loc = "/Doc_0/Fonts/"}}};
  // The order is public, document, then the page's own sets as listed, and the later one wins. So
  // font 1 comes from the document, font 2 from the first page set, and font 3 from
  // "Pages/More.xml", ahead of the nameless public one.
  ResourceScope with_page = resource_scope_of(doc, &page);
  EXPECT_EQ(lookup_font(with_page, 1)->font_name, "document");
  EXPECT_EQ(lookup_font(with_page, 2)->font_name, "page");
  EXPECT_EQ(lookup_font(with_page, 3)->font_name, "more");
  // Traced: "Pages/More.xml" lies under /Doc_0, its BaseLoc "Fonts/" is taken from that file's own
  // folder, giving /Doc_0/Pages/Fonts/, and the font file name is added to it.
  EXPECT_EQ(lookup_font_file(with_page, 3), "/Doc_0/Pages/Fonts/m.ttf");
  // A set made in memory lies beside the page file.
  EXPECT_EQ(lookup_font_file(with_page, 4), "/Doc_0/Pages/Page_0/n.ttf");
  // A BaseLoc that begins with "/" is the folder itself, from the package root.
  EXPECT_EQ(lookup_font_file(with_page, 5), "/Doc_0/Fonts/r.ttf");
  // Without a page the document's font 2 is found again. The record exists but has no name, so
  // this is an empty optional and not a failed lookup.
  EXPECT_EQ(lookup_font(resource_scope_of(doc), 2)->font_name, std::nullopt);
  // An empty document adds no sets, and of the five page entries the one without resources is left
  // out, which makes 4.
  EXPECT_EQ(resource_scope_of(OfdDocument{}, &page).sets.size(), 4u);
  EXPECT_EQ(with_page.bases.front(), "/Doc_0/DocumentRes.xml");  // no kept base
  EXPECT_EQ(with_page.bases[1], "/Doc_0/Res/Res.xml");
}

// A resolved parameter keeps the ID it was asked for and takes each unset value from the nearest
// parameter up the Relative chain.
TEST(ResourceLookup, DrawParamChains) {
  struct Case {
    const char* name;
    std::vector<DrawParam> params;
    std::uint64_t id;
    // Empty when the starting ID itself is not found; a chain that breaks later still gives what
    // was gathered up to there.
    std::optional<DrawParam> want;
  };
  // In the second row the width 1 comes from parameter 1 itself, the Round cap from 2, which hides
  // Square in 3, and alpha and fill colour from 3. No expected value has a relative, because the
  // link is used up by resolving. The two cyclic rows must end and still give the values of every
  // parameter in the cycle.
  const Case cases[] = {
      {"no such parameter", {{.id = 1}}, 2, std::nullopt},
      {"nearest value wins, gaps from further up",
       {{.id = 1, .relative = 2, .line_width = 1},
        {.id = 2, .relative = 3, .line_width = 2, .cap = CapStyle::Round},
        {.id = 3, .alpha = 9, .fill_color = color::Gray{5}, .cap = CapStyle::Square}},
       1,
       DrawParam{.id = 1,
                 .line_width = 1,
                 .alpha = 9,
                 .fill_color = color::Gray{5},
                 .cap = CapStyle::Round}},
      {"a Relative that is not found ends the chain",
       {{.id = 1, .relative = 7, .miter_limit = 3}},
       1,
       DrawParam{.id = 1, .miter_limit = 3}},
      {"a parameter naming itself",
       {{.id = 1, .relative = 1, .alpha = 2}},
       1,
       DrawParam{.id = 1, .alpha = 2}},
      {"a cycle of two",
       {{.id = 1, .relative = 2, .line_width = 1},
        {.id = 2, .relative = 1, .join = JoinStyle::Bevel}},
       1,
       DrawParam{.id = 1, .line_width = 1, .join = JoinStyle::Bevel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceSet set{.draw_params = c.params};
    // The scope gets no bases here, which is enough because draw parameters do not name files.
    EXPECT_EQ(resolve_draw_param(ResourceScope{{&set}}, c.id), c.want);
  }
}

// The bound counts parameters, not links. With kMaxDrawParamChain - 1 links there are exactly
// kMaxDrawParamChain parameters, so the last is still read; one more link puts it just outside.
TEST(ResourceLookup, DrawParamChainBeyondTheBoundIsAbsent) {
  // 1 -> 2 -> ... -> n; only the last one has a line width.
  for (std::size_t links : {kMaxDrawParamChain - 1, kMaxDrawParamChain}) {
    ResourceSet set;
    for (std::uint64_t i = 1; i <= links; ++i)
      set.draw_params.push_back({.id = i, .relative = i + 1});
    // Only this last parameter has a width, so whether the width shows up tells whether the walk
    // reached it.
    set.draw_params.push_back({.id = links + 1, .line_width = 7});
    auto param = resolve_draw_param(ResourceScope{{&set}}, 1);
    // Going past the bound does not make the whole result absent; the parameter is still returned,
    // just without values from beyond.
    ASSERT_TRUE(param.has_value());
    if (links + 1 == kMaxDrawParamChain) {
      EXPECT_EQ(param->line_width, 7.0) << "the last parameter within the bound counts";
    } else {
      EXPECT_EQ(param->line_width, std::nullopt) << "beyond the bound nothing is taken";
    }
  }
}

// An object_id of 0 leaves the ID unset, and the walk test below prints such an object as 0.
PageObject composite(std::uint64_t unit, std::uint64_t object_id = 0) {
  CompositeObject object{.resource_id = unit};
  if (object_id) object.props.id = object_id;
  return object;
}

PageObject path(std::uint64_t object_id) {
  return PathObject{.props = {.id = object_id}};
}

TEST(ResourceLookup, CompositeWalkOrderAndChain) {
  // Unit 1 draws unit 2 through object 11, holds a nested block around path 12, and ends with a
  // reference to unit 9, which is not defined in the set.
  ResourceSet set{.composite_units = {
                      {.id = 1,
                       .blocks = {PageBlock{{path(10), composite(2, 11)}},
                                  PageBlock{{PageBlock{{path(12)}}, composite(9)}}}},
                      {.id = 2, .blocks = {PageBlock{{path(20)}}}},
                  }};
  std::vector<std::string> seen;
  // The chain passed to the visitor holds the composite objects through which the walk has come,
  // so its size is 0 for objects lying directly in the starting unit.
  auto walk = walk_composite_unit(
      ResourceScope{{&set}}, 1,
      [&](const PageObject& object, std::span<const CompositeObject* const> chain) {
        // Labels read as ID@depth. A nested block has no props member, so the compile-time check
        // gives it a fixed word in place of an ID.
        std::string label = std::visit(
            [](const auto& kind) -> std::string {
              if constexpr (requires { kind.props; }) {
                return std::to_string(kind.props.id.value_or(0));
              } else {
                return "block";
              }
            },
            object.variant());
        seen.push_back(label + "@" + std::to_string(chain.size()));
      });
  // The walk goes depth first and visits a container before its contents. Object 11 is followed at
  // once by path 20 of unit 2, at depth 1. The nested block is visited itself and then path 12,
  // still at depth 0, because a block does not lengthen the chain. The final 0@0 is the reference
  // to unit 9: the object is visited, but nothing follows.
  EXPECT_EQ(seen, (std::vector<std::string>{"10@0", "11@0", "20@1", "block@0", "12@0", "0@0"}));
  EXPECT_EQ(walk.visited, 6u);
  // A reference to an unknown unit simply ends there and does not count as truncation; the flag is
  // for the bounds.
  EXPECT_FALSE(walk.truncated);
  // An unknown starting unit gives an empty walk, not an error.
  EXPECT_EQ(walk_composite_unit(ResourceScope{{&set}}, 5, [](auto&&...) {}).visited, 0u);
}

// Units may refer to each other in circles, so two bounds keep the walk finite: one on nesting and
// one on the total number of visits.
TEST(ResourceLookup, SelfReferringUnitsStopAtTheBounds) {
  struct Case {
    const char* name;
    std::vector<CompositeGraphicUnit> units;
    // An exact count, so a bound that is off by one in either direction fails.
    std::size_t visited;
  };
  // With one reference per unit, each level adds a single visit and the nesting bound decides.
  // With two, the levels could hold 2, 4, 8 and more visits, so the nesting bound alone would
  // allow exponential work and the visit bound has to stop it first.
  const Case cases[] = {
      // one composite object per unit level: one visit per level entered
      {"unit drawing itself",
       {{.id = 1, .blocks = {PageBlock{{composite(1)}}}}},
       kMaxCompositeNesting},
      {"two units drawing each other",
       {{.id = 1, .blocks = {PageBlock{{composite(2)}}}},
        {.id = 2, .blocks = {PageBlock{{composite(1)}}}}},
       kMaxCompositeNesting},
      // two self references per level would double at every level
      {"unit drawing itself twice",
       {{.id = 1, .blocks = {PageBlock{{composite(1), composite(1)}}}}},
       kMaxCompositeVisits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceSet set{.composite_units = c.units};
    std::size_t deepest = 0;
    auto walk =
        walk_composite_unit(ResourceScope{{&set}}, 1,
                            [&](const PageObject&, std::span<const CompositeObject* const> chain) {
                              deepest = std::max(deepest, chain.size());
                            });
    EXPECT_EQ(walk.visited, c.visited);
    EXPECT_TRUE(walk.truncated);
    // The chain is empty on the first level, so with kMaxCompositeNesting levels entered its
    // greatest length is one less than the bound.
    EXPECT_LT(deepest, kMaxCompositeNesting);
  }
}

// ---- loading into documents and pages ---------------------------------------------

const std::string kOfd =
    "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\"><ofd:DocBody>"
    "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";

// common_extra lands inside CommonData, where the document's resource files are named, and pages
// inside Pages. Both are pasted as markup, so they must bring the ofd prefix themselves where they
// want it.
std::string document(const std::string& common_extra, const std::string& pages = "") {
  return "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
         "<ofd:MaxUnitID>3</ofd:MaxUnitID>" +
         common_extra + "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages></ofd:Document>";
}

const std::string kFontRes = "<Res><Fonts><Font ID='1' FontName='F'/></Fonts></Res>";

// Public and document resources are optional extras to the reader: a file that is missing, not
// well-formed or refused leaves its set absent, and the package still opens.
TEST(ResourceLoading, PublicAndDocumentResourcesWithTheirBases) {
  struct Case {
    const char* name;
    testing_support::PartList parts;
    // An empty optional here also means that the set itself must be absent, not just its base.
    std::optional<std::string> public_base;
    std::optional<std::string> document_base;
  };
  // The base is a file path made up from a folder and the fixed name Res.xml, whatever the
  // resource file is called. Without BaseLoc the folder is the document's. 'Res//' gives
  // /Doc_0/Res/Res.xml with the extra slashes removed, '/Pics//' starts at the package root and
  // gives /Pics/Res.xml, and '/' alone gives /Res.xml.
  const Case cases[] = {
      {"no BaseLoc",
       {{"Doc_0/PublicRes.xml", kFontRes}, {"Doc_0/DocumentRes.xml", kFontRes}},
       "/Doc_0/Res.xml",
       "/Doc_0/Res.xml"},
      {"BaseLoc with trailing slashes, any root name",
       {{"Doc_0/PublicRes.xml", "<Res BaseLoc='Res//'/>"},
        {"Doc_0/DocumentRes.xml", "<Whatever BaseLoc='Res/Sub'/>"}},
       "/Doc_0/Res/Res.xml",
       "/Doc_0/Res/Sub/Res.xml"},
      {"BaseLoc from the package root, with or without trailing slashes",
       {{"Doc_0/PublicRes.xml", "<Res BaseLoc='/Doc_0/Res'/>"},
        {"Doc_0/DocumentRes.xml", "<Res BaseLoc='/Pics//'/>"}},
       "/Doc_0/Res/Res.xml",
       "/Pics/Res.xml"},
      {"BaseLoc of the package root itself",
       {{"Doc_0/PublicRes.xml", "<Res BaseLoc='/'/>"}},
       "/Res.xml",
       std::nullopt},
      {"missing and not well-formed are absent",
       {{"Doc_0/DocumentRes.xml", "<Res><Fonts>"}},
       std::nullopt,
       std::nullopt},
      {"a refused file is absent and does not fail the read",
       {{"Doc_0/PublicRes.xml", "<Res><Fonts><Font Bold='1'/></Fonts></Res>"},
        {"Doc_0/DocumentRes.xml", "<Res BaseLoc='R'/>"}},
       std::nullopt,
       "/Doc_0/R/Res.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PartList parts = c.parts;
    parts.push_back({"OFD.xml", kOfd});
    // Document.xml names both resource files in every case, so a case produces a missing file just
    // by leaving the part out.
    parts.push_back(
        {"Doc_0/Document.xml", document("<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                                        "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>")});
    auto pkg = read_package(zip_of(parts));
    ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
    const OfdDocument& doc = pkg->documents[0];
    EXPECT_EQ(doc.public_res_base, c.public_base);
    // Set and base must appear together; a base without a set, or the reverse, would leave the
    // resource scope inconsistent.
    EXPECT_EQ(doc.public_res.has_value(), c.public_base.has_value());
    EXPECT_EQ(doc.document_res_base, c.document_base);
    EXPECT_EQ(doc.document_res.has_value(), c.document_base.has_value());
  }
}

// Page resources are handled more strictly than the document's: a missing file is tolerated, but
// one that is present and cannot be read fails the whole package.
TEST(ResourceLoading, PageResources) {
  struct Case {
    const char* name;
    std::string pages;  // Page entries of Document.xml
    testing_support::PartList parts;
    // Only checked for a successful read, so the failing cases leave it empty.
    std::vector<bool> loaded;  // per page: resources present
    std::string error;         // display text of a failed read; empty: success
  };
  const std::string good = "<Res><Fonts><Font ID='9'/></Fonts></Res>";
  // The second case puts R.xml beside Document.xml and none beside the page file, so resolving
  // against the page's folder would find nothing. The third has a resource file that does exist
  // but must stay unloaded, because the entry's page file does not.
  const Case cases[] = {
      {"entry without BaseLoc, resolved against Document.xml",
       "<ofd:Page ID='1' PageRes='Pages/R.xml'/>",
       {{"Doc_0/Pages/R.xml", good}},
       {true},
       ""},
      {"the page file's PageRes, resolved against Document.xml, not the page file",
       "<ofd:Page ID='1' BaseLoc='Pages/Page_0/Content.xml'/>",
       {{"Doc_0/Pages/Page_0/Content.xml", "<Page PageRes='R.xml'/>"}, {"Doc_0/R.xml", good}},
       {true},
       ""},
      {"an entry whose page file is missing loads none",
       "<ofd:Page ID='1' BaseLoc='Pages/P.xml' PageRes='R.xml'/>",
       {{"Doc_0/R.xml", good}},
       {false},
       ""},
      {"a missing resource file is tolerated",
       "<ofd:Page ID='1' PageRes='None.xml'/>",
       {},
       {false},
       ""},
      {"a resource file that is not well-formed fails the read",
       "<ofd:Page ID='1' PageRes='R.xml'/>",
       {{"Doc_0/R.xml", "<Res><Fonts>"}},
       {},
       "XML 错误"},
      {"a refused resource file fails the read",
       "<ofd:Page ID='1' PageRes='R.xml'/>",
       {{"Doc_0/R.xml", "<Res><DrawParams><DrawParam Join='miter'/></DrawParams></Res>"}},
       {},
       "数据解析错误: 未知连接样式: 'miter'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PartList parts = c.parts;
    parts.push_back({"OFD.xml", kOfd});
    parts.push_back({"Doc_0/Document.xml", document("", c.pages)});
    auto pkg = read_package(zip_of(parts));
    if (!c.error.empty()) {
      ASSERT_FALSE(pkg.has_value());
      // Compares only the beginning, so the parser's own detail after the XML error prefix may
      // vary.
      EXPECT_TRUE(display_ofd_error(pkg.error()).starts_with(c.error))
          << display_ofd_error(pkg.error());
      continue;
    }
    ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
    const auto& pages = pkg->documents[0].root.pages;
    // Guards the indexing of c.loaded in the loop below.
    ASSERT_EQ(pages.size(), c.loaded.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // A page without any resource entry and one whose first entry holds no resources both count
      // as not loaded.
      const bool loaded = !pages[i].page_res.empty() && pages[i].page_res[0].resources;
      EXPECT_EQ(loaded, c.loaded[i]) << "page " << i;
      // EXPECT_EQ does not stop the test, so loaded is checked again before the optional is
      // dereferenced. The ID 9 then shows that the content was parsed and not merely that some set
      // exists.
      if (loaded && c.loaded[i]) {
        EXPECT_EQ(pages[i].page_res[0].resources->fonts.at(0).id, 9u);
      }
    }
  }
}

}  // namespace
}  // namespace ofd::model_resource_test
