// Loading fonts for drawing: TrueType, collection faces, bare CFF programs,
// family names and the per-thread fallback cache.
#include "render/font/loaded_font.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fonts/tests/cff_fixtures.h"
#include "fonts/tests/font_fixtures.h"
#include "render/tests/text_fixtures.h"
#include "render/walk/render_context.h"

namespace ofd::render::loaded_font_test {
namespace {

using fixtures::Buf;

using text_fixtures::name_table;

Buf font_with_names(const std::vector<std::pair<unsigned, std::string>>& names) {
  return fixtures::sfnt(0x00010000, {{"cmap", fixtures::cmap_format4_table(0x41, 2)},
                                     {"head", fixtures::head_table(2048)},
                                     {"hhea", fixtures::hhea_table(1)},
                                     {"maxp", fixtures::maxp_table(3)},
                                     {"name", name_table(names)}});
}

using text_fixtures::collection_of;

TEST(LoadedFont, LoadsTrueTypeAndCollectionFaces) {
  const Buf tt = fixtures::tiny_truetype(3);
  SharedFont font = load_font(tt, 0);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->face_index, 0u);
  EXPECT_EQ(*font->data, tt);
  EXPECT_GT(font->units_per_em, 0);
  EXPECT_FALSE(load_font(tt, 1)) << "a plain font has no face 1";

  const Buf ttc = collection_of({font_with_names({{1, "First"}}), font_with_names({{1, "Second"}})});
  SharedFont second = load_font(ttc, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->face_index, 1u);
  EXPECT_EQ(second->units_per_em, 2048);
  EXPECT_EQ(font_family_name(*second), "second");
  EXPECT_FALSE(load_font(ttc, 2));
}

TEST(LoadedFont, BareCffIsWrappedAtFaceZeroOnly) {
  const Buf cff = cff_fixtures::cff_program(cff_fixtures::simple_spec(3));
  SharedFont font = load_font(cff, 0);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->face.sfnt_version(), 0x4F54544Fu) << "wrapped into an OpenType font";
  EXPECT_NE(*font->data, cff);
  EXPECT_FALSE(load_font(cff, 1));
  EXPECT_FALSE(load_font(Buf{1, 2, 3, 4, 5}, 0));
}

TEST(LoadedFont, FamilyNamePrefersTheTypographicFamily) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, std::string>> names;
    const char* family;
  };
  const Case cases[] = {
      {"typographic family wins, lowercased", {{1, "Family"}, {16, "Typo Family"}}, "typo family"},
      {"family alone", {{1, "Only Family"}}, "only family"},
      {"first non-empty family", {{1, ""}, {1, "Second"}, {1, "Third"}}, "second"},
      {"no family names", {{4, "Full Name"}}, ""},
  };
  for (const auto& c : cases) {
    SharedFont font = load_font(font_with_names(c.names), 0);
    ASSERT_TRUE(font) << c.what;
    EXPECT_EQ(font_family_name(*font), c.family) << c.what;
    EXPECT_EQ(font_family_name(*font), c.family) << c.what << " (cached)";
  }
}

TEST(LoadedFont, GlyphLookupAndContentHash) {
  SharedFont font = load_font(font_with_names({{1, "X"}}), 0);
  ASSERT_TRUE(font);
  EXPECT_TRUE(glyph_for_char(*font, 0x41).has_value());
  EXPECT_FALSE(glyph_for_char(*font, 0x4E00).has_value());
  EXPECT_EQ(content_hash(*font), fnv1a_64(*font->data));
  EXPECT_EQ(fnv1a_64({}), 0xcbf29ce484222325ULL);
  const std::uint8_t a[] = {'a'};
  EXPECT_EQ(fnv1a_64(a), 0xaf63dc4c8601ec8cULL);
}

TEST(LoadedFont, RememberedGlyphsAreTheCharacterMapsAnswers) {
  // The per-font memo of character lookups must answer as the character
  // maps do, on the first ask and on every repeat: mapped characters,
  // unmapped ones, glyph 0 (no glyph), and characters past the Basic
  // Multilingual Plane, which are not remembered.
  std::vector<SharedFont> fonts = {load_font(font_with_names({{1, "X"}}), 0)};
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (in) fonts.push_back(load_font(Buf((std::istreambuf_iterator<char>(in)), {}), 0));
  for (const SharedFont& font : fonts) {
    ASSERT_TRUE(font);
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint32_t ch = 0; ch < 0x11000; ch += (ch < 0x3000 ? 1 : 7)) {
        std::optional<std::uint16_t> direct = font->face.glyph_for_char(ch);
        if (direct == 0) direct.reset();
        ASSERT_EQ(glyph_for_char(*font, ch), direct) << "U+" << std::hex << ch << " pass " << pass;
      }
    }
  }
}

TEST(LoadedFont, FallbackCacheSharesSuccessesOnly) {
  const Buf tt = fixtures::tiny_truetype(2);
  SharedFont a = cached_fallback_font(fnv1a_64(tt), tt);
  SharedFont b = cached_fallback_font(fnv1a_64(tt), tt);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  const Buf junk{9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(cached_fallback_font(fnv1a_64(junk), junk));
  EXPECT_FALSE(cached_fallback_font(fnv1a_64(junk), junk));
}

// Two different fonts given the same key: the second must not get the
// first one's font from the cache.
TEST(LoadedFont, FallbackCacheHitNeedsTheSameBytes) {
  const Buf two = fixtures::tiny_truetype(2);
  const Buf three = fixtures::tiny_truetype(3);
  ASSERT_NE(two, three);
  SharedFont a = cached_fallback_font(42, two);
  SharedFont b = cached_fallback_font(42, three);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a->data, two);
  EXPECT_EQ(*b->data, three);
}

// The context remembers a font per live buffer: the same buffer gives the
// same font; an equal copy in another buffer reads the same bytes.
TEST(LoadedFont, FontDataIsRememberedPerBuffer) {
  auto data = base::share_bytes(fixtures::tiny_truetype(2));
  SharedFont a = cached_font_from_data(data);
  ASSERT_TRUE(a);
  EXPECT_EQ(cached_font_from_data(data), a);
  auto copy = base::share_bytes(std::vector<std::uint8_t>(data->begin(), data->end()));
  SharedFont b = cached_font_from_data(copy);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b->data, *data);

  // Buffers that are gone: equal bytes in a new buffer (the next
  // conversion's copy) get the same font; other bytes of the same size do
  // not.
  const std::vector<std::uint8_t> bytes(data->begin(), data->end());
  data.reset();
  copy.reset();
  EXPECT_EQ(cached_font_from_data(base::share_bytes(bytes)), a);
  std::vector<std::uint8_t> other = bytes;
  other.back() ^= 0x5A;
  SharedFont c = cached_font_from_data(base::share_bytes(other));
  EXPECT_NE(c, a);
  if (c) {
    EXPECT_EQ(*c->data, other);
  }
}

}  // namespace
}  // namespace ofd::render::loaded_font_test
