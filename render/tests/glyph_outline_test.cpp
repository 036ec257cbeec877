// Glyph outlines and their cache, placed glyph paths, advances, the reverse
// character map and the glyph checks.
#include "render/text/glyph_outline.h"

#include <gtest/gtest.h>

#include "render/tests/text_fixtures.h"
#include "render/text/char_decompose.h"

namespace ofd::render::glyph_outline_test {
namespace {

using text_fixtures::FontSpec;
using text_fixtures::GlyphSpec;
using text_fixtures::load_text_font;

// Glyph ids follow the order of the spec, from 1 up, with 0 left to the font's own first glyph:
// 'A' is 1 and the space, made without an outline, is 2.
TEST(GlyphOutline, DecodedOncePerGlyphAndFontMissesIncluded) {
  SharedFont font = load_text_font({{{{U'A'}, 600}, {{U' '}, 250, false}}});
  ASSERT_TRUE(font);
  const auto a = cached_glyph_outline(*font, 1);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->segments.empty());
  EXPECT_EQ(cached_glyph_outline(*font, 1), a) << "the cached outline, not a new decode";
  EXPECT_TRUE(font->outline_face.has_value()) << "the FreeType face is kept in the font";

  EXPECT_FALSE(cached_glyph_outline(*font, 2)) << "a space has no outline";
  // An empty answer looks the same whether it was remembered or worked out again, so the test
  // reads the cache itself: the key must be there although its value holds no outline.
  ASSERT_TRUE(font->outline_cache.contains(2)) << "the miss is remembered";
  EXPECT_FALSE(placed_glyph_path(*font, 2, 0, 0, 10, 1, 1));
  EXPECT_FALSE(cached_glyph_outline(*font, 900)) << "an id past the glyph count";
}

// A font point (x, y) lands at x0 + x / em * S * sx and y0 - y / em * S * sy. The arguments 3, 4,
// 10, 2, 1 are x0, y0, S, sx and sy, so (500, 700) moves by 500 / 1000 * 10 * 2 = 10 and 700 /
// 1000 * 10 * 1 = 7.
TEST(GlyphOutline, PlacedPathScalesAndTurnsYDown) {
  // Glyph 1 is the square (0, 0)..(500, 700) in a 1000-unit em.
  SharedFont font = load_text_font(text_fixtures::latin_spec(U"A", 500));
  ASSERT_TRUE(font);
  const auto path = placed_glyph_path(*font, 1, 3, 4, 10, 2, 1);
  ASSERT_TRUE(path);
  EXPECT_FALSE(path->even_odd);
  bool found_corner = false;
  for (const PathSeg& s : path->segs) {
    // This compares doubles exactly, so reordering the multiplications in the placement can fail
    // here through rounding alone.
    if (const auto* l = std::get_if<seg::LineTo>(&s); l && l->x == 3 + 10 && l->y == 4 - 7) found_corner = true;
    // The contour starts at the font origin, which scaling leaves at zero, so this checks the
    // offset (x0, y0) by itself.
    if (const auto* m = std::get_if<seg::MoveTo>(&s)) {
      EXPECT_DOUBLE_EQ(m->x, 3);
      EXPECT_DOUBLE_EQ(m->y, 4);
    }
  }
  EXPECT_TRUE(found_corner) << "(500, 700) at S 10, sx 2, sy 1 lands at (x0 + 10, y0 - 7)";
  EXPECT_TRUE(std::holds_alternative<seg::Close>(path->segs.back()));
}

// In a TrueType font, glyphs after the last full metric repeat its advance. Id 700 must give 0 and
// not 1234, so that rule has to stop at the glyph count.
TEST(GlyphOutline, AdvancesFromHorizontalMetrics) {
  SharedFont font = load_text_font({{{{U'A'}, 600}, {{U'B'}, 1234}}});
  ASSERT_TRUE(font);
  EXPECT_EQ(glyph_advance(*font, 1), 600);
  EXPECT_EQ(glyph_advance(*font, 2), 1234);
  EXPECT_EQ(glyph_advance(*font, 0), 500);
  EXPECT_EQ(glyph_advance(*font, 700), 0) << "no metrics for an id past the glyph count";
}

// The lower code wins even though the spec lists U+FF21 first: the order is that of the
// characters, not of the fixture.
TEST(GlyphOutline, CharForGlyphTakesTheFirstMapping) {
  // Glyph 1 is mapped from U+0041 and U+FF21; glyph 2 from nothing.
  SharedFont font = load_text_font({{{{U'\uFF21', U'A'}, 500}, {{}, 500}}});
  ASSERT_TRUE(font);
  // This has to come before the first char_for_glyph call, which builds the map and keeps it in
  // the font.
  EXPECT_FALSE(font->reverse_cmap.has_value()) << "built only when first needed";
  EXPECT_EQ(char_for_glyph(*font, 1), 0x41u);
  EXPECT_TRUE(font->reverse_cmap.has_value());
  EXPECT_FALSE(char_for_glyph(*font, 2));
}

// Two script letters are compared after decomposition. When either side is not a letter, the cmap
// proves too little to reject the glyph, and it is accepted. A glyph without a cmap entry is
// judged by whether it has anything to draw.
TEST(GlyphOutline, GlyphMatchesChar) {
  // Glyphs: 1 'a', 2 U+3002, 3 U+0E4D, 4 U+0E31, 5 unmapped with outline,
  // 6 unmapped and empty, 7 'É'.
  SharedFont font = load_text_font({{{{U'a'}},
                                     {{U'\u3002'}},
                                     {{U'\u0E4D'}},
                                     {{U'\u0E31'}},
                                     {{}},
                                     {{}, 500, false},
                                     {{U'\u00C9'}}}});
  ASSERT_TRUE(font);
  // Its only glyph is as empty and unmapped as glyph 6 above, but the font carries bitmaps, so a
  // missing outline does not mean that nothing is drawn.
  SharedFont bitmaps = load_text_font({{{{}, 500, false}}, 1000, std::nullopt, "", true});
  ASSERT_TRUE(bitmaps);
  struct Case {
    const char* what;
    const LoadedFont* font;
    std::uint32_t glyph;
    std::uint32_t ch;
    bool matches;
  };
  // U+0E33 decomposes to U+0E4D U+0E32, which is why glyph 3 fits it. Id 0x10001 cut to 16 bits
  // would be glyph 1, the 'a', and would match, so the range check must come before any narrowing.
  const Case cases[] = {
      {"a letter glyph for its own letter", font.get(), 1, 'a', true},
      {"a letter glyph never stands for another letter", font.get(), 1, 'b', false},
      {"a letter glyph for punctuation is trusted", font.get(), 1, 0x3002, true},
      {"a punctuation glyph for a letter is trusted", font.get(), 2, 'x', true},
      {"a mark inside the character's decomposition", font.get(), 3, 0x0E33, true},
      {"two Thai letters differ", font.get(), 4, 0x0E01, false},
      {"equal after decomposition", font.get(), 7, 0x00C9, true},
      {"an accented capital is another letter", font.get(), 7, 'E', false},
      {"no cmap entry, with outline", font.get(), 5, 'q', true},
      {"no cmap entry, no outline", font.get(), 6, 'q', false},
      {"no cmap entry in a font with bitmaps", bitmaps.get(), 1, 'q', true},
      {"an id past 16 bits", font.get(), 0x10001, 'a', false},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_matches_char(*c.font, c.glyph, c.ch), c.matches) << c.what;
}

// The two classes are not exclusive: U+0E31 is both a letter and a mark, while digits and
// punctuation are neither. U+2FA20 lies just past the last CJK compatibility block, so it pins the
// upper end of a range.
TEST(GlyphOutline, ScriptLettersAndMarks) {
  struct Case {
    std::uint32_t ch;
    bool letter;
    bool mark;
  };
  const Case cases[] = {
      {'A', true, false},      {'z', true, false},     {'1', false, false},   {0x00C9, true, false},
      {0xFF21, true, false},   {0x0416, true, false},  {0x05D0, true, false}, {0x0E01, true, false},
      {0x0E31, true, true},    {0x3042, true, false},  {0xAC00, true, false}, {0x4E00, true, false},
      {0x20000, true, false},  {0x3002, false, false}, {0x0301, false, true}, {0x1DC0, false, true},
      {0x2FA20, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_script_letter(c.ch), c.letter) << std::hex << c.ch;
    EXPECT_EQ(is_combining_mark(c.ch), c.mark) << std::hex << c.ch;
  }
}

// An accented capital gives the base letter and then the mark, but the Thai and Lao vowels give
// the mark first. A character left whole comes back as a string of one, never as an empty one.
TEST(CharDecompose, AccentedCapitalsAndThaiLaoAm) {
  struct Case {
    char32_t ch;
    std::u32string out;
  };
  const Case cases[] = {
      {U'\u00C9', U"E\u0301"}, {U'\u00C0', U"A\u0300"}, {U'\u00DD', U"Y\u0301"}, {U'\u00D5', U"O\u0303"},
      {U'\u00C5', U"A\u030A"}, {U'\u00DC', U"U\u0308"}, {U'\u00CE', U"I\u0302"},
      {U'\u0E33', U"\u0E4D\u0E32"}, {U'\u0EB3', U"\u0ECD\u0EB2"},
      // Left whole: lowercase, Ñ, Ç, Æ, Ø and everything else.
      {U'\u00E9', U"\u00E9"}, {U'\u00D1', U"\u00D1"}, {U'\u00C7', U"\u00C7"}, {U'\u00C6', U"\u00C6"},
      {U'\u00D8', U"\u00D8"}, {U'A', U"A"}, {U'\u4E00', U"\u4E00"},
  };
  // The cast is needed for the message: C++20 deletes stream output of char32_t to a narrow
  // stream.
  for (const Case& c : cases)
    EXPECT_EQ(decompose_for_fallback(c.ch), c.out) << std::hex << static_cast<std::uint32_t>(c.ch);
}

}  // namespace
}  // namespace ofd::render::glyph_outline_test
