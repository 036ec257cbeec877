// The vocabulary of simple-font text: glyph names, the base encodings,
// TeX OT1, the Symbol and ZapfDingbats tables, and the glyph lookups by
// byte code through a face's non-Unicode subtables.
#include <gtest/gtest.h>

#include "convert/pdf2ofd/fonts/encoding_tables.h"
#include "convert/pdf2ofd/fonts/simple_encodings.h"
#include "convert/pdf2ofd/tests/font_bench.h"

namespace ofd::pdf2ofd::simple_encodings_test {
namespace {

using U = std::optional<std::uint32_t>;

// Two lookups share this vocabulary. The first turns a name into a code and refuses many that the
// second can still read as a character, so "bullet" has no value in the first table and 0x2022 in
// the second.
TEST(SimpleEncodings, GlyphNames) {
  // The near misses fix the syntax. "uni" takes exactly four hex digits in either case, so
  // "uni004" and "uni0041x" fail. "u" takes longer codes such as "u1F600", but the seven digits of
  // "u0000041" are too many. Prefixes and names are case sensitive. A well-formed number is
  // returned without a range check, which is why "uniD800" and "u110000" have values.
  const std::vector<std::pair<const char*, U>> cases = {
      {"A", 0x41},         {"quoteright", 0x27}, {"quoteleft", std::nullopt}, {"germandbls", 0xDF},
      {"ydieresis", 0xFF}, {"mu", 0xB5},         {"Euro", std::nullopt},      {"fi", std::nullopt},
      {"bullet", std::nullopt}, {"dotlessi", std::nullopt}, {"a", 0x61},   {"Agrave", 0xC0},
      {"uni00e9", 0xE9},   {"uni00E9", 0xE9},    {"uni0041x", std::nullopt},  {"uni004", std::nullopt},
      {"Uni0041", std::nullopt}, {"U0041", std::nullopt}, {"u1F600", 0x1F600}, {"u0041", 0x41},
      {"u0000041", std::nullopt}, {"u110000", 0x110000}, {"uniD800", 0xD800}, {"7", 0x37},
      {"!", std::nullopt}, {"", std::nullopt}, {"space", 0x20}, {"SPACE", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(glyph_name_to_code(name), expected) << name;
  // The text extractors' names: those of glyph_name_to_code but controls,
  // the base encodings' (bullet, fi), the Latin Extended-A letters', each
  // also with a variant suffix.
  const std::vector<std::pair<const char*, U>> characters = {
      {"A", 0x41},          {"uni0007", std::nullopt}, {"bullet", 0x2022}, {"fi", 0xFB01},
      {"ccaron", 0x10D},    {"Uring", 0x16E},          {"lslash", 0x142},  {"ccaron.sc", 0x10D},
      {"Ccaronx", std::nullopt}, {"afii10017", std::nullopt},
  };
  // A variant suffix starts at a dot: "ccaron.sc" is looked up as "ccaron", while "Ccaronx" is not
  // matched by its beginning.
  for (const auto& [name, expected] : characters) EXPECT_EQ(glyph_name_character(name), expected) << name;
  // Surrogates and numbers past 0x10FFFF are what glyph_name_to_code lets through above, so its
  // result alone does not prove a character.
  EXPECT_FALSE(is_scalar_value(0xD800));
  EXPECT_FALSE(is_scalar_value(0x110000));
  EXPECT_TRUE(is_scalar_value(0x10FFFF));
}

TEST(SimpleEncodings, BaseEncodings) {
  struct Case {
    // The parameter is wider than a byte, so 0x100 must be refused and not wrapped round to code
    // 0.
    std::optional<std::uint32_t> (*decode)(std::uint16_t);
    const char* table;
    std::uint16_t code;
    U expected;
  };
  // The same byte differs by table: 0x7F is a bullet in WinAnsi and nothing in MacRoman, and 0x5C
  // is a left double quotation mark in OT1. Despite their names, the two "high" decoders also
  // answer for ASCII, as 0x41 shows.
  const std::vector<Case> cases = {
      // The unused codes above 040 octal are bullets (ISO 32000-1 Annex D).
      {&winansi_high_to_unicode, "WinAnsi", 0x80, 0x20AC},  {&winansi_high_to_unicode, "WinAnsi", 0x81, 0x2022},
      {&winansi_high_to_unicode, "WinAnsi", 0x7F, 0x2022}, {&winansi_high_to_unicode, "WinAnsi", 0x9D, 0x2022},
      {&winansi_high_to_unicode, "WinAnsi", 0xA0, 0xA0},
      {&winansi_high_to_unicode, "WinAnsi", 0x9F, 0x178},   {&winansi_high_to_unicode, "WinAnsi", 0x1F, std::nullopt},
      {&winansi_high_to_unicode, "WinAnsi", 0x100, std::nullopt}, {&winansi_high_to_unicode, "WinAnsi", 0x41, 0x41},
      {&macroman_high_to_unicode, "MacRoman", 0xBD, 0x2126}, {&macroman_high_to_unicode, "MacRoman", 0xF0, std::nullopt},
      {&macroman_high_to_unicode, "MacRoman", 0xFF, 0x2C7}, {&macroman_high_to_unicode, "MacRoman", 0xE0, 0x2021},
      {&macroman_high_to_unicode, "MacRoman", 0xDB, 0x20AC}, {&macroman_high_to_unicode, "MacRoman", 0x80, 0xC4},
      {&macroman_high_to_unicode, "MacRoman", 0x7F, std::nullopt}, {&macroman_high_to_unicode, "MacRoman", 0x41, 0x41},
      {&tex_ot1_to_unicode, "OT1", 0x0C, 0xFB01},  {&tex_ot1_to_unicode, "OT1", 0x7B, 0x2013},
      {&tex_ot1_to_unicode, "OT1", 0x7E, std::nullopt}, {&tex_ot1_to_unicode, "OT1", 0x41, 0x41},
      {&tex_ot1_to_unicode, "OT1", 0x22, 0x22},    {&tex_ot1_to_unicode, "OT1", 0x5C, 0x201C},
      {&tex_ot1_to_unicode, "OT1", 0x0A, std::nullopt}, {&tex_ot1_to_unicode, "OT1", 0x80, std::nullopt},
  };
  // The code is printed in decimal, so a failure at 0x9F reads "WinAnsi 159".
  for (const Case& c : cases) EXPECT_EQ(c.decode(c.code), c.expected) << c.table << " " << c.code;
}

TEST(SimpleEncodings, SymbolAndDingbatTables) {
  EXPECT_EQ(symbol_code_to_unicode(0x61), 0x3B1u);
  // An empty result has two meanings: here the code is its own character, while for 0xF3 below
  // there is no character to give.
  EXPECT_EQ(symbol_code_to_unicode(0x21), std::nullopt) << "ASCII codes stand for themselves";
  EXPECT_EQ(symbol_code_to_unicode(0xF3), std::nullopt) << "integral halves have no pair";
  // Symbol holds this sign twice, serif and sans serif, so the reverse lookup has to settle on one
  // code.
  EXPECT_EQ(symbol_unicode_to_code(0xAE), 0xD2u) << "the serif code comes first";
  EXPECT_EQ(symbol_unicode_to_code(0x2122), 0xD4u);
  EXPECT_EQ(zapf_dingbats_to_unicode(0x21), 0x2701u);
  EXPECT_EQ(zapf_dingbats_to_unicode(0x20), std::nullopt);
  EXPECT_EQ(zapf_dingbats_to_unicode(0x80), 0x2768u);
  // A gap inside the table's range, since 0xFE below is still mapped.
  EXPECT_EQ(zapf_dingbats_to_unicode(0xF0), std::nullopt);
  EXPECT_EQ(zapf_dingbats_to_unicode(0xFE), 0x27BEu);
  // Standard encoding gives the curly quote's name at 0x27, where ASCII has the straight one.
  EXPECT_EQ(standard_encoding_name(0x27), "quoteright");
  EXPECT_EQ(standard_encoding_name(0x60), "quoteleft");
  EXPECT_EQ(standard_encoding_name(0xFB), "germandbls");
  EXPECT_EQ(standard_encoding_name(0x7F), std::nullopt);
  // The comparison is strict, so a duplicate code fails as well as a misplaced one. Starting at 1
  // keeps i - 1 from wrapping below zero.
  for (std::size_t i = 1; i < kZapfDingbatsTable.size(); ++i)
    EXPECT_LT(kZapfDingbatsTable[i - 1].code, kZapfDingbatsTable[i].code) << "binary search needs order";
  for (std::size_t i = 1; i < kKnownGlyphNames.size(); ++i)
    EXPECT_LT(kKnownGlyphNames[i - 1].name, kKnownGlyphNames[i].name);
}

TEST(SimpleEncodings, ByteCodeGlyphsSkipTheUnicodeSubtables) {
  // (0,3) and (3,1) map 0x41 and 0xF041 to glyph 1 and must be skipped; the
  // Macintosh subtable maps 0x41 past the glyph count (ignored) and 0x42;
  // the symbol subtable maps 0xF041.
  const auto cmap = fixtures::cmap_of({
      {0, 3, fixtures::cmap_f4({{0x41, 1}, {0xF041, 1}})},
      {3, 1, fixtures::cmap_f4({{0x41, 1}, {0xF041, 1}})},
      {1, 0, fixtures::cmap_f4({{0x41, 40}, {0x42, 2}})},
      {3, 0, fixtures::cmap_f4({{0x41, 3}, {0xF041, 4}})},
  });
  // With five glyphs the valid indices are 0 to 4, so 40 is out of range and 4 is the last usable
  // one.
  const SharedFace face = owned_face_from_bytes(font_bench::glyf_font(5, cmap));
  ASSERT_NE(face, nullptr);
  // A result of 1 would mean a Unicode subtable was read, and 4 that 0xF041 was tried before the
  // plain code.
  EXPECT_EQ(byte_code_glyph(*face, 0x41), 3) << "past the glyph count in (1,0), then (3,0)";
  EXPECT_EQ(byte_code_glyph(*face, 0x42), 2);
  // The symbol lookup adds 0xF000 first: 0x41 becomes 0xF041, giving glyph 4 although plain 0x41
  // is mapped to 3.
  EXPECT_EQ(symbol_code_glyph(*face, 0x41), 4);
  // An unmapped code gives no value, not glyph 0, so a caller can tell a miss from a glyph.
  EXPECT_EQ(byte_code_glyph(*face, 0x43), std::nullopt);
  // A face built from an empty cmap must still load, and the lookup then finds nothing.
  const SharedFace without = owned_face_from_bytes(font_bench::glyf_font(5, {}));
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(byte_code_glyph(*without, 0x41), std::nullopt);
}

}  // namespace
}  // namespace ofd::pdf2ofd::simple_encodings_test
