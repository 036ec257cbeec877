// sfnt faces and their character maps: every face of a file is loaded and
// its accessors read. For the character map the builder is the oracle:
// the Unicode mappings a face has (up to U+FFFF), written as a format 4
// table by build_cmap_table, read back to the same glyph for every code.
#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/cmap_build.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fuzz/fuzz_target.h"

namespace fonts = ofd::fonts;

namespace {

// Codes walked per face: enough for any small font, short of a full plane.
constexpr std::size_t kMaxWalkedCodes = 4096;

void check_face(const fonts::Face& face) {
  (void)face.name_records();
  (void)face.os2();
  (void)face.post();
  for (std::uint32_t g = 0; g < face.glyph_count() && g < 64; ++g) {
    (void)face.glyph_advance(static_cast<std::uint16_t>(g));
  }
  for (const auto& record : face.name_records()) (void)fonts::decode_name_utf16(record);

  fonts::UnicodeToGlyph mapped;
  for (const auto& subtable : face.cmap_subtables()) {
    fonts::walk_code_points(subtable, [&](std::uint32_t code) {
      if (code > 0xFFFF || mapped.size() >= kMaxWalkedCodes || mapped.contains(code)) return;
      if (auto glyph = face.glyph_for_char(code)) mapped.emplace(code, *glyph);
    });
  }
  const auto table = fonts::build_cmap_table(mapped);
  if (!table) return;  // more segments than one subtable holds
  const auto rebuilt = fonts::load_cmap(*table);
  FUZZ_CHECK(rebuilt.size() == 1);
  for (const auto& [code, glyph] : mapped) {
    const auto found = fonts::lookup_unicode(rebuilt, code);
    FUZZ_CHECK(glyph == 0 ? found.value_or(0) == 0 : found == glyph);
  }
}

}  // namespace

OFD_FUZZ_TARGET(sfnt) {
  const std::uint32_t faces = fonts::face_count(input);
  for (std::uint32_t i = 0; i < faces && i < 4; ++i) {
    if (const auto face = fonts::Face::borrow(input, i)) check_face(*face);
  }
  // The same bytes as a bare cmap table.
  for (const auto& subtable : fonts::load_cmap(input)) {
    std::size_t walked = 0;
    fonts::walk_code_points(subtable, [&](std::uint32_t code) {
      if (++walked <= kMaxWalkedCodes) (void)fonts::lookup_cmap(subtable, code);
    });
  }
}
