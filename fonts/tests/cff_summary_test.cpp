// Charsets, SID strings and read_cff_summary.
#include "fonts/cff/cff_summary.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/cff/cff_charset.h"
#include "fonts/cff/cff_strings.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/cff_fixtures.h"

namespace ofd::fonts::cff_summary_test {
namespace {

using cff_fixtures::CffSpec;
using fixtures::Buf;

// SIDs run from 0 to 390, so the checks pin both ends and a few interior points. SID 391 is the
// first one a program supplies itself and has no standard string.
TEST(StandardStrings, Anchors) {
  EXPECT_EQ(standard_string(0), ".notdef");
  EXPECT_EQ(standard_string(1), "space");
  EXPECT_EQ(standard_string(2), "exclam");
  EXPECT_EQ(standard_string(34), "A");
  EXPECT_EQ(standard_string(228), "zcaron");
  EXPECT_EQ(standard_string(229), "exclamsmall");
  EXPECT_EQ(standard_string(379), "001.000");
  EXPECT_EQ(standard_string(390), "Semibold");
  EXPECT_EQ(standard_string(391), std::nullopt);
}

TEST(StandardStrings, SidOfEveryStandardStringAndNoneOfOthers) {
  // The round trip also needs the standard strings to be distinct: if two were equal, one of them
  // would come back with the other's SID and fail here.
  for (std::uint16_t sid = 0; sid < kCffStandardStringCount; ++sid) {
    EXPECT_EQ(standard_sid(*standard_string(sid)), sid);
  }
  EXPECT_EQ(standard_sid("uni4E00"), std::nullopt);
  EXPECT_EQ(standard_sid(""), std::nullopt);
  EXPECT_EQ(standard_sid("Space"), std::nullopt) << "case matters";
}

TEST(SidString, StringIndexAboveTheStandardStrings) {
  // String INDEX at 0 holding "ab" and bytes FF 'c'; a third element past the end.
  Buf data = fixtures::bytes({0, 3, 1, 1, 3, 5, 9, 'a', 'b', 0xFF, 'c'});
  // The bytes read as count 3, offset size 1 and offsets 1, 3, 5, 9. Offsets count from the byte
  // before the data, so the elements are "ab", FF 'c' and four bytes that are not there. Reading
  // the INDEX still succeeds; the short element only shows when its string is asked for.
  auto idx = read_cff_index(data, 0);
  ASSERT_TRUE(idx.has_value());
  // SIDs below 391 come from the standard table. From 391 on, the standard count is subtracted, so
  // 391 is element 0 of the String INDEX and 393 is element 2.
  EXPECT_EQ(sid_string(data, *idx, 5), "dollar");
  EXPECT_EQ(sid_string(data, *idx, 391), "ab");
  // The byte FF is not valid UTF-8 and becomes U+FFFD, encoded as EF BF BD. The literal is split
  // because 'c' is a hex digit and would otherwise be taken into the \xBD escape.
  EXPECT_EQ(sid_string(data, *idx, 392),
            "\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(sid_string(data, *idx, 393), std::nullopt) << "element past the data";
  EXPECT_EQ(sid_string(data, *idx, 394), std::nullopt) << "no such element";
}

struct CharsetCase {
  const char* what;
  Buf data;
  // Counts glyph 0 too, for which a charset stores no value, so a full read gives one value fewer
  // than this.
  std::uint32_t glyphs;
  // nullopt means the charset could not be read; an empty vector is a successful read that yields
  // no values.
  std::optional<std::vector<std::uint16_t>> want;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const CharsetCase& c, std::ostream* os) {
  *os << c.what;
}

class Charset : public testing::TestWithParam<CharsetCase> {};

TEST_P(Charset, Reads) {
  const auto& c = GetParam();
  // Comparing the optionals checks both whether the read succeeded and the values it gave.
  EXPECT_EQ(read_charset(c.data, 0, c.glyphs), c.want) << c.what;
}

// A range is a first value and a count of further ones: {10, 2} gives 10, 11, 12. Reading stops
// once glyphs - 1 values are found, so a count of 200 is cut to three values for four glyphs. For
// the same reason the range 65535 plus one more fails for three glyphs, which need 65536, but
// passes for two, which need only 65535.
const CharsetCase kCharsets[] = {
    {"format 0", fixtures::bytes({0, 0, 5, 1, 0}), 3, std::vector<std::uint16_t>{5, 256}},
    {"format 0 cut short", fixtures::bytes({0, 0, 5, 1}), 3, std::nullopt},
    {"format 1 ranges", fixtures::bytes({1, 0, 10, 2, 0, 20, 0}), 5,
     std::vector<std::uint16_t>{10, 11, 12, 20}},
    {"format 1 stops inside a range", fixtures::bytes({1, 0, 10, 200}), 4,
     std::vector<std::uint16_t>{10, 11, 12}},
    {"format 1 data ends early", fixtures::bytes({1, 0, 10, 0}), 4, std::nullopt},
    {"format 2 nLeft 16-bit", fixtures::bytes({2, 0, 1, 0, 3}), 5,
     std::vector<std::uint16_t>{1, 2, 3, 4}},
    {"format 2 range past 65535", fixtures::bytes({2, 0xFF, 0xFF, 0, 1}), 3, std::nullopt},
    {"format 2 range reaching 65535 exactly", fixtures::bytes({2, 0xFF, 0xFF, 0, 1}), 2,
     std::vector<std::uint16_t>{65535}},
    {"unknown format", fixtures::bytes({3, 0, 1}), 3, std::vector<std::uint16_t>{}},
    {"one glyph needs no values", fixtures::bytes({0}), 1, std::vector<std::uint16_t>{}},
    {"format byte missing", {}, 3, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, Charset, testing::ValuesIn(kCharsets));

// A program's own encoding: (code, glyph) with glyphs counted from 1.
TEST(CffEncoding, ReadsBothFormatsAndStopsAtTheGlyphCount) {
  using Codes = std::vector<std::pair<std::uint8_t, std::uint16_t>>;
  struct Case {
    const char* what;
    Buf data;
    std::uint32_t glyphs;
    // Pairs are in the order the bytes give them, not sorted by code. An unknown format is nullopt
    // here, unlike the charset reader, which returns an empty list for one.
    std::optional<Codes> want;
  };
  // In format 1, {65, 2} covers codes 65 to 67 as glyphs 1 to 3, and the next range {3, 0} goes on
  // with glyph 4. Limits drop entries without failing: with three glyphs the last id is 2, so the
  // third code goes, and a range from 254 with three more stops at 255. Data that ends early does
  // fail. The top bit of the format byte flags supplements, so 0x80 is still format 0.
  const Case cases[] = {
      {"format 0", fixtures::bytes({0, 3, 69, 70, 3}), 10, Codes{{69, 1}, {70, 2}, {3, 3}}},
      {"format 0 past the glyphs", fixtures::bytes({0, 3, 69, 70, 3}), 3, Codes{{69, 1}, {70, 2}}},
      {"format 0 cut short", fixtures::bytes({0, 3, 69, 70}), 10, std::nullopt},
      {"format 1 ranges", fixtures::bytes({1, 2, 65, 2, 3, 0}), 10, Codes{{65, 1}, {66, 2}, {67, 3}, {3, 4}}},
      {"format 1 range past code 255", fixtures::bytes({1, 1, 254, 3}), 10, Codes{{254, 1}, {255, 2}}},
      {"format 1 cut short", fixtures::bytes({1, 2, 65, 2}), 10, std::nullopt},
      {"supplements flag, supplements not read", fixtures::bytes({0x80, 1, 32, 1, 33, 0, 5}), 10, Codes{{32, 1}}},
      {"another format", fixtures::bytes({2, 1, 32}), 10, std::nullopt},
      {"empty", Buf{}, 10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_cff_encoding(c.data, 0, c.glyphs), c.want) << c.what;
}

TEST(Summary, NameKeyedWithoutCharsetUsesIsoAdobe) {
  // 300 glyphs reach past the ISOAdobe charset, where the glyph index equals the SID up to 228.
  // Glyph 229 is therefore the first one without a name.
  CffSpec spec = cff_fixtures::simple_spec(300);
  auto s = read_cff_summary(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->glyph_count, 300);
  EXPECT_EQ(s->units_per_em, 1000);
  EXPECT_FALSE(s->cid_to_glyph.has_value());
  // Glyph 0 gets no name even though SID 0 is ".notdef".
  EXPECT_EQ(s->glyph_names[0], std::nullopt);
  EXPECT_EQ(s->glyph_names[1], "space");
  EXPECT_EQ(s->glyph_names[4], "numbersign");
  EXPECT_EQ(s->glyph_names[228], "zcaron");
  EXPECT_EQ(s->glyph_names[229], std::nullopt);
  EXPECT_EQ(s->glyph_names[299], std::nullopt);
}

TEST(Summary, CustomCharsetAndFontMatrix) {
  CffSpec spec = cff_fixtures::simple_spec(4);
  spec.strings = {"alpha.alt"};
  // These go to glyphs 1 to 3. SID 34 is a standard string, 391 is the first string added above,
  // and 500 would need element 109 of the String INDEX.
  spec.charset = cff_fixtures::charset0({34, 391, 500});
  // FontMatrix 0.0005 0 0 0.0005 0 0
  spec.top_extra = fixtures::bytes(
      {30, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 30, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 12, 7});
  // In the matrix bytes, 30 opens a real whose nibbles 0 . 0 0 0 5 end at F, 139 is the integer 0,
  // and 12 7 is the FontMatrix operator. Units per em is the inverse of the scale: 1 / 0.0005 =
  // 2000.
  auto s = read_cff_summary(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->units_per_em, 2000);
  EXPECT_EQ(s->glyph_names[1], "A");
  EXPECT_EQ(s->glyph_names[2], "alpha.alt");
  EXPECT_EQ(s->glyph_names[3], std::nullopt) << "SID without string";
}

TEST(Summary, ExpertCharsetOffsetsNameNothing) {
  CffSpec spec = cff_fixtures::simple_spec(3);
  spec.charset = Buf{};
  // Offsets 0, 1 and 2 select predefined charsets instead of pointing into the program; 1 is the
  // Expert charset.
  spec.charset_offset_override = 1;
  auto s = read_cff_summary(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(s.has_value());
  // The list keeps one entry per glyph, so an index stays valid even when no glyph has a name.
  EXPECT_EQ(s->glyph_names, (std::vector<std::optional<std::string>>(3)));
}

// One Font DICT, even an empty one, is what turns the spec into a CID-keyed program.
CffSpec cid_spec(unsigned glyphs) {
  CffSpec spec = cff_fixtures::simple_spec(glyphs);
  spec.font_dicts.push_back({});
  return spec;
}

TEST(Summary, CidKeyedMapsCidsToGlyphs) {
  CffSpec spec = cid_spec(4);
  // Format 2: CIDs 7, 8, 7 (the later glyph wins for CID 7).
  spec.charset = fixtures::bytes({2, 0, 7, 0, 1, 0, 7, 0, 0});
  auto s = read_cff_summary(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->cid_to_glyph.has_value());
  // The ranges {7, 1} and {7, 0} give CIDs 7, 8, 7 to glyphs 1, 2, 3, so CID 7 ends at glyph 3.
  EXPECT_EQ(*s->cid_to_glyph, (std::map<std::uint16_t, std::uint16_t>{{7, 3}, {8, 2}}));
  // In a CID-keyed program the charset holds CIDs rather than SIDs, so nothing in it can name a
  // glyph.
  EXPECT_EQ(s->glyph_names, (std::vector<std::optional<std::string>>(4)));

  spec.charset.reset();
  s = read_cff_summary(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(s.has_value());
  // Without a charset the map is present but empty. Presence marks the program as CID-keyed, so
  // callers must not treat an empty map like a missing one.
  EXPECT_TRUE(s->cid_to_glyph.has_value() && s->cid_to_glyph->empty());
}

TEST(Summary, FontDictMatrixAndUnreadableFdArray) {
  CffSpec spec = cid_spec(2);
  spec.font_dicts[0].extra = fixtures::bytes(
      {30, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 30, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 12, 7});
  Buf program = cff_fixtures::cff_program(spec);
  auto s = read_cff_summary(program);
  ASSERT_TRUE(s.has_value());
  // The Font DICT's scale of 0.0005 decides the units per em here.
  EXPECT_EQ(s->units_per_em, 2000);
  // FDArray pointing at garbage: the Top DICT's 1000 stays.
  spec.top_tail = fixtures::bytes({0x1D, 0x7F, 0, 0, 0, 12, 36});
  // In the tail, 0x1D opens a 32-bit integer, here 0x7F000000, and 12 36 is the FDArray operator.
  // An offset that far out costs the Font DICT's matrix but not the whole summary.
  s = read_cff_summary(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->units_per_em, 1000);
}

struct BadSummary {
  const char* what;
  Buf program;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const BadSummary& c, std::ostream* os) {
  *os << c.what;
}

// Each edit starts from the same three-glyph spec, so a refusal comes from the edit alone. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture.
Buf program_with(void (*edit)(CffSpec&)) {
  CffSpec spec = cff_fixtures::simple_spec(3);
  edit(spec);
  return cff_fixtures::cff_program(spec);
}

// A program of header, Name INDEX, the given Top DICT, empty String and
// Global Subr INDEXes.
Buf top_dict_program(const Buf& top) {
  // Header: major version 1, minor 0, header size 4, offset size 4. The Top DICT is taken as
  // given, so offsets in it must already be right for the finished program.
  Buf p = fixtures::bytes({1, 0, 4, 4});
  fixtures::append(p, cff_fixtures::index_of({Buf{'T'}}));
  fixtures::append(p, cff_fixtures::index_of({top}));
  fixtures::append(p, cff_fixtures::index_of({}));
  fixtures::append(p, cff_fixtures::index_of({}));
  return p;
}

class SummaryRefusal : public testing::TestWithParam<BadSummary> {};

TEST_P(SummaryRefusal, GivesNoSummary) {
  EXPECT_FALSE(read_cff_summary(GetParam().program).has_value()) << GetParam().what;
}

// In the hand-made Top DICTs, 139 is the integer 0, 17 the CharStrings operator and 15 the charset
// operator. Operand 29 needs four bytes but has two, and 28 0x7F 0 is the offset 32512, far past
// these tiny programs. The charset range starting at 65535 fails because three glyphs need two
// values.
const BadSummary kBadSummaries[] = {
    {"three bytes", fixtures::bytes({1, 0, 4})},
    {"major version 2",
     [] {
       Buf p = cff_fixtures::cff_program(cff_fixtures::simple_spec(2));
       p[0] = 2;
       return p;
     }()},
    {"Top DICT cut in an operand", top_dict_program(fixtures::bytes({139, 17, 29, 0, 0}))},
    {"no CharStrings", top_dict_program(fixtures::bytes({139, 15}))},
    {"CharStrings INDEX unreadable", top_dict_program(fixtures::bytes({28, 0x7F, 0, 17}))},
    {"CharStrings of no glyph", program_with([](CffSpec& s) { s.charstrings.clear(); })},
    {"charset range past 65535", program_with([](CffSpec& s) {
       s.charset = fixtures::bytes({2, 0xFF, 0xFF, 0, 1});
     })},
    {"charset cut by the end", program_with([](CffSpec& s) {
       s.charset = fixtures::bytes({0});
       s.charset_offset_override = 0x7FFFFFFF;
     })},
};

INSTANTIATE_TEST_SUITE_P(Cases, SummaryRefusal, testing::ValuesIn(kBadSummaries));

// The CFF table of an OpenType font.
std::optional<Buf> cff_table_of(const Buf& font) {
  auto face = load_face(font, 0);
  if (!face) return std::nullopt;
  // Table tags are four bytes, so the space after CFF is part of the tag.
  auto t = face->lookup_table(make_tag("CFF "));
  if (!t) return std::nullopt;
  // Copies the bytes, so the result does not depend on the local face.
  return Buf(t->begin(), t->end());
}

TEST(Summary, RealFontNamesAgreeWithItsCmap) {
  REQUIRE_SYSTEM_FONT(font, fixtures::kCantarell);
  auto cff = cff_table_of(font);
  ASSERT_TRUE(cff.has_value());
  auto s = read_cff_summary(*cff);
  ASSERT_TRUE(s.has_value());
  // Can be dereferenced below because cff_table_of already loaded a face from the same bytes.
  auto face = load_face(font, 0);
  EXPECT_EQ(s->glyph_count, face->glyph_count());
  EXPECT_EQ(s->units_per_em, face->units_per_em());
  const std::pair<std::uint32_t, const char*> expected[] = {
      {'A', "A"}, {'z', "z"}, {' ', "space"}, {'&', "ampersand"}, {0xE9, "eacute"}};
  // Two separate paths must meet: the cmap leads from character to glyph, and the CFF charset from
  // that glyph to its name.
  for (auto [cp, name] : expected) {
    auto g = face->glyph_for_char(cp);
    ASSERT_TRUE(g.has_value()) << cp;
    EXPECT_EQ(s->glyph_names.at(*g), name) << cp;
  }
}

}  // namespace
}  // namespace ofd::fonts::cff_summary_test
