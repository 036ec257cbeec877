// Colours: the value text forms, the choice among a colour element's
// contents, colour stops, radial forms, patterns, writing back and the
// debug texts used as content keys.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/model/color.h"
#include "core/model/page_object.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"

namespace ofd::model_color_test {
namespace {

using testing_fixture::xml;

// One text and the value it reads to. The test also writes that value and reads it again, so each
// row covers both directions.
struct ColorCase {
  const char* text;
  ColorValue expected;
};

class ColorAccepts : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorAccepts, ReadsAndWritesBack) {
  auto got = parse_color(GetParam().text);
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(*got, GetParam().expected) << GetParam().text;
  // A gray value is written in the default RGB space and reads back as
  // the same colour there; with its colour space declared it stays one
  // component.
  auto again = parse_color(format_color(*got, true));
  ASSERT_TRUE(again.has_value()) << format_color(*got, true);
  EXPECT_EQ(*again, *got);
  auto in_default = parse_color(format_color(*got));
  ASSERT_TRUE(in_default.has_value()) << format_color(*got);
  // A gray such as 128 goes out as 128 128 128, so what comes back is an Rgb with three equal
  // parts, a different alternative of ColorValue. The other kinds read back unchanged.
  if (const auto* gray = std::get_if<color::Gray>(&*got)) {
    EXPECT_EQ(*in_default, ColorValue(color::Rgb{gray->value, gray->value, gray->value}));
  } else {
    EXPECT_EQ(*in_default, *got);
  }
}

// Components are decimal unless they start with #, which marks hexadecimal: #+0a is 10 and #0FF is
// 255, as a plus sign and leading zeros are allowed. After SC come the colour's number, the
// component count and the components. The number may touch SC, and values beyond the count are
// ignored, so SC 3 2 10 20 30 keeps 10 and 20. Spot components are cut to their low byte instead
// of being range-checked: 300 becomes 44.
INSTANTIATE_TEST_SUITE_P(Forms, ColorAccepts,
                         ::testing::Values(ColorCase{"128", color::Gray{128}},
                                           ColorCase{"255 0 0", color::Rgb{255, 0, 0}},
                                           ColorCase{"  #FF #0 #80 \n", color::Rgb{255, 0, 128}},
                                           ColorCase{"0 0 0 255", color::Cmyk{0, 0, 0, 255}},
                                           ColorCase{"+12 #+0a 3", color::Rgb{12, 10, 3}},
                                           ColorCase{"#0FF 007 #ff", color::Rgb{255, 7, 255}},
                                           ColorCase{"SC 3 2 10 20", color::Sc{3, {10, 20}}},
                                           ColorCase{"SC3 1 5", color::Sc{3, {5}}},
                                           ColorCase{"SC 3 2 10 20 30", color::Sc{3, {10, 20}}},
                                           ColorCase{"SC 3 0", color::Sc{3, {}}},
                                           ColorCase{"SC 1 1 300", color::Sc{1, {300 & 0xFF}}}));

struct ColorReject {
  const char* text;
  const char* message;
};

class ColorRejects : public ::testing::TestWithParam<ColorReject> {};

TEST_P(ColorRejects, NamesTheFault) {
  auto got = parse_color(GetParam().text);
  ASSERT_FALSE(got.has_value()) << GetParam().text;
  EXPECT_EQ(got.error().kind, OfdErrorKind::Parse);
  EXPECT_EQ(got.error().message, GetParam().message);
}

// Messages quote the text after trimming, as the row for #FF0000 shows. SC must be upper case: sc
// is read as an ordinary component and fails there. Spot colours have three separate faults: a
// missing count or number, a count that is not a number, and fewer components than the count. The
// last row gives the largest unsigned 64-bit count, which must end as a plain mismatch and not
// wrap around to something that fits.
INSTANTIATE_TEST_SUITE_P(
    Messages, ColorRejects,
    ::testing::Values(
        ColorReject{"1 2", "颜色分量数量非法: '1 2'"}, ColorReject{"", "颜色分量数量非法: ''"},
        ColorReject{"1 2 3 4 5", "颜色分量数量非法: '1 2 3 4 5'"},
        ColorReject{"256 0 0", "非法颜色值（分量应为 0~255 整数或 #十六进制）: '256 0 0'"},
        ColorReject{"-1 0 0", "非法颜色值（分量应为 0~255 整数或 #十六进制）: '-1 0 0'"},
        ColorReject{" #FF0000 ", "非法颜色值（分量应为 0~255 整数或 #十六进制）: '#FF0000'"},
        ColorReject{"#", "非法颜色值（分量应为 0~255 整数或 #十六进制）: '#'"},
        ColorReject{"1.5", "非法颜色值（分量应为 0~255 整数或 #十六进制）: '1.5'"},
        // every token is read before the count is judged
        ColorReject{"1 2 x", "非法颜色值（分量应为 0~255 整数或 #十六进制）: '1 2 x'"},
        ColorReject{"sc 1 1 1", "非法颜色值（分量应为 0~255 整数或 #十六进制）: 'sc 1 1 1'"},
        ColorReject{"SC 3 2 10", "专色分量数量不符: 'SC 3 2 10'"},
        ColorReject{"SC 3", "专色缺少分量: 'SC 3'"}, ColorReject{"SC", "专色缺少分量: 'SC'"},
        ColorReject{"SC 3 x", "非法专色: 'SC 3 x'"},
        ColorReject{"SC 1 18446744073709551615", "专色分量数量不符: 'SC 1 18446744073709551615'"}));

// Passing true keeps gray at one component; for Rgb it changes nothing. A spot colour carries its
// component count, so one without components ends in 0, a form parse_color accepts.
TEST(FormatColor, OneTextPerKind) {
  EXPECT_EQ(format_color(color::Gray{7}), "7 7 7");
  EXPECT_EQ(format_color(color::Gray{7}, true), "7");
  EXPECT_EQ(format_color(color::Rgb{1, 2, 3}, true), "1 2 3");
  EXPECT_EQ(format_color(color::Rgb{1, 2, 3}), "1 2 3");
  EXPECT_EQ(format_color(color::Cmyk{0, 10, 20, 255}), "0 10 20 255");
  EXPECT_EQ(format_color(color::Sc{3, {10, 20}}), "SC 3 2 10 20");
  EXPECT_EQ(format_color(color::Sc{4, {}}), "SC 4 0");
}

// ---- parse_color_element ---------------------------------------------------

const char* fill_kind(const std::optional<ColorFill>& fill) {
  if (!fill) return "none";
  // The cases rest on the order of the alternatives in ColorFill: plain value, axial, radial,
  // pattern. A change of that order has to be followed here, since the compiler would not notice
  // and the labels would be wrong.
  switch (fill->index()) {
    case 0:
      return "color";
    case 1:
      return "axial";
    case 2:
      return "radial";
    default:
      return "pattern";
  }
}

// kind is one of the labels from fill_kind. The label none stands for a successful read that found
// no colour, which is not the same as an error.
struct SelectCase {
  const char* xml;
  const char* kind;
};

class ColorElementSelects : public ::testing::TestWithParam<SelectCase> {};

TEST_P(ColorElementSelects, PicksTheContent) {
  auto got = parse_color_element(xml(GetParam().xml), "FillColor");
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_STREQ(fill_kind(*got), GetParam().kind) << GetParam().xml;
}

constexpr const char* kAxial = "<AxialShd StartPoint='0 0' EndPoint='1 0'/>";
constexpr const char* kRadial = "<RadialShd Center='0 0' Radius='2'/>";

// A colour attribute on the parent wins over a child element, and of two child elements the first
// is taken. Among the contents Pattern beats axial and axial beats radial, whatever their order:
// the row that lists RadialColor first still gives axial. AxialShd and AxialColor are two names
// for the same content, as are RadialShd and RadialColor.
INSTANTIATE_TEST_SUITE_P(
    Contents, ColorElementSelects,
    ::testing::Values(
        SelectCase{"<P FillColor='0 0 255'><FillColor><Pattern/></FillColor></P>", "color"},
        SelectCase{"<P><FillColor/></P>", "none"}, SelectCase{"<P/>", "none"},
        SelectCase{"<P><FillColor Value='1'/><FillColor><Pattern/></FillColor></P>", "color"},
        SelectCase{"<P><FillColor><AxialShd StartPoint='0 0' EndPoint='1 0'/><Pattern/>"
                   "</FillColor></P>",
                   "pattern"},
        SelectCase{"<P><FillColor><RadialColor Center='0 0' Radius='2'/>"
                   "<AxialColor StartPoint='0 0' EndPoint='1 0'/></FillColor></P>",
                   "axial"},
        SelectCase{"<P><FillColor><RadialShd Center='0 0' Radius='2'/></FillColor></P>", "radial"},
        // unknown content: back to the Value, else nothing
        SelectCase{"<P><FillColor Value='9'><Other/></FillColor></P>", "color"},
        SelectCase{"<P><FillColor><Other/></FillColor></P>", "none"},
        // only exact names count
        SelectCase{"<P fillcolor='1'><fillColor Value='2'/></P>", "none"}));

TEST(ColorElement, PatternKeepsAReadableBaseAndDropsAnUnreadableOne) {
  auto good = parse_color_element(
      xml("<P><FillColor Value='1 2 3'><Pattern Width='2'/></FillColor></P>"), "FillColor");
  ASSERT_TRUE(good.has_value());
  // Two dereferences are needed: the outer layer holds a result or an error, the inner one the
  // optional colour. std::get then throws if the fill is not a pattern.
  const auto& pattern = std::get<PatternColor>(**good);
  EXPECT_EQ(pattern.base, ColorValue(color::Rgb{1, 2, 3}));

  auto bad = parse_color_element(
      xml("<P><FillColor Value='red'><Pattern Width='2'/></FillColor></P>"), "FillColor");
  ASSERT_TRUE(bad.has_value()) << display_ofd_error(bad.error());
  // The unreadable value red costs the pattern its base but does not fail the read.
  EXPECT_FALSE(std::get<PatternColor>(**bad).base.has_value());

  // a plain Value that does not read is an error, unlike a pattern's base
  auto plain = parse_color_element(xml("<P><FillColor Value='red'/></P>"), "FillColor");
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().kind, OfdErrorKind::Parse);
}

