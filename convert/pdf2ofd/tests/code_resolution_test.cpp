// Simple-font code resolution: every source of map_standard_font in its
// order, as one table of cases over fonts set up in the test with small
// faces; then the glyph lookup and the width rule on their own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "convert/pdf2ofd/fonts/code_resolution.h"
#include "convert/pdf2ofd/tests/font_bench.h"

namespace ofd::pdf2ofd::code_resolution_test {
namespace {

using font_bench::Buf;

// Faces told apart by what their cmaps map (glyph advances are 100 + g).
SharedFace face_with(const std::vector<fixtures::CmapRecord>& records, unsigned glyphs = 12,
                     Buf post = {}) {
  // An empty record list passes an empty buffer for the cmap, not a cmap with zero subtables.
  // named_face relies on this to get a face whose glyphs can be reached by name only.
  return owned_face_from_bytes(
      font_bench::glyf_font(glyphs, records.empty() ? Buf{} : fixtures::cmap_of(records), std::move(post)));
}

// (3,1): U+2701 g1, U+0041 g2, U+2019 g3, U+03B1 g4, U+FB01 g5.
SharedFace unicode_face() {
  // Each character has its own glyph id, so the glyph a case expects also tells which character
  // was looked up. Some cases depend on characters missing here, such as U+0042 and U+2702, so
  // adding a mapping can change their result.
  return face_with({{3, 1, fixtures::cmap_f4({{0x41, 2}, {0x3B1, 4}, {0x2019, 3}, {0x2701, 1}, {0xFB01, 5}})}});
}
// (1,0): byte 0xD2 g7, byte 0x61 g8; (3,1): U+0391 g9.
SharedFace symbol_substitute() {
  // The two subtables share neither codes nor glyphs. U+00AE, U+03B1 and U+00D2 are absent from
  // the (3,1) one, so a result of g7 or g8 for them can only have come through the byte subtable.
  return face_with({{1, 0, fixtures::cmap_f4({{0x61, 8}, {0xD2, 7}})}, {3, 1, fixtures::cmap_f4({{0x391, 9}})}});
}
// (3,0): 0xF041 g6.
SharedFace symbol_range_face() { return face_with({{3, 0, fixtures::cmap_f4({{0xF041, 6}})}}); }
// No cmap; post names g1 alpha, g2 uni4E00, g3 A.
SharedFace named_face() { return face_with({}, 12, font_bench::post_v2({"alpha", "uni4E00", "A"})); }

// One row of the table: a font to build, a code to map, and the expected text and glyph. Text and
// glyph are separate optionals because a code can have a glyph without text, as in the rows of
// step 3 with unknown names.
struct Case {
  // Shown with a failure; the leading number is the step of map_standard_font that the row aims
  // at.
  const char* what;
  // Runs on a new font that already has a neutral name, so it sets only what the row needs and may
  // replace the name.
  std::function<void(PdfFontInfo&)> setup;
  std::uint16_t code;
  // None means that no text is expected at all, which is not the same as an empty string.
  std::optional<std::string> text;
  std::optional<std::uint16_t> glyph;  // none: no glyph
};

TEST(CodeResolution, EverySourceInOrder) {
  // A row must leave the steps before its own without an answer, or it tests the wrong one. The
  // faces have 12 glyphs unless told otherwise, which decides the raw-code rows: 0x05 is taken as
  // glyph 5, 0x0C is 12 and so just past the end, and the dingbat row's 0x20 is 32 and ends with
  // nothing.
  const std::vector<Case> cases = {
      // 1. ZapfDingbats.
      {"1 dingbat through the face's Unicode cmap",
       [](PdfFontInfo& f) { f.is_dingbats = true; f.face = unicode_face(); }, 0x21, "\u2701", 1},
      {"1 the space is no dingbat: on to the raw code",
       [](PdfFontInfo& f) { f.is_dingbats = true; f.face = unicode_face(); }, 0x20, std::nullopt, std::nullopt},
      // 2. Symbol without embedded program.
      {"2 Symbol table through the substitute's Unicode cmap",
       [](PdfFontInfo& f) { f.is_symbol = true; f.substitute_face = unicode_face(); }, 0x61, "\u03B1", 4},
      {"2 a known Differences name wins over the table",
       [](PdfFontInfo& f) { f.is_symbol = true; f.substitute_face = unicode_face(); f.differences[0x41] = "A"; },
       0x41, "A", 2},
      {"2 the table's first code for U+00AE through the byte subtable",
       [](PdfFontInfo& f) { f.is_symbol = true; f.substitute_face = symbol_substitute(); }, 0xE2, "\u00AE", 7},
      {"2 an ASCII code that stands for itself through the byte subtable",
       [](PdfFontInfo& f) { f.is_symbol = true; f.substitute_face = symbol_substitute(); }, 0x61, "\u03B1", 8},
      {"2 no substitute: on to the later steps",
       [](PdfFontInfo& f) { f.is_symbol = true; }, 0x61, std::nullopt, std::nullopt},
      // 3. code_to_gid.
      {"3 a Differences name glyph_name_to_code does not know: no text",
       [](PdfFontInfo& f) { f.face = named_face(); f.code_to_gid[0x41] = 3; f.differences[0x41] = "g123"; },
       0x41, std::nullopt, 3},
      {"3 StandardEncoding's name", [](PdfFontInfo& f) { f.face = named_face(); f.code_to_gid[0x41] = 3; },
       0x41, "A", 3},
      {"3 StandardEncoding's fi is the ligature, as text extractors read the name",
       [](PdfFontInfo& f) { f.face = named_face(); f.code_to_gid[0xAE] = 4; }, 0xAE, "\uFB01", 4},
      {"3 a code StandardEncoding leaves out (and OT1 above 0x7F) has no text",
       [](PdfFontInfo& f) { f.face = named_face(); f.code_to_gid[0xA0] = 4; }, 0xA0, std::nullopt, 4},
      {"3 quoteright is the apostrophe",
       [](PdfFontInfo& f) { f.face = named_face(); f.code_to_gid[0x27] = 4; }, 0x27, "'", 4},
      {"3 OT1 when StandardEncoding names nothing",
       [](PdfFontInfo& f) { f.face = named_face(); f.code_to_gid[0x0C] = 4; }, 0x0C, "\uFB01", 4},
      // 4. Differences names.
      {"4 the post name of an embedded face, unknown name: no text",
       [](PdfFontInfo& f) { f.face = named_face(); f.differences[0x80] = "alpha"; }, 0x80, std::nullopt, 1},
      {"4 the post name of an embedded face, with its value",
       [](PdfFontInfo& f) { f.face = named_face(); f.differences[0x80] = "uni4E00"; }, 0x80, "\u4E00", 2},
      {"4 the name's value through the Unicode cmap",
       [](PdfFontInfo& f) { f.face = unicode_face(); f.differences[0x90] = "A"; }, 0x90, "A", 2},
      {"4 a name whose value the face lacks: no glyph, no text from the name",
       [](PdfFontInfo& f) { f.face = unicode_face(); f.differences[0x90] = "quoteright"; }, 0x90, std::nullopt,
       std::nullopt},
      {"4 the name's value through the substitute's cmap",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.differences[0x90] = "uni2019"; }, 0x90,
       "\u2019", 3},
      // 5. The code as a character.
      {"5 an embedded face maps the code before the encoding is asked",
       [](PdfFontInfo& f) { f.face = unicode_face(); f.has_encoding = true; f.base_encoding = 1; }, 0x41, "A", 2},
      {"5 a substitute face for a standard font name",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.font_name = "/Helvetica-Bold"; }, 0x41, "A", 2},
      {"5 not for another name, which goes to the encodings",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.font_name = "/MyFont"; }, 0x41, std::nullopt,
       std::nullopt},
      // 6. Base encodings.
      {"6 WinAnsi 0x92 through the embedded face",
       [](PdfFontInfo& f) { f.face = unicode_face(); f.has_encoding = true; f.base_encoding = 1; }, 0x92,
       "\u2019", 3},
      {"6 WinAnsi through the substitute's Unicode cmap",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.font_name = "/MyFont"; f.has_encoding = true;
                            // "/MyFont" is no standard font name, so step 5 does not take the raw
                            // code. WinAnsi turns 0x92 into U+2019, which the substitute's (3,1)
                            // subtable maps to g3.
                            f.base_encoding = 1; },
       0x92, "\u2019", 3},
      {"6 WinAnsi through the substitute's byte subtable",
       [](PdfFontInfo& f) { f.substitute_face = symbol_substitute(); f.font_name = "/MyFont"; f.has_encoding = true;
                            // 0xD2 decodes to U+00D2, which the (3,1) subtable lacks as it holds
                            // only U+0391. The (1,0) subtable then answers for the byte 0xD2
                            // itself with g7, while the text still comes from the encoding.
                            f.base_encoding = 1; },
       0xD2, "\u00D2", 7},
      {"6 Type 1 without Encoding decodes OT1",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.font_name = "/MyFont"; f.is_type1 = true; }, 0x0C,
       "\uFB01", 5},
      {"6 a decoder value the substitute cannot draw ends without a glyph",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.font_name = "/MyFont"; f.is_type1 = true; }, 0x42,
       std::nullopt, std::nullopt},
      {"6 MacRoman 0xBD is the ohm sign, not drawn here",
       [](PdfFontInfo& f) { f.substitute_face = unicode_face(); f.font_name = "/MyFont"; f.has_encoding = true;
                            // The value 2 selects MacRoman, as 1 selects WinAnsi in the rows
                            // above. The substitute has no glyph for the decoded ohm sign, and the
                            // text is dropped together with the glyph.
                            f.base_encoding = 2; },
       0xBD, std::nullopt, std::nullopt},
      // 7. Glyph names of an embedded face without cmap.
      {"7 the code as ASCII matched by glyph name",
       [](PdfFontInfo& f) { f.face = named_face(); f.glyph_names = {{1, "alpha"}, {3, "A"}}; }, 0x41, "A", 3},
      {"7 WinAnsi quoteright matched by its other name",
       [](PdfFontInfo& f) { f.face = named_face(); f.glyph_names = {{1, "quoteright"}}; f.has_encoding = true;
                            // The face's post table calls g1 alpha while glyph_names calls it
                            // quoteright, so a match on g1 for U+2019 shows that glyph_names was
                            // the source.
                            f.base_encoding = 1; },
       0x92, "\u2019", 1},
      {"6 MacRoman fi and emdash found in a face without cmap by their glyph names",
       [](PdfFontInfo& f) { f.face = named_face(); f.glyph_names = {{1, "emdash"}, {2, "fi"}}; f.has_encoding = true;
                            // 0xDE is fi in MacRoman. The emdash entry on g1 is there so that
                            // taking the first name in the list would give the wrong glyph.
                            f.base_encoding = 2; },
       0xDE, "\uFB01", 2},
      {"6 WinAnsi bullet found by its glyph name",
       [](PdfFontInfo& f) { f.face = named_face(); f.glyph_names = {{1, "bullet"}}; f.has_encoding = true;
                            // 0x95 is U+2022 in WinAnsi, and with no cmap in the face only the
                            // name bullet leads to g1.
                            f.base_encoding = 1; },
       0x95, "\u2022", 1},
      {"6 OT1 ffl found by its underscore-joined name",
       [](PdfFontInfo& f) { f.face = named_face(); f.glyph_names = {{4, "f_f_l"}}; f.is_type1 = true; }, 0x0F,
       "\uFB04", 4},
      // 8. The raw code.
      {"8 the symbol range of the embedded face", [](PdfFontInfo& f) { f.face = symbol_range_face(); }, 0x41,
       std::nullopt, 6},
      {"8 the code as a glyph id below the glyph count", [](PdfFontInfo& f) { f.face = unicode_face(); }, 0x05,
       std::nullopt, 5},
      {"8 a code at or past the glyph count has no glyph", [](PdfFontInfo& f) { f.face = unicode_face(); }, 0x0C,
       std::nullopt, std::nullopt},
      // 9. Nothing.
      {"9 neither embedded nor substitute face", [](PdfFontInfo& f) { f.has_encoding = true; f.base_encoding = 1; },
       0x41, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The checks below sit on the same lines for every row, so without this trace a failure would
    // not tell which row it belongs to.
    SCOPED_TRACE(c.what);
    // A new font for each row keeps differences, code_to_gid and faces of one row from leaking
    // into the next, so the rows can be reordered freely.
    PdfFontInfo font;
    // Set before setup runs, so that a row can put its own name in place of this non-standard one.
    font.font_name = "/Test";
    c.setup(font);
    const DecodedGlyph g = map_standard_font(font, c.code);
    EXPECT_EQ(g.text, c.text);
    EXPECT_EQ(g.has_glyph, c.glyph.has_value());
    // With no glyph expected the id must be 0. Since 0 is also a valid glyph id, has_glyph is
    // compared separately above.
    EXPECT_EQ(g.glyph_id, c.glyph.value_or(0));
  }
}

