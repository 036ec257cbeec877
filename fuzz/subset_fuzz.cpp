// TrueType subsetting and repairs. A subset by text is a font that loads,
// with the glyph count it reports, and its character lookup gives every
// character the glyph the subset says; a subset by glyph id maps each kept
// glyph inside the count. The Unicode cmap repair gives a font that loads.
// The first input byte picks the text; the rest is the font.
#include "fonts/sfnt/cmap_repair.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/composite_repair.h"
#include "fonts/subset/truetype_subset.h"
#include "fuzz/fuzz_target.h"

namespace fonts = ofd::fonts;

namespace {

constexpr std::string_view kTexts[] = {"A", "Hello, world", "中文字体 OFD 2026", "\xF0\x9F\x98\x80" "a"};

}  // namespace

OFD_FUZZ_TARGET(subset) {
  ofd::fuzz::InputSplit split(input);
  const std::string_view text = kTexts[split.u8() % std::size(kTexts)];
  const auto font = split.rest();

  if (const auto subset = fonts::subset_truetype(font, 0, text)) {
    const auto face = fonts::load_face(subset->data, 0);
    FUZZ_CHECK(face.has_value());
    FUZZ_CHECK(face->glyph_count() == subset->glyph_count);
    for (const auto& [code, glyph] : subset->char_to_glyph) {
      FUZZ_CHECK(glyph < subset->glyph_count);
      if (glyph != 0) FUZZ_CHECK(face->glyph_for_char(code) == glyph);
    }
  }
  const std::uint16_t glyphs[] = {1, 2, 3, 5, 8, 13, 300};
  if (const auto subset = fonts::subset_truetype_glyphs(font, 0, glyphs)) {
    FUZZ_CHECK(fonts::load_face(subset->data, 0).has_value());
    for (const auto& [old_id, new_id] : subset->old_to_new) FUZZ_CHECK(new_id < subset->glyph_count);
  }
  const fonts::UnicodeToGlyph wanted{{0x41, 1}, {0x4E2D, 2}};
  if (const auto repaired = fonts::add_unicode_cmap(font, wanted); repaired && *repaired) {
    FUZZ_CHECK(fonts::load_face(**repaired, 0).has_value());
  }
  (void)fonts::repair_composite_glyphs(font);
}
