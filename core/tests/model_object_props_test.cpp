// Common object properties, clips and actions: the reading order and its
// messages, the tolerated values, the TransFlag and event folding, the
// actions the model does not keep, and writing back.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/model/page_object.h"
#include "core/model/resource.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_object_props_test {
namespace {

using testing_fixture::xml;

// Checks how page objects, their graphic properties, clips and actions are read from XML and
// written back. XML literals go through the fixture's xml() to a parse function, and the record
// that comes out is compared field by field or as a whole. The round-trip tests hand a record to
// the matching write function, parse the result and compare again, changing the expected record
// first where writing puts the same meaning in another form. Tables of cases drive the
// parameterised suites, and props_of takes the other tests from a list literal to the properties
// of its first object. The tests share constant data only, so they can run in any order.
struct PropsReject {
  const char* xml;
  OfdErrorKind kind;
  const char* message;
};

class PropsRejects : public ::testing::TestWithParam<PropsReject> {};

// One faulty object fails the whole list: the first case has a good PathObject ahead of the bad
// one, and still no objects come back. The message is compared in full, so any change of wording
// in the parser has to be made in the table too.
TEST_P(PropsRejects, FailTheWholeList) {
  auto got = parse_page_objects(xml(GetParam().xml));
  // An ASSERT, because error() may be read only when there is no value; the failure ends the test
  // before the lines below.
  ASSERT_FALSE(got.has_value()) << GetParam().xml;
  EXPECT_EQ(got.error().kind, GetParam().kind);
  EXPECT_EQ(got.error().message, GetParam().message);
}

// Text that is there but cannot be read gives the kind Parse, and the message quotes it. A missing
// target or required attribute gives the kind Xml. In the Goto case neither a Dest attribute nor a
// PageID on the Dest child names a page, so the message asks for the attribute. The nested
// PageBlock case shows that a fault two blocks down still fails the outer list.
INSTANTIATE_TEST_SUITE_P(
    Messages, PropsRejects,
    ::testing::Values(
        PropsReject{"<L><PathObject/><PathObject Cap='round'/></L>", OfdErrorKind::Parse,
                    "未知线帽样式: 'round'"},
        PropsReject{"<L><TextObject Join='miter'/></L>", OfdErrorKind::Parse,
                    "未知连接样式: 'miter'"},
        PropsReject{"<L><ImageObject Visible='1'/></L>", OfdErrorKind::Parse,
                    "元素 <ImageObject> 属性 'Visible' 不是布尔值: '1'"},
        PropsReject{"<L><PathObject LineWidth='thin'/></L>", OfdErrorKind::Parse,
                    "元素 <PathObject> 属性 'LineWidth' 不是数字: 'thin'"},
        PropsReject{"<L><PathObject Boundary='0 0 1'/></L>", OfdErrorKind::Parse,
                    "矩形区域应为 4 个数字: '0 0 1'"},
        PropsReject{"<L><PathObject Ctm='1 0 0 1'/></L>", OfdErrorKind::Parse,
                    "变换矩阵应为 6 个数字: '1 0 0 1'"},
        // the first fault in reading order wins: Boundary before Cap
        PropsReject{"<L><PathObject Cap='x' Boundary='1'/></L>", OfdErrorKind::Parse,
                    "矩形区域应为 4 个数字: '1'"},
        PropsReject{"<L><PageBlock><PageBlock><VideoObject Alpha='a'/></PageBlock></PageBlock></L>",
                    OfdErrorKind::Parse, "元素 <VideoObject> 属性 'Alpha' 不是数字: 'a'"},
        PropsReject{"<L><CompositeObject FillColor='1 2'/></L>", OfdErrorKind::Parse,
                    "颜色分量数量非法: '1 2'"},
        PropsReject{"<L><PathObject><Clips><Clip><Gpts>M 1</Gpts></Clip></Clips></PathObject></L>",
                    OfdErrorKind::Parse, "路径指令 M 需要 2 个参数，得到 1 个"},
        PropsReject{"<L><PathObject><Actions><Action/></Actions></PathObject></L>",
                    OfdErrorKind::Xml, "元素 <Action> 缺少动作目标（Goto/URI/Sound/Movie）"},
        PropsReject{"<L><PathObject><Actions><Action><Goto><Dest Type='Fit'/></Goto></Action>"
                    "</Actions></PathObject></L>",
                    OfdErrorKind::Xml, "元素 <Goto> 缺少必填属性 'Dest'"},
        PropsReject{"<L><PathObject><Actions><Action><URI/></Action></Actions></PathObject></L>",
                    OfdErrorKind::Xml, "元素 <URI> 缺少必填属性 'URI'"}));

// Returns the properties of the first object in the list. A parse error is recorded with EXPECT
// and default properties are returned, since ASSERT cannot be used in a function that returns a
// value; the calling test then runs on with the defaults. An empty list gives the defaults as
// well, without recording a failure.
GraphicProps props_of(std::string_view text) {
  auto objects = parse_page_objects(xml(text));
  EXPECT_TRUE(objects.has_value()) << (objects ? "" : display_ofd_error(objects.error()));
  if (!objects || objects->empty()) return {};
  return std::visit(
      [](const auto& o) -> GraphicProps {
        // The lambda is compiled for each type the variant can hold, so the member is tested for
        // at compile time; an object type without props takes the other branch. The explicit
        // return type is what lets that branch return an empty brace list.
        if constexpr (requires { o.props; }) {
          return o.props;
        } else {
          return {};
        }
      },
      (*objects)[0].variant());
}

// These values are accepted or dropped where the table above shows others failing the list, so
// each attribute has its own degree of strictness: LineWidth='thin' is an error, while
// DrawParam='five' only leaves the field unset.
TEST(GraphicProps, ToleratedValuesAndAlternativeNames) {
  GraphicProps p = props_of(
      "<L><PathObject ID='x' DrawParam='#5' Ctm='1 0 0 1 3 4' Alpha='300' DashPattern=''/></L>");
  // An ID that is not a number is dropped, and the object is kept.
  EXPECT_FALSE(p.id.has_value());
  // A leading '#' before the number is accepted here.
  EXPECT_EQ(p.draw_param, 5u);
  EXPECT_EQ(p.ctm, (CtMatrix{1, 0, 0, 1, 3, 4}));
  // Reading does not clamp Alpha to 255; that happens when it is written.
  EXPECT_EQ(p.alpha, 300);
  // An empty DashPattern is a present but empty list, not an unset field.
  EXPECT_EQ(p.dash_pattern, std::vector<double>{});

  // When both spellings are there, CTM wins over Ctm.
  GraphicProps both = props_of("<L><PathObject CTM='2 0 0 2 0 0' Ctm='1 0 0 1 0 0'/></L>");
  EXPECT_EQ(both.ctm, (CtMatrix{2, 0, 0, 2, 0, 0}));

  GraphicProps loose = props_of("<L><ImageObject DrawParam='five'/></L>");
  EXPECT_FALSE(loose.draw_param.has_value());

  // With no attributes the result equals a default record, so the parser must not fill in default
  // values of its own.
  GraphicProps none = props_of("<L><PathObject/></L>");
  EXPECT_EQ(none, GraphicProps{});
}

// Fills the properties with values that survive writing, sends them through write_path_object and
// parse_path_object, and compares the whole record, so a field lost on either side shows up as a
// difference.
TEST(GraphicProps, WrittenAttributesReadBackEqual) {
  GraphicProps p;
  p.id = 7;
  p.boundary = StBox{1, 2, 3, 4};
  p.name = "a\"b";
  p.visible = false;
  p.draw_param = 9;
  p.ctm = CtMatrix{1, 0, 0, 1, 0.5, -0.0};
  p.line_width = 0.25;
  p.cap = CapStyle::Square;
  p.join = JoinStyle::Bevel;
  p.miter_limit = 4;
  p.dash_pattern = std::vector<double>{1, 2.5};
  p.dash_offset = 0;
  // Above 1, so it already counts as a level and comes back as 200. A fraction such as 0.5 would
  // come back as 128 and break the comparison.
  p.alpha = 200;
  p.fill_color = ColorValue(color::Rgb{1, 2, 3});
  p.stroke_color = AxialColor{{0, 0}, {1, 1}, {ColorSegment{0, color::Rgb{4, 4, 4}}}};
  // Both clips have a Boundary, which keeps their commands as they are; without one they would be
  // made relative to a computed box. The last two flags are opposite in the two clips, so swapping
  // them in the reader or the writer would be noticed.
  p.clips.push_back(Clip{{path_cmd::MoveTo{0, 0}, path_cmd::Close{}}, CtMatrix{},
                         StBox{0, 0, 1, 1}, false, true, false});
  p.clips.push_back(
      Clip{{path_cmd::LineTo{1, 1}}, std::nullopt, StBox{2, 3, 1, 1}, false, false, true});
  p.actions.push_back(Action{ActionEvent::MouseExit, action::Uri{"http://x"}});
  p.actions.push_back(Action{ActionEvent::Click, action::Goto{"#12"}});
  p.actions.push_back(Action{ActionEvent::MouseUp, action::Goto{"named"}});
  p.actions.push_back(Action{ActionEvent::MouseDown, action::Sound{std::nullopt}});
  p.actions.push_back(Action{ActionEvent::MouseEnter, action::Movie{3}});
  PathObject path;
  path.props = p;
  XmlElement written = write_path_object(path);
  // The text is checked because the record comparison cannot see the sign: -0.0 == 0.0 is true for
  // doubles.
  EXPECT_EQ(attr_text(written, "CTM"), "1 0 0 1 0.5 -0");
  auto back = parse_path_object(written);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  // The clips the object's CTM does not move come back with a CTM of their
  // own (the identity where they had none), which draws the same.
  GraphicProps expected = p;
  // No TransFlag is written, and reading takes a missing one as true, so both flags come back
  // true. Only the second clip had no CTM, so only that one gains the identity.
  expected.clips[0].trans_flag = true;
  expected.clips[1].ctm = CtMatrix{};
  expected.clips[1].trans_flag = true;
  EXPECT_EQ(back->props, expected);
}

// Alpha is written as the level 0..255 other readers expect. The level 1
// is never written: reading takes a value up to 1 as a fraction (files of
// older builds hold "0.5"), so "1" would come back opaque.
TEST(GraphicProps, AlphaIsWrittenAsALevel) {
  // Values up to 1 are multiplied by 255 and rounded: 0.5 gives 127.5 and "128", 0.25 gives 63.75
  // and "64". Around level 1 the result goes to a neighbour instead: 0.003 gives 0.765 and "0",
  // 0.005 gives 1.275 and "2". A value above 1 is a level already, so 1.2 becomes "2" and 300 is
  // cut to "255". Negative values and NaN become "0".
  struct Case {
    double alpha;
    const char* written;
  } cases[] = {
      {0.5, "128"},     {1, "255"},       {0, "0"},          {0.25, "64"},    {0.001, "0"},
      {0.003, "0"},     {0.005, "2"},     {0.0059, "2"},     {0.008, "2"},    {1.2, "2"},
      {128, "128"},     {300, "255"},     {127.6, "128"},    {-0.5, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const Case& c : cases) {
    PathObject path;
    path.props.alpha = c.alpha;
    XmlElement written = write_path_object(path);
    EXPECT_EQ(attr_text(written, "Alpha"), c.written) << c.alpha;
    // Read back, the level is a fraction within half a level of the
    // fraction written (levels past 255 are opaque).
    auto back = parse_path_object(written);
    ASSERT_TRUE(back.has_value() && back->props.alpha.has_value());
    const double level = *back->props.alpha;
    EXPECT_NE(level, 1) << c.alpha;
    // Written as !(alpha > 0) so that NaN, for which every ordered comparison is false, lands on 0
    // together with the negative values.
    const double want = !(c.alpha > 0) ? 0 : c.alpha <= 1 ? c.alpha : std::min(c.alpha / 255, 1.0);
    // The tolerance is a level and a half because stepping around level 1 can cost more than half
    // a level: 1.2 is written as 2, which is 0.8 of a level away.
    EXPECT_NEAR(level / 255, want, 1.5 / 255) << c.alpha;
  }
  // A draw parameter's Alpha the same way.
  DrawParam param;
  param.alpha = 0.5;
  EXPECT_EQ(attr_text(write_draw_param(param), "Alpha"), "128");
}

// A TransFlag text as it stands on the Clips element, and the flag that both clips below it must
// then carry.
struct TransFlagCase {
  const char* flag;  // nullptr: no attribute
  bool expected;
};

class ClipsTransFlag : public ::testing::TestWithParam<TransFlagCase> {};

// The flag belongs to the Clips element and is copied to each clip. The first Clip has a
// TransFlag='false' of its own, which must have no effect: with no attribute on Clips it is still
// read as true.
TEST_P(ClipsTransFlag, IsReadLeniently) {
  std::string text = "<L><PathObject><Clips";
  if (GetParam().flag) text += std::string(" TransFlag='") + GetParam().flag + "'";
  text += "><Clip TransFlag='false'/><Clip/></Clips></PathObject></L>";
  GraphicProps p = props_of(text);
  // Stops the test before the two elements are indexed.
  ASSERT_EQ(p.clips.size(), 2u);
  EXPECT_EQ(p.clips[0].trans_flag, GetParam().expected)
      << (GetParam().flag ? GetParam().flag : "-");
  EXPECT_EQ(p.clips[1].trans_flag, GetParam().expected);
}

// Of these texts only "0", also with spaces around it, and "false" in either case of letters turn
// the flag off. Everything else here means true, including "no", "off", the empty text and
// "false!".
INSTANTIATE_TEST_SUITE_P(Texts, ClipsTransFlag,
                         ::testing::Values(TransFlagCase{nullptr, true}, TransFlagCase{"0", false},
                                           TransFlagCase{" 0 ", false},
                                           TransFlagCase{"false", false},
                                           TransFlagCase{"FaLsE", false}, TransFlagCase{"1", true},
                                           TransFlagCase{"x", true}, TransFlagCase{"no", true},
                                           TransFlagCase{"off", true}, TransFlagCase{"", true},
                                           TransFlagCase{"false!", true}));

// Reads the Area form, with the path data once as a child element and once as an attribute of
// Path.
TEST(Clip, AreaFormKeepsTransformAndBoundaryAndDropsMalformedOnes) {
  auto area =
      parse_clip(xml("<Clip><Area CTM='1 0 0 1 5 5' DrawParam='3'><Path Boundary='0 0 2 2'>"
                     "<AbbreviatedData> M 0 0 L 2 2 </AbbreviatedData></Path></Area></Clip>"));
  ASSERT_TRUE(area.has_value()) << display_ofd_error(area.error());
  EXPECT_EQ(area->ctm, (CtMatrix{1, 0, 0, 1, 5, 5}));
  EXPECT_EQ(area->boundary, (StBox{0, 0, 2, 2}));
  EXPECT_EQ(area->cmds.size(), 2u);
  XmlElement written = write_clip(*area);
  ASSERT_EQ(written.children.size(), 1u);
  EXPECT_EQ(written.children[0].name, "Area");
  auto back = parse_clip(written);
  ASSERT_TRUE(back.has_value());
  Clip said = *area;  // the Path's Stroke and Fill are written out
  said.stroke = false;
  said.fill = true;
  EXPECT_EQ(*back, said);

  // Inside a clip, a CTM of two numbers and an unreadable Boundary are dropped and the path is
  // kept, whereas on the object itself such values fail the whole list. Malformed path data is not
  // tolerated in a clip either, as the Gpts case of PropsRejects shows.
  auto bad =
      parse_clip(xml("<Clip><Area CTM='1 0'><Path Boundary='x' AbbreviatedData='M 1 1'/>"
                     "</Area></Clip>"));
  ASSERT_TRUE(bad.has_value()) << display_ofd_error(bad.error());
  EXPECT_FALSE(bad->ctm.has_value());
  EXPECT_FALSE(bad->boundary.has_value());
  EXPECT_EQ(bad->cmds, (std::vector<PathCmd>{path_cmd::MoveTo{1, 1}}));
}

struct ClipFallbackCase {
  const char* xml;
  std::vector<PathCmd> cmds;
};

class ClipFallback : public ::testing::TestWithParam<ClipFallbackCase> {};

// Covers clips without a usable Area > Path. A CTM on an Area that has no Path is not kept, which
// is why the transform is expected to be unset even in the cases that write one.
TEST_P(ClipFallback, TakesTheShortForms) {
  auto got = parse_clip(xml(GetParam().xml));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(got->cmds, GetParam().cmds) << GetParam().xml;
  EXPECT_FALSE(got->ctm.has_value());
}

// The path data may stand in Gpts or directly as the text of Clip. An Area without a Path does not
// stop the search, so a Gpts after it is still read. The command S reads as Close, which is
// written as C. When nothing is found the clip is valid and has no commands.
INSTANTIATE_TEST_SUITE_P(
    Forms, ClipFallback,
    ::testing::Values(ClipFallbackCase{"<Clip><Gpts>M 1 2</Gpts></Clip>", {path_cmd::MoveTo{1, 2}}},
                      ClipFallbackCase{"<Clip> L 3 4 </Clip>", {path_cmd::LineTo{3, 4}}},
                      ClipFallbackCase{"<Clip><Area CTM='1 0 0 1 0 0'><Text/></Area></Clip>", {}},
                      ClipFallbackCase{"<Clip><Area CTM='1 0 0 1 0 0'/><Gpts>S</Gpts></Clip>",
                                       {path_cmd::Close{}}},
                      ClipFallbackCase{"<Clip/>", {}}));

// A clip to write and the texts expected for it. An unset boundary asks write_clip to work out the
// box itself.
struct ClipWriteCase {
  const char* what;
  std::vector<PathCmd> cmds;
  std::optional<CtMatrix> ctm;
  std::optional<StBox> boundary;
  const char* written_boundary;  // the Path's Boundary
  const char* written_data;      // its AbbreviatedData
};

class ClipWrite : public ::testing::TestWithParam<ClipWriteCase> {};

// Every clip is written as Area > Path with a Boundary; a clip read without
// one (the Gpts form) is given the box of its path, control points and the
// reach of an arc included, with the commands relative to its origin, and
// reads back as the same area: the Boundary's origin plus each point.
TEST_P(ClipWrite, AreaFormReadsBackAsTheSameArea) {
  const ClipWriteCase& c = GetParam();
  // The fourth value is trans_flag. With true, a clip without a CTM is written without one, which
  // the CTM check below relies on; the AFalseFlag test covers false.
  Clip clip{c.cmds, c.ctm, c.boundary, true};
  XmlElement written = write_clip(clip);
  ASSERT_EQ(written.children.size(), 1u);
  const XmlElement& area = written.children[0];
  EXPECT_EQ(area.name, "Area");
  EXPECT_EQ(attr_text(area, "CTM").has_value(), c.ctm.has_value()) << c.what;
  const XmlElement* path = find_child(area, "Path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(attr_text(*path, "Boundary"), c.written_boundary) << c.what;
  EXPECT_EQ(attr_text(*path, "Fill"), "true");
  EXPECT_EQ(attr_text(*path, "Stroke"), "false");
  EXPECT_EQ(child_text(*path, "AbbreviatedData"), c.written_data) << c.what;
  EXPECT_EQ(find_child(written, "Gpts"), nullptr);

  // Goes through real bytes and the XML parser, so that the serialised text is tested and not just
  // the element tree.
  auto bytes = serialize_xml_document(written);
  auto tree = parse_xml_dom(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(tree.has_value());
  auto back = parse_clip(*tree);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(back->ctm, c.ctm);
  ASSERT_TRUE(back->boundary.has_value());
  // A given Boundary is kept with its commands untouched. A computed one shifts the commands, so
  // they cannot equal the input; instead, writing the clip that was read back must give the same
  // element.
  if (c.boundary) {
    EXPECT_EQ(*back->boundary, *c.boundary) << c.what;
    EXPECT_EQ(back->cmds, c.cmds) << c.what;
  } else {
    // Written again, the record is a fixed point.
    EXPECT_EQ(write_clip(*back), written) << c.what;
  }
}

// Its box starts at 0 0, so the commands are written unchanged.
const std::vector<PathCmd> kCurve = {path_cmd::MoveTo{0, 0}, path_cmd::CubicTo{1, 2, 3, 4, 5, 6},
                                     path_cmd::Close{}};
// The control point 18 19 sets both the right and the upper edge: x runs from 10 to 18 and y from
// 19 to 26, which gives the box 10 19 8 7. Less that origin, the start point 10 20 becomes 0 1.
const std::vector<PathCmd> kAway = {path_cmd::MoveTo{10, 20}, path_cmd::QuadTo{18, 19, 15, 26},
                                    path_cmd::LineTo{10, 26}, path_cmd::Close{}};

// The arc ends at 6 4 and its larger radius is 2; the box reaches 4, twice that radius, to each
// side of the end point, hence 2 0 8 8. Only points are shifted by the origin: the end becomes 4
// 4, while the radii, angle and flags stay 1 2 0 0 1. The box is measured before the CTM, so kAway
// has the same one with a doubling transform. A given Boundary of 0 0 1 1 is kept even though the
// curve runs past it.
INSTANTIATE_TEST_SUITE_P(
    Forms, ClipWrite,
    ::testing::Values(
        ClipWriteCase{"at the origin", kCurve, std::nullopt, std::nullopt, "0 0 5 6",
                      "M 0 0 B 1 2 3 4 5 6 C"},
        ClipWriteCase{"away from the origin, control point outside the ends", kAway, std::nullopt,
                      std::nullopt, "10 19 8 7", "M 0 1 Q 8 0 5 7 L 0 7 C"},
        ClipWriteCase{"arc: its reach", {path_cmd::MoveTo{4, 4}, path_cmd::ArcTo{1, 2, 0, 0, 1, 6, 4}},
                      std::nullopt, std::nullopt, "2 0 8 8", "M 2 4 A 1 2 0 0 1 4 4"},
        ClipWriteCase{"empty path", {}, std::nullopt, std::nullopt, "0 0 0 0", ""},
        ClipWriteCase{"boundary kept", kCurve, std::nullopt, StBox{0, 0, 1, 1}, "0 0 1 1",
                      "M 0 0 B 1 2 3 4 5 6 C"},
        ClipWriteCase{"transform, no boundary", kAway, CtMatrix{2, 0, 0, 2, 1, 1}, std::nullopt,
                      "10 19 8 7", "M 0 1 Q 8 0 5 7 L 0 7 C"},
        ClipWriteCase{"transform and boundary", kCurve, CtMatrix{2, 0, 0, 2, 1, 1},
                      StBox{0, 0, 1, 1}, "0 0 1 1", "M 0 0 B 1 2 3 4 5 6 C"}));

// What a reader makes of the two: the Boundary's origin added to every
// point gives the points that were written.
TEST(ClipWrite, AClipAwayFromTheOriginKeepsItsPoints) {
  auto read = parse_clip(xml("<Clip><Gpts>M 10 20 L 15 20 L 15 26 S</Gpts></Clip>"));
  ASSERT_TRUE(read.has_value());
  auto back = parse_clip(write_clip(*read));
  ASSERT_TRUE(back.has_value() && back->boundary.has_value());
  std::vector<PathCmd> placed = back->cmds;
  // Only MoveTo and LineTo carry points in this path; Close has none to shift. The computed origin
  // is 10 20, so the stored L 5 6 must land on 15 26 again.
  for (PathCmd& cmd : placed) {
    if (auto* m = std::get_if<path_cmd::MoveTo>(&cmd)) m->x += back->boundary->x, m->y += back->boundary->y;
    if (auto* l = std::get_if<path_cmd::LineTo>(&cmd)) l->x += back->boundary->x, l->y += back->boundary->y;
  }
  EXPECT_EQ(placed, read->cmds);
}

// No TransFlag is written: a clip the object's CTM must not move gets an
// Area CTM of its own, which the renderer reads in place of the object's.
TEST(Clips, AFalseFlagIsWrittenAsTheAreasOwnCtm) {
  // A clip's own CTM is written as it stands whatever the flag, so the last two cases expect the
  // same text.
  const CtMatrix m{2, 0, 0, 3, 1, 1};
  struct Case {
    const char* what;
    bool trans_flag;
    std::optional<CtMatrix> ctm;
    const char* area_ctm;  // nullptr: none written
  } cases[] = {
      {"follows the object: no CTM", true, std::nullopt, nullptr},
      {"stays put: the identity", false, std::nullopt, "1 0 0 1 0 0"},
      {"stays put with a CTM of its own: that CTM", false, m, "2 0 0 3 1 1"},
      {"follows, with a CTM of its own: that CTM", true, m, "2 0 0 3 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathObject path;
    path.props.clips = {Clip{{path_cmd::MoveTo{0, 0}, path_cmd::LineTo{4, 4}}, c.ctm, std::nullopt, c.trans_flag}};
    const XmlElement written = write_path_object(path);
    const XmlElement* clips = find_child(written, "Clips");
    ASSERT_NE(clips, nullptr);
    // Shows that no TransFlag is written on Clips.
    EXPECT_TRUE(clips->attributes.empty());
    const XmlElement* area = find_child(*find_child(*clips, "Clip"), "Area");
    ASSERT_NE(area, nullptr);
    // A null area_ctm is turned into nullopt, which stands for a missing attribute; building a
    // string_view from a null pointer is undefined.
    EXPECT_EQ(attr_text(*area, "CTM"), c.area_ctm ? std::optional<std::string_view>(c.area_ctm) : std::nullopt);
  }
}

// ---- actions ------------------------------------------------------------------

struct ActionCase {
  const char* xml;
  // Unset when the action is well formed but not kept, which is a successful parse and not an
  // error.
  std::optional<Action> expected;
  const char* written_event;  // for kept actions
};

class ActionReads : public ::testing::TestWithParam<ActionCase> {};

// The result has two layers: the outer one tells whether parsing succeeded, the inner one whether
// there is an action to keep. Kept actions are also written and read back, and must come out
// equal.
TEST_P(ActionReads, KeepsTheModelledTargets) {
  auto got = parse_action(xml(GetParam().xml));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(*got, GetParam().expected) << GetParam().xml;
  // There is nothing to write for a dropped action, so its written_event is never looked at.
  if (!*got) return;
  XmlElement written = write_action(**got);
  EXPECT_EQ(attr_text(written, "Event"), GetParam().written_event);
  auto back = parse_action(written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *got);
}

// Event names match in any case of letters here, MOUSEOUT means MouseExit, and an unknown or
// missing event becomes Click. A ResourceID of '#4' is dropped, though DrawParam accepts that
// form. For a Goto, the Dest attribute wins over the Dest child. A child of Type XYZ with only a
// PageID is reduced to "#7"; another Type or a readable coordinate keeps the Dest record beside
// it, and an unreadable one such as Top='x' is left out.
INSTANTIATE_TEST_SUITE_P(
    Targets, ActionReads,
    ::testing::Values(
        // the events GB/T 33190 defines keep their meaning: opening is no click
        ActionCase{"<Action Event='PO'><URI URI='u'/></Action>",
                   Action{ActionEvent::PageOpen, action::Uri{"u"}}, "PO"},
        ActionCase{"<Action Event='DO'><Goto><Dest Type='XYZ' PageID='2'/></Goto></Action>",
                   Action{ActionEvent::DocumentOpen, action::Goto{"#2"}}, "DO"},
        ActionCase{"<Action Event='CLICK'><URI URI='u'/></Action>",
                   Action{ActionEvent::Click, action::Uri{"u"}}, "CLICK"},
        ActionCase{"<Action Event='OnHover'><URI URI='u'/></Action>",
                   Action{ActionEvent::Click, action::Uri{"u"}}, "CLICK"},
        ActionCase{"<Action Event='MOUSEOUT'><URI URI='u'/></Action>",
                   Action{ActionEvent::MouseExit, action::Uri{"u"}}, "MouseExit"},
        ActionCase{"<Action Event='mouseDown'><Sound/></Action>",
                   Action{ActionEvent::MouseDown, action::Sound{}}, "MouseDown"},
        ActionCase{"<Action><Movie ResourceID='#4'/></Action>",
                   Action{ActionEvent::Click, action::Movie{}}, "CLICK"},
        ActionCase{"<Action Event='MouseEnter'><Sound ResourceID='4'/></Action>",
                   Action{ActionEvent::MouseEnter, action::Sound{4}}, "MouseEnter"},
        ActionCase{"<Action><Goto><Dest Type='Fit' PageID='7' Left='3'/></Goto></Action>",
                   Action{ActionEvent::Click,
                          action::Goto{"#7", Dest{.type = "Fit", .page_id = 7, .left = 3}}},
                   "CLICK"},
        ActionCase{"<Action><Goto><Dest Type='XYZ' PageID='7'/></Goto></Action>",
                   Action{ActionEvent::Click, action::Goto{"#7"}}, "CLICK"},
        ActionCase{"<Action><Goto><Dest PageID='7' Top='x' Zoom='2'/></Goto></Action>",
                   Action{ActionEvent::Click, action::Goto{"#7", Dest{.page_id = 7, .zoom = 2}}},
                   "CLICK"},
        ActionCase{"<Action><Goto Dest='chapter 1'><Dest PageID='2'/></Goto></Action>",
                   Action{ActionEvent::Click, action::Goto{"chapter 1"}}, "CLICK"},
        ActionCase{"<Action Event='MouseUp'><Goto Dest='#3'/></Action>",
                   Action{ActionEvent::MouseUp, action::Goto{"#3"}}, "MouseUp"},
        // the first target in the order Goto, URI, Sound, Movie
        ActionCase{"<Action><Movie/><URI URI='u'/></Action>",
                   Action{ActionEvent::Click, action::Uri{"u"}}, "CLICK"},
        // well-formed actions the model does not keep read as nothing
        ActionCase{"<Action><Goto><Bookmark Name='b'/></Goto></Action>", std::nullopt, ""},
        ActionCase{"<Action><GotoA AttachID='3'/></Action>", std::nullopt, ""}));

// A destination of '#' and an unsigned number is a page and becomes a Dest child, with the number
// written afresh: "#+7" gives PageID 7. Any other text goes unchanged into the Dest attribute,
// including a bare '#', a negative number and 18446744073709551616, which is 2 to the 64th and one
// more than 64 bits can hold.
TEST(Action, PageDestinationsAreWrittenAsDestChildren) {
  struct Case {
    const char* dest;
    bool page;
  } cases[] = {{"#7", true},
               {"#+7", true},
               {"#", false},
               {"#-1", false},
               {"", false},
               {"name", false},
               {"#18446744073709551616", false}};
  for (const Case& c : cases) {
    XmlElement written = write_action(Action{ActionEvent::Click, action::Goto{c.dest}});
    const XmlElement& go = written.children.at(0);
    if (c.page) {
      ASSERT_EQ(go.children.size(), 1u) << c.dest;
      EXPECT_EQ(attr_text(go.children[0], "Type"), "XYZ");
      EXPECT_EQ(attr_text(go.children[0], "PageID"), "7");
    } else {
      EXPECT_EQ(attr_text(go, "Dest"), c.dest);
      EXPECT_TRUE(go.children.empty()) << c.dest;
    }
  }
}

// A Goto to a Bookmark is passed over and the action after it is kept. An Action with no target at
// all is different: it fails the whole list.
TEST(Actions, AnActionNotKeptLeavesTheOthersAndTheObject) {
  GraphicProps p = props_of(
      "<L><PathObject><Actions><Action><Goto><Bookmark Name='b'/></Goto></Action>"
      "<Action><URI URI='u'/></Action></Actions></PathObject></L>");
  ASSERT_EQ(p.actions.size(), 1u);
  EXPECT_EQ(p.actions[0].action, ActionKind(action::Uri{"u"}));
}

// ---- object lists and translation ---------------------------------------------------

TEST(PageObjects, SkipsOtherNamesAndKeepsOrder) {
  auto got = parse_page_objects(
      xml("<L>text<pathObject/><Layer><PathObject/></Layer><ImageObject/><Clips/>"
          "<PageBlock ID='3'><VideoObject/></PageBlock><CompositeObject/></L>"));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 3u);
  EXPECT_TRUE(std::holds_alternative<ImageObject>((*got)[0]));
  EXPECT_TRUE(std::holds_alternative<PageBlock>((*got)[1]));
  EXPECT_TRUE(std::holds_alternative<CompositeObject>((*got)[2]));
  // The new block gets no ID, so none is written for it. It can be passed straight back to
  // parse_page_objects, which reads the children of the element it is given, here a PageBlock
  // instead of L.
  XmlElement block = write_page_block(PageBlock{*got});
  EXPECT_TRUE(block.attributes.empty());
  EXPECT_EQ(attr_text(block.children[1], "ID"), "3");  // a block's ID is kept
  auto back = parse_page_objects(block);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *got);
}

// The offset 10, -1 is added to the Boundary's origin only: 1 2 3 4 becomes 11 1 3 4, with the
// size and the CTM unchanged. An object without a Boundary stays without one, and the walk goes
// down through blocks at both levels.
TEST(TranslateObjects, MovesBoundariesThroughNestedBlocks) {
  auto objects = parse_page_objects(
      xml("<L><PathObject Boundary='1 2 3 4' CTM='1 0 0 1 5 5'/><ImageObject/>"
          "<PageBlock><PageBlock><TextObject Boundary='0 0 1 1'/></PageBlock></PageBlock></L>"));
  ASSERT_TRUE(objects.has_value());
  translate_objects(*objects, 10, -1);
  const auto& path = std::get<PathObject>((*objects)[0]);
  EXPECT_EQ(path.props.boundary, (StBox{11, 1, 3, 4}));
  EXPECT_EQ(path.props.ctm, (CtMatrix{1, 0, 0, 1, 5, 5}));
  EXPECT_FALSE(std::get<ImageObject>((*objects)[1]).props.boundary.has_value());
  const auto& outer = std::get<PageBlock>((*objects)[2]);
  const auto& inner = std::get<PageBlock>(outer.objects[0]);
  EXPECT_EQ(std::get<TextObject>(inner.objects[0]).props.boundary, (StBox{10, -1, 1, 1}));
}

}  // namespace
}  // namespace ofd::model_object_props_test