TEST(PlainColorElement, NeverReadsContent) {
  // This AxialShd lacks both of its points, which parse_color_element would report as an error.
  // The read succeeds because the content is not looked at.
  auto from_value = parse_plain_color_element(
      xml("<P><StrokeColor Value='5'><AxialShd/></StrokeColor></P>"), "StrokeColor");
  ASSERT_TRUE(from_value.has_value());
  EXPECT_EQ(*from_value, ColorValue(color::Gray{5}));
  auto none =
      parse_plain_color_element(xml("<P><StrokeColor><Pattern/></StrokeColor></P>"), "StrokeColor");
  // With no Value the call succeeds with an empty optional, even though a Pattern is present.
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // The attribute form on the parent is read here as well, so the unreadable x is an error and not
  // a missing colour.
  auto attr = parse_plain_color_element(xml("<P StrokeColor='x'/>"), "StrokeColor");
  EXPECT_FALSE(attr.has_value());
}

// ---- colour stops ------------------------------------------------------------

struct StopsCase {
  // nullopt stands for a stop without a position; resolved holds the position expected at the same
  // index after filling.
  std::vector<std::optional<double>> read;
  std::vector<double> resolved;
};

class StopPositions : public ::testing::TestWithParam<StopsCase> {};

TEST_P(StopPositions, AreFilledEvenly) {
  std::vector<RawColorSegment> stops;
  // The stops share one gray because their colours play no part in the comparison.
  for (auto pos : GetParam().read) stops.push_back({pos, color::Gray{0}});
  std::vector<double> got;
  for (const ColorSegment& s : resolve_segment_positions(stops)) got.push_back(s.pos);
  // The lengths must agree before the loop indexes both vectors. Positions that were filled in are
  // computed, so they are compared with gtest's small tolerance for doubles and not bit for bit.
  ASSERT_EQ(got.size(), GetParam().resolved.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_DOUBLE_EQ(got[i], GetParam().resolved[i]) << i;
}

// A missing first position becomes 0 and a missing last one 1, but a single stop without a
// position gets 0. Gaps are then spread evenly between their neighbours, downwards too: in the
// last row 0.4 and 0.1 enclose two gaps, the step is (0.1 - 0.4) / 3 = -0.1, and the gaps become
// 0.3 and 0.2.
INSTANTIATE_TEST_SUITE_P(
    Runs, StopPositions,
    ::testing::Values(
        StopsCase{{}, {}}, StopsCase{{std::nullopt}, {0}},
        StopsCase{{std::nullopt, std::nullopt}, {0, 1}},
        StopsCase{{std::nullopt, std::nullopt, std::nullopt}, {0, 0.5, 1}},
        StopsCase{{0.2, std::nullopt, std::nullopt, 0.8}, {0.2, 0.4, 0.6, 0.8}},
        StopsCase{{std::nullopt, std::nullopt, 0.9}, {0, 0.45, 0.9}}, StopsCase{{0.5}, {0.5}},
        // read positions stay, unsorted and unclamped
        StopsCase{{0.9, 0.1, 1.5}, {0.9, 0.1, 1.5}}, StopsCase{{0.5, std::nullopt}, {0.5, 1}},
        StopsCase{{std::nullopt, 0.4, std::nullopt, std::nullopt, 0.1}, {0, 0.4, 0.3, 0.2, 0.1}}));

// kind sets a missing attribute (Xml) apart from a value that does not read or a stop without a
// colour (Parse).
struct ShadingReject {
  const char* xml;
  OfdErrorKind kind;
  const char* message;
};

class ShadingRejects : public ::testing::TestWithParam<ShadingReject> {};

TEST_P(ShadingRejects, NamesTheFault) {
  auto got = parse_color_element(xml(GetParam().xml), "FillColor");
  ASSERT_FALSE(got.has_value()) << GetParam().xml;
  EXPECT_EQ(got.error().kind, GetParam().kind);
  EXPECT_EQ(got.error().message, GetParam().message);
}

// Messages use the element name found in the source, AxialShd or AxialColor. Position is not
// trimmed, so a leading space is a fault. A Color child takes precedence over the Color attribute
// with no way back, which is why Color='1' does not help the segment whose child lacks a Value. A
// radial shading with StartPoint and EndRadius but no EndPoint is treated as the Center form, so
// the message asks for Center.
INSTANTIATE_TEST_SUITE_P(
    Messages, ShadingRejects,
    ::testing::Values(
        ShadingReject{"<P><FillColor><AxialShd EndPoint='1 1'/></FillColor></P>", OfdErrorKind::Xml,
                      "元素 <AxialShd> 缺少必填属性 'StartPoint'"},
        ShadingReject{"<P><FillColor><AxialColor StartPoint='1 1'/></FillColor></P>",
                      OfdErrorKind::Xml, "元素 <AxialColor> 缺少必填属性 'EndPoint'"},
        ShadingReject{"<P><FillColor><AxialShd StartPoint='0 0' EndPoint='1 1'>"
                      "<Segment Position=' 0.5' Color='0'/></AxialShd></FillColor></P>",
                      OfdErrorKind::Parse, "非法分段位置: ' 0.5'"},
        ShadingReject{"<P><FillColor><AxialShd StartPoint='0 0' EndPoint='1 1'>"
                      "<Segment Pos='0.5'/></AxialShd></FillColor></P>",
                      OfdErrorKind::Parse, "Segment 缺少颜色（子元素 Color 或 Color 属性）"},
        ShadingReject{"<P><FillColor><AxialShd StartPoint='0 0' EndPoint='1 1'>"
                      "<Segment Color='1'><Color/></Segment></AxialShd></FillColor></P>",
                      OfdErrorKind::Xml, "元素 <Color> 缺少必填属性 'Value'"},
        ShadingReject{"<P><FillColor><RadialShd EndRadius='3' StartPoint='0 0'/></FillColor></P>",
                      OfdErrorKind::Xml, "元素 <RadialShd> 缺少必填属性 'Center'"},
        ShadingReject{"<P><FillColor><RadialShd Center='0 0'/></FillColor></P>", OfdErrorKind::Xml,
                      "元素 <RadialShd> 缺少必填属性 'Radius'"},
        ShadingReject{"<P><FillColor><RadialShd StartPoint='0 0' EndPoint='1 1' EndRadius='x'/>"
                      "</FillColor></P>",
                      OfdErrorKind::Parse, "非法 EndRadius: 'x'"},
        // segments are read before any attribute of a radial shading
        ShadingReject{"<P><FillColor><RadialShd><Segment/></RadialShd></FillColor></P>",
                      OfdErrorKind::Parse, "Segment 缺少颜色（子元素 Color 或 Color 属性）"}));

TEST(RadialShading, CenterFormReadsAsEqualPointsAndWritesTheLongForm) {
  // EndRadius='3' is passed over: without StartPoint and EndPoint the Center form applies, and
  // Radius gives the end radius of 2.
  auto got = parse_radial(xml("<RadialShd EndRadius='3' Center='4 5' Radius='2'/>"));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(got->start_point, StPos(4, 5));
  EXPECT_EQ(got->end_point, StPos(4, 5));
  EXPECT_EQ(got->end_radius, 2);
  XmlElement written = write_radial(*got);
  EXPECT_EQ(attr_text(written, "StartPoint"), "4 5");
  EXPECT_EQ(attr_text(written, "EndRadius"), "2");
  // The written element has the long form, so this second read takes the other branch of the
  // parser and must still reach the same record.
  auto back = parse_radial(written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *got);
}

// ---- patterns --------------------------------------------------------------------

struct PatternCase {
  const char* xml;
  double width, height, x_step, y_step;
};

class PatternSizes : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternSizes, StepsFallBackToTheCell) {
  auto got = parse_pattern(xml(GetParam().xml));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(got->width, GetParam().width);
  EXPECT_EQ(got->height, GetParam().height);
  EXPECT_EQ(got->x_step, GetParam().x_step);
  EXPECT_EQ(got->y_step, GetParam().y_step);
}

