// Owned font faces: what parses, which face of a collection, the lazily
// built glyph-to-character map (Unicode subtables win), the CFF naming
// flag, and glyph outlines mapped by a matrix.
#include <gtest/gtest.h>

#include "convert/pdf2ofd/resources/owned_face.h"
#include "fonts/tests/font_fixtures.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::pdf2ofd::owned_face_test {
namespace {

fixtures::Buf face_with_cmap(fixtures::Buf cmap, unsigned glyphs) {
  fixtures::GlyfFont font;
  for (unsigned g = 0; g < glyphs; ++g)
    font.glyphs.push_back(g == 0 ? fixtures::Buf{} : fixtures::square_glyph(0, 0, 100, 100));
  font.cmap = std::move(cmap);
  return font.build();
}

TEST(OwnedFace, ParsesSfntDataOnly) {
  const fixtures::Buf not_a_font = fixtures::bytes({'%', 'P', 'S', '-', 1, 2, 3, 4});
  EXPECT_EQ(owned_face_from_bytes(not_a_font), nullptr);
  const fixtures::Buf font = fixtures::tiny_truetype(2);
  const SharedFace face = owned_face_from_bytes(font);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->units_per_em(), 1000);
  EXPECT_TRUE(face->has_cmap());
  EXPECT_FALSE(face->has_cff());
  EXPECT_FALSE(face->cff_glyphs_unnamed());
  EXPECT_EQ(face->glyph_count(), 3);
  EXPECT_EQ(face->glyph_for_char(U'B'), 2);
  EXPECT_EQ(face->glyph_for_char(U'Z'), std::nullopt);
  EXPECT_EQ(*face->bytes(), font) << "the face keeps its own copy of the program";
}

TEST(OwnedFace, CollectionGivesItsFirstFace) {
  const fixtures::Buf first = fixtures::tiny_truetype(1);
  const fixtures::Buf second = fixtures::tiny_truetype(4);
  const SharedFace face = owned_face_from_bytes(fixtures::collection_of({first, second}));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->glyph_count(), 2);
}

TEST(OwnedFace, UnicodeSubtablesWinTheGlyphCharacterMap) {
  // Glyph 5 is 'R' in the Macintosh subtable and U+00E9 in the Windows
  // Unicode one; glyph 6 is only in the Macintosh one; glyph 3 is in both
  // Unicode subtables, and the later one wins.
  const fixtures::Buf cmap = fixtures::cmap_of({
      {1, 0, fixtures::cmap_f4({{0x52, 5}, {0x53, 6}})},
      {3, 1, fixtures::cmap_f4({{0x41, 3}, {0xE9, 5}})},
      {3, 10, fixtures::cmap_f12({{0x42, 3}})},
  });
  const SharedFace face = owned_face_from_bytes(face_with_cmap(cmap, 7));
  ASSERT_NE(face, nullptr);
  const auto& map = face->glyph_char_map();
  EXPECT_EQ(map.at(5), U'\u00E9');
  EXPECT_EQ(map.at(6), U'S');
  EXPECT_EQ(map.at(3), U'B');
  EXPECT_EQ(&face->glyph_char_map(), &map) << "built once and kept";
}

TEST(OwnedFace, OutlinesAreMappedByTheMatrix) {
  const SharedFace face = owned_face_from_bytes(fixtures::tiny_truetype(1));
  ASSERT_NE(face, nullptr);
  std::vector<PathCmd> path;
  EXPECT_FALSE(face->append_glyph_outline(0, CtMatrix{}, path)) << "glyph 0 has no outline";
  EXPECT_TRUE(path.empty());
  // Glyph 1 is the square (10, 0)-(100, 700), scaled by 1/100 and moved by (5, 7).
  ASSERT_TRUE(face->append_glyph_outline(1, CtMatrix{0.01, 0, 0, 0.01, 5, 7}, path));
  ASSERT_FALSE(path.empty());
  const auto* first = std::get_if<path_cmd::MoveTo>(&path.front());
  ASSERT_NE(first, nullptr);
  EXPECT_DOUBLE_EQ(first->x, 5.1);
  EXPECT_TRUE(first->y == 7 || first->y == 14) << first->y;
  EXPECT_TRUE(std::holds_alternative<path_cmd::Close>(path.back()));
}

}  // namespace
}  // namespace ofd::pdf2ofd::owned_face_test