// The URW Symbol and Zapf Dingbats programs (the Linux substitutes) map
// their own codes, not Unicode, in their cmaps: the glyph is found by the
// code or the Differences name, the text by the font's table.
TEST(CodeResolution, UrwSymbolAndDingbatProgramsByTheirOwnCodes) {
  // Gives null when the file cannot be opened, which the skip below depends on.
  const auto read_face = [](const char* path) -> SharedFace {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Buf bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return owned_face_from_bytes(bytes);
  };
  const SharedFace dingbats = read_face("/usr/share/fonts/opentype/urw-base35/D050000L.otf");
  const SharedFace symbol = read_face("/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf");
  // One missing font skips the whole test, including the rows that need only the other one.
  if (!dingbats || !symbol) GTEST_SKIP() << "the URW fonts are not installed";
  const struct {
    const char* what;
    bool is_dingbats;
    std::uint16_t code;
    // None leaves the font's differences empty, so the code alone has to lead to the glyph.
    std::optional<std::string> difference;
    std::string text;
    // The expected glyph is given by name and looked up in the same program, so the rows do not
    // depend on the glyph order of the installed font.
    const char* glyph_name;
  } cases[] = {
      {"a dingbat by its code", true, 0x21, std::nullopt, "\u2701", "a1"},
      {"the spade by its code", true, 0xAB, std::nullopt, "\u2660", "a109"},
      {"the spade by a Differences name on code 1", true, 0x01, "a109", "\u2660", "a109"},
      {"alpha by its code", false, 0x61, std::nullopt, "\u03B1", "alpha"},
      {"multiply, whose code is another character's in Unicode", false, 0xB4, std::nullopt, "\u00D7",
       "multiply"},
      {"a digit", false, 0x31, std::nullopt, "1", "one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFontInfo font;
    font.font_name = c.is_dingbats ? "/ZapfDingbats" : "/Symbol";
    font.is_dingbats = c.is_dingbats;
    font.is_symbol = !c.is_dingbats;
    // Set as the substitute, not as the embedded face, because these programs stand in for fonts
    // the PDF does not embed.
    font.substitute_face = c.is_dingbats ? dingbats : symbol;
    if (c.difference) font.differences[c.code] = *c.difference;
    const DecodedGlyph g = map_standard_font(font, c.code);
    EXPECT_EQ(g.text, c.text);
    // ASSERT leaves the test function at once, so a row without a glyph also ends the rows after
    // it; the id compared next would mean nothing.
    ASSERT_TRUE(g.has_glyph);
    EXPECT_EQ(g.glyph_id, font.substitute_face->glyph_for_cff_name(c.glyph_name));
  }
}

// The first half expects JB2_DBG_ZD to be unset in the environment the tests run in. The font is
// then mapped again with the variable set, so an implementation that kept the switch's state from
// the first call would fail the second half.
TEST(CodeResolution, DingbatDebugLineWhenTheSwitchIsPresent) {
  PdfFontInfo font;
  font.is_dingbats = true;
  font.face = unicode_face();
  testing::internal::CaptureStderr();
  map_standard_font(font, 0x21);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off without the variable";
  // A named object, so the variable stays set for both calls below and not just for this
  // statement.
  font_bench::ScopedEnv on("JB2_DBG_ZD", "");
  testing::internal::CaptureStderr();
  map_standard_font(font, 0x21);
  map_standard_font(font, 0x22);
  // The whole output is compared, so the wording of the line is fixed too. 0x21 is U+2701 and hits
  // g1; 0x22 is U+2702, which unicode_face does not map, hence None.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DBG zd code=0x21 ch='\u2701' hit=Some(1)\nDBG zd code=0x22 ch='\u2702' hit=None\n");
}

TEST(CodeResolution, GlyphLookup) {
  PdfFontInfo font;
  EXPECT_EQ(code_to_glyph(font, 0x41, 0x41), std::nullopt) << "no embedded face";
  font.face = unicode_face();
  // A decoy: the cmap gives g2 for U+0041, so a result of 7 below would mean that the names were
  // asked first.
  font.glyph_names = {{7, "A"}};
  EXPECT_EQ(code_to_glyph(font, 0x41, 0x41), 2);
  EXPECT_EQ(code_to_glyph(font, 0x42, 0x42), std::nullopt) << "a face with cmap never asks glyph names";
  // 0x100 does not fit in a byte and U+4E01 is not in the cmap, so neither way of looking up gives
  // a glyph.
  EXPECT_EQ(code_to_glyph(font, 0x100, 0x4E01), std::nullopt);
  font.face = symbol_substitute();
  EXPECT_EQ(code_to_glyph(font, 0x61, 0x4E01), 8) << "the byte subtables for a byte code";
  font.face = named_face();
  // Three ways a value matches a name: U+201C by its standard glyph name, U+4E00 by the uniXXXX
  // form, and x by the letter itself. The last two calls pass code 0x20, which matches none of the
  // names, so the glyph must come from the character value.
  font.glyph_names = {{1, "quotedblleft"}, {2, "uni4E00"}, {3, "x"}};
  EXPECT_EQ(code_to_glyph(font, 0x93, 0x201C), 1);
  EXPECT_EQ(code_to_glyph(font, 0x20, 0x4E00), 2);
  EXPECT_EQ(code_to_glyph(font, 0x20, 'x'), 3);
}

// One font is changed step by step, so each expectation depends on the assignments before it and
// the order of the lines matters.
TEST(CodeResolution, Widths) {
  PdfFontInfo font;
  EXPECT_EQ(glyph_width(font, 0x41, 3), 500) << "no faces, no widths";
  font.has_widths = true;
  font.default_width = 750;
  EXPECT_EQ(glyph_width(font, 0x41, 3), 750);
  font.substitute_face = unicode_face();
  // Glyph 3 advances 100 + 3 units. That now wins over the default width of 750, which is still
  // set.
  EXPECT_EQ(glyph_width(font, 0x41, 3), 103) << "the substitute's advance per 1000 units";
  font.widths[0x41] = 0;
  EXPECT_EQ(glyph_width(font, 0x41, 3), 0) << "a simple font's width of 0 is its width";
  font.cid_keyed = true;
  EXPECT_EQ(glyph_width(font, 0x41, 3), 0) << "a CID font's W entry of 0 too";
  // The substitute is still set and would give 103 here, so 750 shows that its advance is passed
  // over for CID fonts.
  EXPECT_EQ(glyph_width(font, 0x42, 3), 750) << "a CID that W leaves out takes DW, not the program's advance";
  font.cid_keyed = false;
  font.widths[0x41] = 612;
  EXPECT_EQ(glyph_width(font, 0x41, 3), 612);
  // The no-glyph record keeps any Widths value, 0 included.
  PdfFontInfo none;
  // This font has no face, so both codes end in the no-glyph record: 0x41 keeps its listed 0, and
  // 0x42, which is not listed, takes the default of 900.
  none.widths[0x41] = 0;
  none.default_width = 900;
  EXPECT_EQ(map_standard_font(none, 0x41).width, 0);
  EXPECT_EQ(map_standard_font(none, 0x42).width, 900);
  // A standard font without Widths: a code of no glyph does not advance
  // (its metrics are the font's, which has no width for it).
  PdfFontInfo standard;
  // Set to a value other than 0 so that falling back to the default width, as the font above does
  // for 0x42, would show up as a failure.
  standard.default_width = 1000;
  EXPECT_EQ(map_standard_font(standard, 0x00).width, 0);
}

}  // namespace
}  // namespace ofd::pdf2ofd::code_resolution_test