// A step of zero or below is replaced by the cell's size in that direction: with Width 4 and
// Height 3, XStep 0 becomes 4 and YStep -5 becomes 3. Positive steps are kept, even when larger
// than the cell. An empty Pattern is accepted and gives 0 for all four.
INSTANTIATE_TEST_SUITE_P(Steps, PatternSizes,
                         ::testing::Values(PatternCase{"<Pattern/>", 0, 0, 0, 0},
                                           PatternCase{"<Pattern Width='4' Height='3' XStep='0' "
                                                       "YStep='-5'/>",
                                                       4, 3, 4, 3},
                                           PatternCase{"<Pattern Width='4' Height='3' XStep='6' "
                                                       "YStep='7'/>",
                                                       4, 3, 6, 7}));

TEST(Pattern, CellObjectsAndTransformRoundTrip) {
  auto fill = parse_color_element(
      xml("<P><FillColor Value='SC 2 1 9'><Pattern Width='5' Height='5' Ctm='1 0 0 1 2 2'>"
          "<CellContent><PathObject Boundary='0 0 5 5' AbbreviatedData='M 0 0 L 5 5'/>"
          "<PageBlock><TextObject Font='1' Size='2'><TextCode>a</TextCode></TextObject>"
          "</PageBlock></CellContent></Pattern></FillColor></P>"),
      "FillColor");
  ASSERT_TRUE(fill.has_value()) << display_ofd_error(fill.error());
  const auto& pattern = std::get<PatternColor>(**fill);
  // The PathObject and the PageBlock are the two top entries; the text object stays inside its
  // block and is not flattened into the cell.
  ASSERT_EQ(pattern.cell.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<PageBlock>(pattern.cell[1]));
  EXPECT_EQ(pattern.ctm, (CtMatrix{1, 0, 0, 1, 2, 2}));

  XmlElement parent;
  // The colour was read from a P element and is written under a PathObject. It reads back equal
  // because the lookup goes by the child's name, not the parent's.
  parent.name = "PathObject";
  write_color_element(parent, "FillColor", **fill);
  ASSERT_EQ(parent.children.size(), 1u);
  EXPECT_EQ(attr_text(parent.children[0], "Value"), "SC 2 1 9");
  auto back = parse_color_element(parent, "FillColor");
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  // Comparing whole fills covers the cell objects, the matrix, the sizes and the base colour in
  // one step.
  EXPECT_EQ(**back, **fill);
}

