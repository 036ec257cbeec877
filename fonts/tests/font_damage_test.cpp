// Damaged fonts: deterministic byte mutations and truncations of valid sfnt
// and CFF inputs run through every reader. The checks are that nothing
// crashes or reads out of bounds (run under the sanitizer build) and that
// what the readers accept keeps their documented invariants.
#include <gtest/gtest.h>

#include <random>

#include "fonts/cff/cff_cid.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/cff/cff_wrap.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/cff_fixtures.h"

namespace ofd::fonts::font_damage_test {
namespace {

using fixtures::Buf;

// Mutations of `base`: a few bytes overwritten (mostly in the first 1 KiB,
// where the directories and DICTs live) or the data cut short.
std::vector<Buf> mutations(const Buf& base, unsigned count, unsigned seed) {
  // The standard fixes the output of mt19937, and plain remainders are used in place of library
  // distributions, so a seed gives the same mutations on each run.
  std::mt19937 rng(seed);
  std::vector<Buf> out;
  for (unsigned i = 0; i < count; ++i) {
    Buf m = base;
    // Every fifth mutation is a truncation, so 1500 give 300. The remainder is below the old size,
    // so the result is strictly shorter and may be empty.
    if (i % 5 == 4 && !m.empty()) {
      m.resize(rng() % m.size());
    } else {
      const unsigned edits = 1 + rng() % 6;
      for (unsigned e = 0; e < edits && !m.empty(); ++e) {
        // Half the edits are confined to the first 1024 bytes. The loop's check for an empty
        // buffer keeps span from being 0 in the remainder below.
        const std::size_t span = (rng() % 2) ? std::min<std::size_t>(m.size(), 1024) : m.size();
        const std::uint32_t r = rng();
        m[rng() % span] = static_cast<std::uint8_t>(r % 3 == 0 ? 0xFF : r % 3 == 1 ? 0 : r >> 8);
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

void exercise_sfnt(const Buf& font) {
  (void)require_truetype(font, first_face_offset(font));
  // A damaged header can claim a huge number of faces, so at most indexes 0 to 3 are tried. With
  // one face, the loop also asks for index 1, which is past the end.
  const std::uint32_t faces = std::min<std::uint32_t>(face_count(font), 3);
  for (std::uint32_t index = 0; index < faces + 1; ++index) {
    auto face = load_face(font, index);
    if (!face) continue;
    // A failed ASSERT leaves only this function, so the caller goes on to its next mutation.
    ASSERT_GT(face->glyph_count(), 0);
    ASSERT_GT(face->units_per_em(), 0);
    for (const auto& [tag, range] : face->tables())
      ASSERT_LE(range.offset + range.length, font.size());
    // Shared by all cmap subtables of the face: lookups stop after 19999 code points, while the
    // walks themselves still run to their end.
    std::size_t walked = 0;
    for (const auto& st : face->cmap_subtables()) {
      walk_code_points(st, [&](std::uint32_t cp) {
        if (++walked < 20000) (void)lookup_cmap(st, cp);
      });
    }
    (void)face->glyph_for_char('A');
    for (const auto& r : face->name_records()) (void)decode_name_utf16(r);
    for (std::uint32_t g = 0; g < face->glyph_count() && g < 300; ++g)
      (void)face->glyph_advance(static_cast<std::uint16_t>(g));
    (void)face->os2();
    (void)face->post();
    if (auto outlines = OutlineFace::open(*face)) {
      for (std::uint32_t g = 0; g < face->glyph_count() && g < 40; ++g)
        (void)outlines->glyph_outline(static_cast<std::uint16_t>(g));
    }
  }
}

void exercise_cff(const Buf& program) {
  auto summary = read_cff_summary(program);
  if (summary) {
    ASSERT_GE(summary->glyph_count, 1);
    ASSERT_EQ(summary->glyph_names.size(), summary->glyph_count);
  }
  auto wrapped = wrap_cff_font(program);
  if (wrapped) {
    // Wrapping must not accept a program that the summary reader refused.
    ASSERT_TRUE(summary.has_value());
    exercise_sfnt(wrapped->data);
  }
  // A CID font that was built has to read back and carry a CID map, whatever damage the input had.
  if (auto cid = build_cid_font(program)) {
    auto back = read_cff_summary(*cid);
    ASSERT_TRUE(back.has_value());
    ASSERT_TRUE(back->cid_to_glyph.has_value());
  }
}

// This font is 400 bytes long, so the 1024-byte span covers all of it and edits fall anywhere in
// the file.
TEST(FontDamage, TinyTrueType) {
  for (const auto& m : mutations(fixtures::tiny_truetype(3), 1500, 1)) exercise_sfnt(m);
}

TEST(FontDamage, SystemFonts) {
  for (const char* path : {fixtures::kDejaVuSans, fixtures::kCantarell}) {
    auto bytes = fixtures::read_file(path);
    if (!bytes) GTEST_SKIP() << "system font not installed: " << path;
    for (const auto& m : mutations(*bytes, 60, 2)) exercise_sfnt(m);
  }
}

TEST(FontDamage, CffPrograms) {
  cff_fixtures::CffSpec name_keyed = cff_fixtures::simple_spec(5);
  name_keyed.strings = {"one", "two"};
  // CFF numbers its 391 standard strings from 0, so ids 391 and 392 refer to "one" and "two"
  // above.
  name_keyed.charset = cff_fixtures::charset0({391, 392, 34, 35});
  name_keyed.priv.subrs = {fixtures::bytes({139, 11})};
  name_keyed.global_subrs = {fixtures::bytes({12, 0, 11})};
  cff_fixtures::CffSpec cid_keyed = cff_fixtures::simple_spec(4);
  cid_keyed.charset = fixtures::bytes({2, 0, 1, 0, 2});
  cid_keyed.font_dicts = {{}, {}};
  for (const auto& spec : {name_keyed, cid_keyed}) {
    for (const auto& m : mutations(cff_fixtures::cff_program(spec), 2000, 3)) exercise_cff(m);
  }
}

}  // namespace
}  // namespace ofd::fonts::font_damage_test
