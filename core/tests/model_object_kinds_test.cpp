// The object kinds: path data and fill rules, text codes with glyphs,
// advances and mappings, resource identifiers, the written forms, and the
// debug texts that other libraries use as content keys.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/model/page_object.h"
#include "core/model/path_data_format.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_object_kinds_test {
namespace {

using testing_fixture::xml;

// Path text can stand in the attribute or in the child. The attribute wins when both are there,
// and a path with neither is read as having no commands, not as an error.
TEST(PathObject, PathTextSourcesAndRules) {
  auto both = parse_path_object(xml(
      "<PathObject AbbreviatedData='M 1 1'><AbbreviatedData>L 2 2</AbbreviatedData></PathObject>"));
  ASSERT_TRUE(both.has_value());
  // Only the attribute's MoveTo is there: the two sources are not joined.
  EXPECT_EQ(both->cmds, (std::vector<PathCmd>{path_cmd::MoveTo{1, 1}}));
  auto child =
      parse_path_object(xml("<PathObject><AbbreviatedData> L 2 2 </AbbreviatedData></PathObject>"));
  ASSERT_TRUE(child.has_value());
  // The white space around the child's text does not matter.
  EXPECT_EQ(child->cmds, (std::vector<PathCmd>{path_cmd::LineTo{2, 2}}));
  auto empty = parse_path_object(xml("<PathObject/>"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->cmds.empty());
  // An empty path is written without the attribute, and the text of its child is empty.
  XmlElement written_empty = write_path_object(*empty);
  EXPECT_FALSE(attr_text(written_empty, "AbbreviatedData").has_value());
  EXPECT_EQ(child_text(written_empty, "AbbreviatedData"), "");

  // Rule names match in any letter case, but the hyphen of Even-Odd is required. An unknown or
  // empty name leaves the rule unset and does not reject the object.
  struct RuleCase {
    const char* rule;
    std::optional<PathRule> expected;
  } rules[] = {{"NonZero", PathRule::NonZero},  {"nonzero", PathRule::NonZero},
               {"Even-Odd", PathRule::EvenOdd}, {"EVEN-odd", PathRule::EvenOdd},
               {"EvenOdd", std::nullopt},       {"", std::nullopt}};
  for (const RuleCase& c : rules) {
    auto got = parse_path_object(with_attr(xml("<PathObject/>"), "Rule", c.rule));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->rule, c.expected) << c.rule;
    auto written = write_path_object(*got);
    // Whatever spelling was read, the standard one is written: EVEN-odd goes out as Even-Odd. An
    // unset rule writes no attribute, so an unknown name is not passed on through the model.
    if (c.expected) {
      EXPECT_EQ(attr_text(written, "Rule"),
                *c.expected == PathRule::NonZero ? "NonZero" : "Even-Odd");
    } else {
      EXPECT_FALSE(attr_text(written, "Rule").has_value()) << c.rule;
    }
  }

  // Booleans are strict where Rule is lenient: 1 is refused, and the message names the element,
  // the attribute and the value.
  auto fill = parse_path_object(xml("<PathObject Fill='1'/>"));
  ASSERT_FALSE(fill.has_value());
  EXPECT_EQ(fill.error().message, "元素 <PathObject> 属性 'Fill' 不是布尔值: '1'");
}

// The letters are those of the OFD path syntax: a cubic is written as B and a close as C.
TEST(PathData, WrittenLettersReadBack) {
  std::vector<PathCmd> cmds = {path_cmd::MoveTo{0, 0.5},
                               path_cmd::LineTo{1e21, -0.0},
                               path_cmd::QuadTo{1, 2, 3, 4},
                               path_cmd::CubicTo{1, 2, 3, 4, 5, 6},
                               path_cmd::ArcTo{5, 5, 30, 1, -2, 7, 8},
                               path_cmd::Close{}};
  std::string text = format_path_data(cmds);
  // The text pins the sign of zero. Comparing doubles would not, since -0.0 equals 0.0.
  EXPECT_EQ(text,
            "M 0 0.5 L 1000000000000000000000 -0 Q 1 2 3 4 B 1 2 3 4 5 6 A 5 5 30 1 -2 7 8 C");
  // The long form of 1e21 must parse to the same double, or the comparison below fails.
  auto back = parse_path_data(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, cmds);
  EXPECT_EQ(format_path_data({}), "");
}

// One faulty object with the kind and the full message it must give. The message is compared
// whole, quoted value included, so changing its wording breaks these cases.
struct TextReject {
  const char* xml;
  OfdErrorKind kind;
  const char* message;
};

class TextRejects : public ::testing::TestWithParam<TextReject> {};

// The reader must refuse the whole text object, even when the fault sits in a nested TextCode or
// CGTransform.
TEST_P(TextRejects, NameTheFault) {
  auto got = parse_text_object(xml(GetParam().xml));
  ASSERT_FALSE(got.has_value()) << GetParam().xml;
  EXPECT_EQ(got.error().kind, GetParam().kind);
  EXPECT_EQ(got.error().message, GetParam().message);
}

// Weight takes neither a fraction, a leading space nor a minus sign, and 4294967296 is 2 to the
// power 32, one more than 32 unsigned bits hold. A missing required attribute is an Xml error,
// while a bad value is a Parse error. The Glyphs text is trimmed before it is quoted, so ' 1 -2 '
// appears as '1 -2'.
INSTANTIATE_TEST_SUITE_P(
    Messages, TextRejects,
    ::testing::Values(
        TextReject{"<TextObject Weight='700.5'/>", OfdErrorKind::Parse, "非法字重: '700.5'"},
        TextReject{"<TextObject Weight=' 700'/>", OfdErrorKind::Parse, "非法字重: ' 700'"},
        TextReject{"<TextObject Weight='-1'/>", OfdErrorKind::Parse, "非法字重: '-1'"},
        TextReject{"<TextObject Weight='4294967296'/>", OfdErrorKind::Parse,
                   "非法字重: '4294967296'"},
        TextReject{"<TextObject><TextCode Glyphs='1 x'/></TextObject>", OfdErrorKind::Parse,
                   "非法字形序列: '1 x'"},
        TextReject{"<TextObject><TextCode X='a'/></TextObject>", OfdErrorKind::Parse,
                   "元素 <TextCode> 属性 'X' 不是数字: 'a'"},
        TextReject{"<TextObject><CGTransform CodeCount='2'/></TextObject>", OfdErrorKind::Xml,
                   "元素 <CGTransform> 缺少必填属性 'CodePosition'"},
        TextReject{"<TextObject><TextCode><CGTransform CodePosition='-1'/></TextCode></TextObject>",
                   OfdErrorKind::Parse, "元素 <CGTransform> 属性 'CodePosition' 不是正整数: '-1'"},
        TextReject{"<TextObject><CGTransform CodePosition='0'><Glyphs> 1 -2 </Glyphs>"
                   "</CGTransform></TextObject>",
                   OfdErrorKind::Parse, "字形变换 Glyphs 含非法编号: '1 -2'"},
        TextReject{"<TextObject Italic='yes'/>", OfdErrorKind::Parse,
                   "元素 <TextObject> 属性 'Italic' 不是布尔值: 'yes'"}));

// The counterpart of the rejects: odd values that are read anyway, and bad ones that only leave
// their field unset.
TEST(TextObject, FieldsAndToleratedValues) {
  auto got = parse_text_object(
      xml("<TextObject Font='#3' Size='3.5' Weight='+700' HScale='0.5' Fill='false'>"
          "<TextCode DeltaX='1 g 2 0.5' DeltaY='x' Glyphs=''> a\r\nb </TextCode>"
          "<TextCode X='1' Y='2' Glyphs=' 5  +6 '>cd</TextCode></TextObject>"));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  // A leading # before the font number is skipped.
  EXPECT_EQ(got->font, 3u);
  EXPECT_EQ(got->size, 3.5);
  // A plus sign is accepted, unlike the leading space refused above.
  EXPECT_EQ(got->weight, 700u);
  EXPECT_EQ(got->h_scale, 0.5);
  EXPECT_EQ(got->fill, false);
  // An attribute that is not there stays unset, which is different from the false that Fill has.
  EXPECT_FALSE(got->stroke.has_value());
  ASSERT_EQ(got->text_codes.size(), 2u);
  const TextCode& first = got->text_codes[0];
  // A missing X or Y reads as 0.
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  // The line break inside the text is dropped, while the spaces at both ends stay.
  EXPECT_EQ(first.text, " ab ");
  // In the delta list g is followed by a count and a value: 1 g 2 0.5 is 1 and then 0.5 twice.
  EXPECT_EQ(first.delta_x, (std::vector<double>{1, 0.5, 0.5}));
  // A delta list that cannot be read is left unset, while a bad X is an error.
  EXPECT_FALSE(first.delta_y.has_value());
  // An empty attribute gives a list with no entries, which is not the same as no list.
  EXPECT_EQ(first.glyphs, std::vector<std::uint64_t>{});
  EXPECT_EQ(got->text_codes[1].glyphs, (std::vector<std::uint64_t>{5, 6}));

  // A font reference that is not a number is tolerated: the object is read without a font.
  auto bad_font = parse_text_object(xml("<TextObject Font='F1'/>"));
  ASSERT_TRUE(bad_font.has_value());
  EXPECT_FALSE(bad_font->font.has_value());
}

// Mappings belong to the text code they precede (the standard form) or
// stand inside (the form earlier versions wrote); they are written before
// their TextCode, with CodeCount and GlyphCount as read.
struct MappingCase {
  const char* what;
  const char* object;
  // One inner list for each TextCode in document order, empty for a code without mappings.
  std::vector<std::vector<CgTransform>> per_code;
};

class TextMappings : public ::testing::TestWithParam<MappingCase> {};

// Both counts are given in the XML for this mapping and neither for kMapB, so the comparison also
// shows that an absent count stays unset and is not filled in with 1.
const CgTransform kMapA{.code_position = 0, .code_count = 2, .glyph_count = 1, .glyphs = {7}};
const CgTransform kMapB{.code_position = 1, .glyphs = {9}};

// Whichever form was read, the same record must result and the standard form must be written, and
// that form must give the record again.
TEST_P(TextMappings, BelongToTheirCodeAndAreWrittenBeforeIt) {
  auto got = parse_text_object(xml(GetParam().object));
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  std::vector<std::vector<CgTransform>> per_code;
  for (const TextCode& code : got->text_codes) per_code.push_back(code.transforms);
  EXPECT_EQ(per_code, GetParam().per_code);

  // Written: CGTransform children of TextObject just before their TextCode,
  // and no TextCode with children.
  XmlElement written = write_text_object(*got);
  // The index of the next TextCode in the written children.
  std::size_t code = 0;
  // Mappings seen since the last TextCode. With both forms in one object, two CGTransforms come
  // first, so pending is 2 at code 0 and is then reset.
  std::size_t pending = 0;
  for (const XmlElement& child : written.children) {
    if (child.name == "CGTransform") {
      ++pending;
    } else if (child.name == "TextCode") {
      EXPECT_TRUE(child.children.empty());
      // The bounds-checked at() throws if more codes are written than expected, instead of reading
      // past the list.
      EXPECT_EQ(pending, GetParam().per_code.at(code).size()) << "before code " << code;
      ++code;
      pending = 0;
    }
  }
  // The check goes through bytes, as a file would. The byte vector is a temporary that lives to
  // the end of this statement, so the span is valid during the parse.
  auto reread = parse_xml_dom(std::span<const std::uint8_t>(serialize_xml_document(written)));
  ASSERT_TRUE(reread.has_value());
  auto back = parse_text_object(*reread);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(*back, *got);
}

// A mapping at object level waits for the next TextCode. When none follows, it goes to the last
// code instead, as the final case shows. Object-level mappings come before those found inside the
// code, which fixes the order kMapA, kMapB.
INSTANTIATE_TEST_SUITE_P(
    Forms, TextMappings,
    ::testing::Values(
        MappingCase{"standard: before the code they map",
                    "<TextObject><CGTransform CodePosition='0' CodeCount='2' GlyphCount='1'>"
                    "<Glyphs>7</Glyphs></CGTransform><TextCode>ab</TextCode>"
                    "<CGTransform CodePosition='1'><Glyphs>9</Glyphs></CGTransform>"
                    "<TextCode>cd</TextCode></TextObject>",
                    {{kMapA}, {kMapB}}},
        MappingCase{"standard: a code without mappings between",
                    "<TextObject><TextCode>ab</TextCode><CGTransform CodePosition='1'>"
                    "<Glyphs>9</Glyphs></CGTransform><TextCode>cd</TextCode></TextObject>",
                    {{}, {kMapB}}},
        MappingCase{"earlier form: inside the text code",
                    "<TextObject><TextCode>ab<CGTransform CodePosition='0' CodeCount='2' "
                    "GlyphCount='1'><Glyphs>7</Glyphs></CGTransform></TextCode></TextObject>",
                    {{kMapA}}},
        MappingCase{"both: object level first",
                    "<TextObject><CGTransform CodePosition='0' CodeCount='2' GlyphCount='1'>"
                    "<Glyphs>7</Glyphs></CGTransform><TextCode>ab<CGTransform CodePosition='1'>"
                    "<Glyphs>9</Glyphs></CGTransform></TextCode></TextObject>",
                    {{kMapA, kMapB}}},
        MappingCase{"after the last code: kept with it",
                    "<TextObject><TextCode>ab</TextCode><CGTransform CodePosition='1'>"
                    "<Glyphs>9</Glyphs></CGTransform></TextObject>",
                    {{kMapB}}}));

// A glyph list is written as CGTransform mappings before its text code:
// one per run of characters its own mappings leave free, counts written
// when not 1; a list longer than the text stays the attribute it was.
TEST(TextObject, GlyphListsAreWrittenAsMappings) {
  struct Case {
    const char* what;
    const char* code;  // a TextObject read in the older form
    const char* want;  // its written children
  };
  // In the ligature case the code's own mapping covers characters 1 and 2, so the runs left free
  // are 0 and 3. They take entries 0 and 3 of the list, 5 and 8, and the two 9s are not written
  // again. The code's own mapping goes first, then the derived ones. A short list maps only as
  // many characters as it has glyphs.
  const Case cases[] = {
      {"one glyph per character", "<TextCode Glyphs='5 6 7'>abc</TextCode>",
       "<CGTransform CodePosition=\"0\" CodeCount=\"3\" GlyphCount=\"3\"><Glyphs>5 6 7</Glyphs>"
       "</CGTransform><TextCode X=\"0\" Y=\"0\">abc</TextCode>"},
      {"around a ligature of its own",
       "<CGTransform CodePosition='1' CodeCount='2'><Glyphs>9</Glyphs></CGTransform>"
       "<TextCode Glyphs='5 9 9 8'>afid</TextCode>",
       "<CGTransform CodePosition=\"1\" CodeCount=\"2\"><Glyphs>9</Glyphs></CGTransform>"
       "<CGTransform CodePosition=\"0\"><Glyphs>5</Glyphs></CGTransform>"
       "<CGTransform CodePosition=\"3\"><Glyphs>8</Glyphs></CGTransform>"
       "<TextCode X=\"0\" Y=\"0\">afid</TextCode>"},
      {"shorter than the text", "<TextCode Glyphs='5'>ab</TextCode>",
       "<CGTransform CodePosition=\"0\"><Glyphs>5</Glyphs></CGTransform><TextCode X=\"0\" Y=\"0\">ab</TextCode>"},
      {"longer than the text", "<TextCode Glyphs='5 6'>a</TextCode>",
       "<TextCode X=\"0\" Y=\"0\" Glyphs=\"5 6\">a</TextCode>"},
  };
  for (const Case& c : cases) {
    auto got = parse_text_object(xml(std::string("<TextObject>") + c.code + "</TextObject>"));
    ASSERT_TRUE(got.has_value()) << c.what;
    const std::vector<std::uint8_t> bytes = serialize_xml_document(write_text_object(*got));
    std::string text(bytes.begin(), bytes.end());
    // This and the next three lines bring the output to the compact form of the wanted strings: no
    // line breaks, no prefix, no indentation.
    std::erase(text, '\n');
    // Each pass removes one prefix and searches again from the start. The text gets shorter every
    // time, so the loop ends.
    for (std::size_t at; (at = text.find("ofd:")) != std::string::npos;) text.erase(at, 4);
    // Removes one space of each pair until runs are single spaces. This has to come before the
    // next loop, which matches exactly one space between tags.
    for (std::size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
    for (std::size_t at; (at = text.find("> <")) != std::string::npos;) text.erase(at + 1, 1);
    // A substring search, because the output also holds the enclosing TextObject.
    EXPECT_NE(text.find(c.want), std::string::npos) << c.what << "\n" << text;
  }
}

// The directions are numbers kept as read. A word is an error here, unlike a bad Font, which is
// only dropped.
TEST(TextObject, DirectionsAreKept) {
  auto got = parse_text_object(xml("<TextObject CharDirection='90' ReadDirection='180'/>"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->char_direction, 90u);
  EXPECT_EQ(got->read_direction, 180u);
  XmlElement written = write_text_object(*got);
  EXPECT_EQ(attr_text(written, "CharDirection"), "90");
  EXPECT_EQ(attr_text(written, "ReadDirection"), "180");
  auto bad = parse_text_object(xml("<TextObject CharDirection='up'/>"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "元素 <TextObject> 属性 'CharDirection' 不是正整数: 'up'");
}

// The start is written even when it is the default 0, and white space at both ends of the text
// must survive the bytes.
TEST(TextCode, AlwaysWritesItsStartAndKeepsPlainText) {
  TextCode code;
  code.text = "  spaced  ";
  // Three equal advances are written out in full, although the reader also knows the shorter g
  // form.
  code.delta_x = std::vector<double>{1.5, 1.5, 1.5};
  XmlElement written = write_text_code(code);
  EXPECT_EQ(attr_text(written, "X"), "0");
  EXPECT_EQ(attr_text(written, "Y"), "0");
  EXPECT_EQ(attr_text(written, "DeltaX"), "1.5 1.5 1.5");
  auto reread = parse_xml_dom(std::span<const std::uint8_t>(serialize_xml_document(written)));
  ASSERT_TRUE(reread.has_value());
  auto back = parse_text_code(*reread);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, code);
}

// Text codes whose text ends in white space and that carry mappings: the
// text must survive the byte form, and every code must get back exactly
// the mappings it had.
struct SpacedTextCase {
  // Codes built directly in the model, so the case does not depend on how some XML was read.
  const char* name;
  std::vector<TextCode> codes;
};

class SpacedTextWithMappings : public ::testing::TestWithParam<SpacedTextCase> {};

// Covers the writer, the serializer and both readers together. Indentation added around the
// children must not end up in a code's text, and the code's own spaces must not be taken for
// indentation.
TEST_P(SpacedTextWithMappings, ReadBackEqualThroughTheBytes) {
  TextObject object;
  object.text_codes = GetParam().codes;
  XmlElement written = write_text_object(object);
  auto reread = parse_xml_dom(std::span<const std::uint8_t>(serialize_xml_document(written)));
  ASSERT_TRUE(reread.has_value());
  auto back = parse_text_object(*reread);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(*back, object) << GetParam().name;
}

// The count of 1 is set explicitly, so it has to be written and read back as 1. If it were left
// out as a default, the record would come back with it unset and differ.
const CgTransform kOne{.code_position = 0, .code_count = 1, .glyphs = {1}};
const CgTransform kTwo{.code_position = 0, .code_count = 2, .glyphs = {4, 5}};

// When two codes carry equal mappings, each must get its own copy back, not both on one code. In
// the last case the first code has none, and the mapping written after it must go to the second.
INSTANTIATE_TEST_SUITE_P(
    Codes, SpacedTextWithMappings,
    ::testing::Values(SpacedTextCase{"one space", {TextCode{.text = " ", .transforms = {kOne}}}},
                      SpacedTextCase{"trailing space",
                                     {TextCode{.text = "ab ", .transforms = {kOne}}}},
                      SpacedTextCase{"two codes sharing the list",
                                     {TextCode{.text = " ", .transforms = {kOne}},
                                      TextCode{.x = 5, .text = "c", .transforms = {kOne}}}},
                      SpacedTextCase{"a second code with its own list",
                                     {TextCode{.text = "ab", .transforms = {kTwo}},
                                      TextCode{.x = 5, .text = " ", .transforms = {kOne}}}},
                      SpacedTextCase{"a spaced code without mappings beside one with them",
                                     {TextCode{.text = "x "},
                                      TextCode{.x = 5, .text = " y", .transforms = {kOne}}}}));

// An image is written with a CTM, the only placement other readers draw:
// one read without gets [w 0 0 h 0 0], which fills its Boundary as it was
// drawn without, and its clips get an Area CTM of their own (the identity)
// so that the image's CTM does not move them. An
// image with a CTM, or without a Boundary of positive size, is written as
// it is.
TEST(MediaObjects, AnImageIsWrittenWithTheCtmOfItsPlace) {
  // The fields hold the object as read and the matrices expected in its written form, with nullopt
  // where none may be written.
  struct Case {
    const char* what;
    const char* read;
    std::optional<CtMatrix> written;
    // The CTM of the written clip's Area, which keeps the image's CTM from
    // moving it; none: no clip.
    std::optional<CtMatrix> clip_ctm;
  } cases[] = {
      {"Boundary alone", "<ImageObject Boundary='3 4 20 10' ResourceID='1'/>", CtMatrix{20, 0, 0, 10, 0, 0},
       std::nullopt},
      {"with a clip", "<ImageObject Boundary='3 4 20 10'><Clips><Clip><Gpts>M 0 0 L 5 5</Gpts></Clip></Clips>"
       "</ImageObject>", CtMatrix{20, 0, 0, 10, 0, 0}, CtMatrix{}},
      {"its own CTM kept", "<ImageObject Boundary='3 4 20 10' CTM='0 10 -20 0 20 0'/>",
       CtMatrix{0, 10, -20, 0, 20, 0}, std::nullopt},
      {"no Boundary", "<ImageObject ResourceID='1'/>", std::nullopt, std::nullopt},
      {"an empty Boundary", "<ImageObject Boundary='3 4 0 10'/>", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Adds the case description to every failure inside the loop body.
    SCOPED_TRACE(c.what);
    auto read = parse_image_object(xml(c.read));
    ASSERT_TRUE(read.has_value());
    const XmlElement written = write_image_object(*read);
    // The written element is read again because the matrix is expected in the output. For a
    // Boundary of 3 4 20 10 it holds the width 20 and the height 10; the offset 3 4 is left to the
    // Boundary.
    auto back = parse_image_object(written);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->props.ctm, c.written);
    const XmlElement* clips = find_child(written, "Clips");
    // The clip is held in place by its Area's matrix alone, so no TransFlag may be written. Cases
    // without Clips pass through the null check.
    EXPECT_FALSE(clips && attr_text(*clips, "TransFlag"));
    // The test for an empty list comes first, since most cases have no clip to index.
    EXPECT_EQ(back->props.clips.empty() ? std::nullopt : back->props.clips[0].ctm, c.clip_ctm);
    // Adding a matrix must leave the Boundary itself as it was.
    EXPECT_EQ(back->props.boundary, read->props.boundary);
  }
}

// Media identifiers are read as plain numbers, and one that cannot be read is left unset without
// rejecting its object.
TEST(MediaObjects, IdentifiersAndAttributeOrder) {
  auto objects = parse_page_objects(
      xml("<L><ImageObject ResourceID='#5' ImageMask='6' Boundary='0 0 1 1'/>"
          "<VideoObject ResourceID='7' PosterID='x'/><CompositeObject ResourceID='+8'/></L>"));
  ASSERT_TRUE(objects.has_value());
  // Objects keep their document order. std::get throws if the kind at that index is another one.
  const auto& image = std::get<ImageObject>((*objects)[0]);
  // The # form that Font accepts is not accepted for a ResourceID.
  EXPECT_FALSE(image.resource_id.has_value());
  EXPECT_EQ(image.image_mask, 6u);
  const auto& video = std::get<VideoObject>((*objects)[1]);
  EXPECT_EQ(video.resource_id, 7u);
  EXPECT_FALSE(video.poster_id.has_value());
  EXPECT_EQ(std::get<CompositeObject>((*objects)[2]).resource_id, 8u);

  // The values after the common properties are the resource, 1, and the mask, 2.
  ImageObject written_image{{}, 1, 2};
  written_image.props.id = 3;
  XmlElement e = write_image_object(written_image);
  // Exactly three: without a Boundary no CTM is added. The size is asserted first because the
  // lines below index the list.
  ASSERT_EQ(e.attributes.size(), 3u);
  EXPECT_EQ(e.attributes[0].name, "ImageMask");
  EXPECT_EQ(e.attributes[1].name, "ID");
  EXPECT_EQ(e.attributes[2].name, "ResourceID");
  XmlElement v = write_video_object(VideoObject{{}, 4, 5});
  EXPECT_EQ(attr_text(v, "PosterID"), "5");
  // An unknown attribute on the container and a lack of children are no error.
  auto back = parse_page_objects(with_attr(xml("<L/>"), "x", "y"));
  ASSERT_TRUE(back.has_value());
}

// ---- debug texts ------------------------------------------------------------------

TEST(ObjectDebugText, EveryFieldChangesTheText) {
  PathObject base_path;
  std::vector<PageObject> objects;
  objects.emplace_back(base_path);
  // Applies one change to a fresh default path, so each entry differs from the base path in that
  // change alone and a text that leaves the field out shows up as a repeat.
  auto path_with = [&](auto change) {
    PathObject p;
    change(p);
    objects.emplace_back(std::move(p));
  };
  // Zero must not look like an unset identifier.
  path_with([](PathObject& p) { p.props.id = 0; });
  path_with([](PathObject& p) { p.props.draw_param = 0; });
  // An empty name, a quote, and a backslash with a quote: the text has to escape them so that they
  // stay apart from each other and from no name at all.
  path_with([](PathObject& p) { p.props.name = ""; });
  path_with([](PathObject& p) { p.props.name = "\""; });
  path_with([](PathObject& p) { p.props.name = "\\\""; });
  path_with([](PathObject& p) { p.props.line_width = 0.0; });
  // Equal to the line above as a number, yet the text must show the sign.
  path_with([](PathObject& p) { p.props.line_width = -0.0; });
  // The same value as a line width above, so the text must also tell which field holds it.
  path_with([](PathObject& p) { p.props.miter_limit = 0.0; });
  // The product is 1e301, still finite, and tests a very large number.
  path_with([](PathObject& p) { p.props.alpha = 1e300 * 10; });
  path_with([](PathObject& p) { p.props.cap = CapStyle::Round; });
  path_with([](PathObject& p) { p.props.join = JoinStyle::Round; });
  path_with([](PathObject& p) { p.props.dash_pattern = std::vector<double>{}; });
  path_with([](PathObject& p) { p.props.fill_color = ColorValue(color::Gray{0}); });
  path_with([](PathObject& p) { p.props.stroke_color = ColorValue(color::Gray{0}); });
  path_with([](PathObject& p) { p.props.clips.push_back(Clip{}); });
  // Differs from the clip above in its last flag only, so the flag must be in the text.
  path_with([](PathObject& p) { p.props.clips.push_back(Clip{{}, {}, {}, false}); });
  path_with([](PathObject& p) {
    p.props.actions.push_back(Action{ActionEvent::Click, action::Sound{}});
  });
  // The same event as above with another action, so the kind of action must show.
  path_with([](PathObject& p) {
    p.props.actions.push_back(Action{ActionEvent::Click, action::Movie{}});
  });
  path_with([](PathObject& p) { p.cmds.push_back(path_cmd::Close{}); });
  path_with([](PathObject& p) { p.cmds.push_back(path_cmd::MoveTo{}); });
  path_with([](PathObject& p) { p.fill = false; });
  path_with([](PathObject& p) { p.stroke = false; });
  path_with([](PathObject& p) { p.rule = PathRule::EvenOdd; });
  // From here the changes add up. Each emplace_back copies the current state, so an entry differs
  // from the one before it by one step and later changes do not reach it.
  TextObject text;
  objects.emplace_back(text);
  text.weight = 0;
  objects.emplace_back(text);
  text.text_codes.push_back(TextCode{});
  objects.emplace_back(text);
  // An empty glyph list must read differently from no list.
  text.text_codes[0].glyphs = std::vector<std::uint64_t>{};
  objects.emplace_back(text);
  text.text_codes[0].transforms.push_back(CgTransform{});
  objects.emplace_back(text);
  text.text_codes[0].transforms[0].glyph_count = 1;
  objects.emplace_back(text);
  text.char_direction = 0;
  objects.emplace_back(text);
  text.read_direction = 0;
  objects.emplace_back(text);
  // Attributes that are present but all default must differ from absent ones.
  path_with([](PathObject& p) { p.props.fill_attrs = ColorAttrs{}; });
  path_with([](PathObject& p) { p.props.stroke_attrs = ColorAttrs{.alpha = 0}; });
  objects.emplace_back(ImageObject{});
  objects.emplace_back(ImageObject{{}, 1, std::nullopt});
  objects.emplace_back(ImageObject{{}, std::nullopt, 1});
  objects.emplace_back(VideoObject{});
  objects.emplace_back(CompositeObject{});
  objects.emplace_back(PageBlock{});
  // Nested content must show: a block holding an empty block differs from an empty block and from
  // one holding a path.
  objects.emplace_back(PageBlock{{PageObject(PageBlock{})}});
  objects.emplace_back(PageBlock{{PageObject(PathObject{})}});
  objects.emplace_back(PageBlock{{}, 1});
  objects.emplace_back(PageBlock{{}, {}, true});

  std::set<std::string> texts;
  for (const PageObject& object : objects) {
    std::string text_of = debug_text(object);
    // A copy must give the same text, so the text depends on the values and not on addresses.
    EXPECT_EQ(text_of, debug_text(PageObject(object)));
    // The insert fails on a text already seen, so every object is compared with all those before
    // it.
    EXPECT_TRUE(texts.insert(text_of).second) << "repeated: " << text_of;
  }
  // Pins the exact format, with Some and None for set and unset counts. A change of spelling here
  // would change the content keys built from these texts.
  EXPECT_EQ(debug_text(CgTransform{2, 1, {}, {5}}),
            "CgTransform { code_position: 2, code_count: Some(1), glyph_count: None, glyphs: [5] }");
}

}  // namespace
}  // namespace ofd::model_object_kinds_test