TEST(Pattern, AnErrorInTheCellFailsTheColour) {
  // Cap='round' is a fault deep inside a nested path object, and it reaches the caller as the
  // error of the whole colour. An unreadable base Value, in contrast, is merely dropped.
  auto got = parse_color_element(
      xml("<P><FillColor><Pattern><CellContent><PathObject Cap='round'/></CellContent>"
          "</Pattern></FillColor></P>"),
      "FillColor");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "未知线帽样式: 'round'");
}

// Colour elements in the standard form, their attributes included: read,
// written and compared as XML; the attribute form of earlier versions
// reads to the same colour and is written as an element.
TEST(ColorElement, StandardFormWithAttributes) {
  // parent is the source element with its colour; written is the element expected after reading
  // and writing, compared as a parsed tree.
  struct Case {
    const char* what;
    const char* parent;
    const char* written;
  } cases[] = {
      {"plain value", "<P><FillColor Value='4 5 6'/></P>", "<P><FillColor Value='4 5 6'/></P>"},
      {"alpha kept", "<P><FillColor Value='0 0 0' Alpha='102'/></P>",
       "<P><FillColor Value='0 0 0' Alpha='102'/></P>"},
      {"alpha 0 kept", "<P><FillColor Value='0 0 0' Alpha='0'/></P>",
       "<P><FillColor Value='0 0 0' Alpha='0'/></P>"},
      {"one component without a colour space: three", "<P><FillColor Value='9'/></P>",
       "<P><FillColor Value='9 9 9'/></P>"},
      {"one component in a declared space: kept", "<P><FillColor Value='9' ColorSpace='2'/></P>",
       "<P><FillColor Value='9' ColorSpace='2'/></P>"},

      {"colour space and index", "<P><FillColor ColorSpace='3' Index='2' Value='1 2 3'/></P>",
       "<P><FillColor Value='1 2 3' Index='2' ColorSpace='3'/></P>"},
      {"earlier attribute form", "<P FillColor='4 5 6'/>", "<P><FillColor Value='4 5 6'/></P>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XmlElement source = xml(c.parent);
    auto fill = parse_color_element(source, "FillColor");
    ASSERT_TRUE(fill.has_value() && fill->has_value());
    // Colour and attributes are read by two separate calls, and the writer needs both. The
    // ColorSpace among the attributes is what keeps the value 9 at one component; without it 9 9 9
    // is written.
    auto attrs = parse_color_attrs(source, "FillColor");
    ASSERT_TRUE(attrs.has_value());
    // The target starts with nothing but its name. Writing into the source instead would leave its
    // old FillColor in place and spoil the comparison.
    XmlElement parent;
    parent.name = "P";
    write_color_element(parent, "FillColor", **fill, 1, *attrs);
    EXPECT_EQ(parent, xml(c.written));
  }
  // A pattern's base colour follows the same rule.
  auto pattern = parse_color_element(
      xml("<P><FillColor Value='9'><Pattern Width='1' Height='1'><CellContent/></Pattern>"
          "</FillColor></P>"),
      "FillColor");
  ASSERT_TRUE(pattern.has_value() && pattern->has_value());
  XmlElement holder;
  // No colour attributes are passed, so no colour space is declared and the gray base goes out in
  // three components.
  write_color_element(holder, "FillColor", **pattern);
  ASSERT_EQ(holder.children.size(), 1u);
  EXPECT_EQ(attr_text(holder.children[0], "Value"), "9 9 9");

  // Alpha is read by parse_color_attrs, so a bad one is reported there, with the element, the
  // attribute and the offending text in the message. The Value of 0 is not at fault.
  auto bad = parse_color_attrs(xml("<P><FillColor Value='0' Alpha='half'/></P>"), "FillColor");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "元素 <FillColor> 属性 'Alpha' 不是正整数: 'half'");
}

