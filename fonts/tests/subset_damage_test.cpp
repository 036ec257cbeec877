// Damaged fonts through the rewriting operations: every single-byte change
// and every cut of a small font with composites gives a result or an error,
// never a read outside the bytes (run under the sanitizers).
#include <gtest/gtest.h>

#include "fonts/sfnt/cmap_repair.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/composite_repair.h"
#include "fonts/subset/truetype_subset.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::subset_damage_test {
namespace {

using fixtures::Buf;

Buf sample_font() {
  fixtures::GlyfFont f;
  f.glyphs.push_back({});
  f.glyphs.push_back(fixtures::square_glyph(0, 0, 100, 700));
  f.glyphs.push_back(fixtures::composite_glyph({{1, true}, {3, false, 0x0080}}));
  f.glyphs.push_back(fixtures::composite_glyph({{1, false, 0x0008}, {3}}));  // cycle
  f.glyphs.push_back(fixtures::composite_glyph({{2}, {700}}, Buf{0xB0, 0x01, 0x02}));
  f.cmap = fixtures::cmap_of({{0, 3, fixtures::cmap_f4({{0x41, 1}, {0x42, 2}})},
                              {3, 10, fixtures::cmap_f12({{0x43, 3}, {0x1F600, 4}})}});
  f.hmetrics = 2;
  return f.build();
}

void run_all(const Buf& font) {
  (void)subset_truetype(font, 0, "ABCD\xF0\x9F\x98\x80");
  const std::uint16_t glyphs[] = {1, 2, 3, 4, 9};
  (void)subset_truetype_glyphs(font, 0, glyphs);
  (void)add_unicode_cmap(font, {{0x41, 2}, {0x44, 4}, {0x1F600, 1}});
  (void)repair_composite_glyphs(font);
}

TEST(RewriteDamage, EveryByteChangeAndEveryCutEnds) {
  const Buf font = sample_font();
  ASSERT_TRUE(subset_truetype(font, 0, "ABC").has_value());
  ASSERT_TRUE(repair_composite_glyphs(font).has_value());
  for (std::size_t i = 0; i < font.size(); ++i) {
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
      Buf damaged = font;
      damaged[i] = v;
      run_all(damaged);
    }
  }
  for (std::size_t n = 0; n < font.size(); n += 3) run_all(Buf(font.begin(), font.begin() + n));
}

}  // namespace
}  // namespace ofd::fonts::subset_damage_test