TEST(ColorElement, ShadingsRoundTripWithResolvedPositions) {
  // The stops mix both colour forms, a Color child and a Color attribute, and just the last one
  // has a Position. The first therefore becomes 0 and the middle one lies halfway, at 0.5.
  auto fill = parse_color_element(
      xml("<P><StrokeColor><AxialShd StartPoint='0 0' EndPoint='10 0'>"
          "<Segment><Color Value='0 0 0'/></Segment><Segment Color='128'/>"
          "<Segment Position='1' Color='255 255 255'/></AxialShd></StrokeColor></P>"),
      "StrokeColor");
  ASSERT_TRUE(fill.has_value()) << display_ofd_error(fill.error());
  const auto& axial = std::get<AxialColor>(**fill);
  ASSERT_EQ(axial.segments.size(), 3u);
  EXPECT_EQ(axial.segments[1].pos, 0.5);
  XmlElement parent;
  parent.name = "P";
  write_color_element(parent, "StrokeColor", **fill);
  // The gray stop is written in three components and reads back as the
  // same colour in RGB.
  const XmlElement& stop = parent.children[0].children[0].children[1];
  // The indexes step from StrokeColor to its shading and on to the second stop. That stop was read
  // from a Color attribute but is written with a Color child, so its Value is looked up one level
  // further down.
  ASSERT_EQ(stop.name, "Segment");
  EXPECT_EQ(attr_text(stop.children[0], "Value"), "128 128 128");
  auto back = parse_color_element(parent, "StrokeColor");
  ASSERT_TRUE(back.has_value());
  // The gray stop is the one part that changes kind on the way. The positions in axial are already
  // resolved, so they must come back unchanged.
  AxialColor expected = axial;
  expected.segments[1].color = color::Rgb{128, 128, 128};
  EXPECT_EQ(**back, ColorFill(expected));
}

// ---- debug texts -------------------------------------------------------------------

TEST(ColorDebugText, DifferentRecordsGiveDifferentTexts) {
  // Many neighbouring rows differ in one detail that a careless text could lose: an empty
  // component list against a single 0, a default matrix or a gray 0 base against none at all, and
  // 0 against -0.0, which are equal as doubles yet must give different texts.
  std::vector<ColorFill> fills = {
      ColorValue(color::Gray{1}),
      ColorValue(color::Gray{2}),
      ColorValue(color::Rgb{1, 0, 0}),
      ColorValue(color::Cmyk{1, 0, 0, 0}),
      ColorValue(color::Sc{1, {}}),
      ColorValue(color::Sc{1, {0}}),
      ColorValue(color::Sc{0, {1}}),
      AxialColor{{0, 0}, {1, 0}, {}},
      AxialColor{{0, 0}, {1, 0}, {ColorSegment{0, color::Gray{0}}}},
      AxialColor{{0, 0}, {1, 0}, {ColorSegment{-0.0, color::Gray{0}}}},
      RadialColor{{0, 0}, {1, 0}, {}, 0},
      RadialColor{{0, 0}, {1, 0}, {}, 1},
      PatternColor{},
      PatternColor{1, 0, 0, 0, std::nullopt, std::nullopt, {}},
      PatternColor{0, 0, 0, 0, CtMatrix{}, std::nullopt, {}},
      PatternColor{0, 0, 0, 0, std::nullopt, ColorValue(color::Gray{0}), {}},
      PatternColor{0, 0, 0, 0, std::nullopt, std::nullopt, {PageObject(PathObject{})}},
      PatternColor{0, 0, 0, 0, std::nullopt, std::nullopt, {PageObject(PageBlock{})}},
  };
  std::set<std::string> texts;
  for (const ColorFill& fill : fills) {
    std::string text = debug_text(fill);
    // The text must depend on the contents alone. The copy has its own storage for stops and cell
    // objects, so a text built from addresses would differ here.
    EXPECT_EQ(text, debug_text(ColorFill(fill))) << "not deterministic";
    // insert reports false when the text is already in the set, so a clash with any earlier row is
    // caught, not just one with the row before.
    EXPECT_TRUE(texts.insert(text).second) << "repeated: " << text;
  }
  // Pins the exact spelling for one record, since the loop above asks merely for texts that differ
  // and would accept a changed layout.
  EXPECT_EQ(debug_text(ColorValue(color::Sc{3, {10, 20}})),
            "Sc { number: 3, components: [10, 20] }");
}

}  // namespace
}  // namespace ofd::model_color_test
