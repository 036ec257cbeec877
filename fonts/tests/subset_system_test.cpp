// Subsetting and cmap repair of installed fonts: DejaVu Sans (composites)
// and WenQuanYi Zen Hei (a CJK collection). Every glyph of the subset must
// outline as in the original font; where ttx is installed it must read the
// written files too. Skips when the fonts are not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/byte_order.h"
#include "fonts/outline.h"
#include "fonts/sfnt/cmap_repair.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/truetype_subset.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::subset_system_test {
namespace {

using fixtures::Buf;

// The glyph ids glyph `g` of `face` refers to as components (none for a
// simple glyph).
std::vector<unsigned> components(const Face& face, std::uint16_t g) {
  const auto loca = *face.lookup_table(make_tag("loca"));
  const auto glyf = *face.lookup_table(make_tag("glyf"));
  const bool long_loca = face.head().index_to_loc_format == 1;
  auto entry = [&](std::uint32_t i) -> std::uint64_t {
    return long_loca ? *base::read_u32(loca, 4 * std::uint64_t{i})
                     : 2 * std::uint64_t{*base::read_u16(loca, 2 * std::uint64_t{i})};
  };
  return fixtures::component_ids(Buf(glyf.begin() + static_cast<std::ptrdiff_t>(entry(g)),
                                     glyf.begin() + static_cast<std::ptrdiff_t>(entry(g + 1u))));
}

// Writes `font` to a temporary file and lets ttx decompile it.
void expect_ttx_reads(const Buf& font, const std::string& name) {
  if (!std::filesystem::exists("/usr/bin/ttx")) {
    std::cout << "ttx not installed: cross-check skipped\n";
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("ofd_subset_" + name);
  std::filesystem::create_directories(dir);
  const auto ttf = dir / "font.ttf";
  {
    std::ofstream out(ttf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(font.data()),
              static_cast<std::streamsize>(font.size()));
  }
  const std::string cmd =
      "/usr/bin/ttx -q -o '" + (dir / "font.ttx").string() + "' '" + ttf.string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::filesystem::remove_all(dir);
}

// Each character's glyph in the subset outlines with the original's box.
void expect_same_outlines(const Face& original, const Buf& subset,
                          const std::map<std::uint32_t, std::uint16_t>& char_to_glyph) {
  auto sub_face = load_face(subset, 0);
  ASSERT_TRUE(sub_face.has_value());
  auto a = OutlineFace::open(original);
  auto b = OutlineFace::open(*sub_face);
  ASSERT_TRUE(a && b);
  for (const auto& [c, g] : char_to_glyph) {
    EXPECT_EQ(sub_face->glyph_for_char(c), g) << c;
    auto box_a = a->glyph_box(*original.glyph_for_char(c));
    auto box_b = b->glyph_box(g);
    ASSERT_EQ(box_a.has_value(), box_b.has_value()) << c;
    if (!box_a) continue;
    EXPECT_EQ(box_a->x_min, box_b->x_min) << c;
    EXPECT_EQ(box_a->y_max, box_b->y_max) << c;
    EXPECT_EQ(original.glyph_advance(*original.glyph_for_char(c)), sub_face->glyph_advance(g));
  }
}

TEST(SubsetSystemFont, DejaVuSansKeepsCompositesAndOutlines) {
  REQUIRE_SYSTEM_FONT(font, fixtures::kDejaVuSans);
  auto original = load_face(font, 0);
  ASSERT_TRUE(original.has_value());
  const std::string text = "Hello, Ǻçé ÅÖ fi!";
  auto s = subset_truetype(font, 0, text);
  ASSERT_TRUE(s.has_value()) << format_font_error(s.error());
  EXPECT_LT(s->data.size(), font.size() / 20);
  auto face = load_face(s->data, 0);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->glyph_count(), s->glyph_count);

  // Some of these characters are composites in DejaVu Sans; their
  // components came along and are referenced by their new ids.
  unsigned composites = 0;
  for (std::uint16_t g = 0; g < s->glyph_count; ++g) {
    for (unsigned c : components(*face, g)) {
      EXPECT_LT(c, s->glyph_count);
      EXPECT_NE(c, 0);
      ++composites;
    }
  }
  EXPECT_GT(composites, 0u);
  expect_same_outlines(*original, s->data, s->char_to_glyph);
  expect_ttx_reads(s->data, "dejavu");

  // The glyph-id form gives the same font for the same glyphs.
  std::vector<std::uint16_t> glyphs;
  for (char32_t c : std::u32string(U"Hello, Ǻçé ÅÖ fi!"))
    glyphs.push_back(*original->glyph_for_char(c));
  auto by_glyph = subset_truetype_glyphs(font, 0, glyphs);
  ASSERT_TRUE(by_glyph.has_value());
  EXPECT_EQ(by_glyph->glyph_count, s->glyph_count);
  for (const auto& [c, g] : s->char_to_glyph)
    EXPECT_EQ(by_glyph->old_to_new.at(*original->glyph_for_char(c)), g);
}

TEST(SubsetSystemFont, ZenHeiFaceOfTheCollection) {
  REQUIRE_SYSTEM_FONT(font, fixtures::kWqyZenHei);
  auto original = load_face(font, 1);
  ASSERT_TRUE(original.has_value());
  const std::string text = "文泉驿正黑：字体子集化测试 ABC 123。";
  auto s = subset_truetype(font, 1, text);
  ASSERT_TRUE(s.has_value()) << format_font_error(s.error());
  EXPECT_EQ(fixtures::be32(s->data, 0), 0x00010000u);
  EXPECT_LT(s->data.size(), 200'000u);
  expect_same_outlines(*original, s->data, s->char_to_glyph);
  expect_ttx_reads(s->data, "zenhei");
}

TEST(CmapRepairSystemFont, RepairedSubsetStillReads) {
  REQUIRE_SYSTEM_FONT(font, fixtures::kDejaVuSans);
  auto s = subset_truetype(font, 0, "AB");
  ASSERT_TRUE(s.has_value());
  // Map two more characters onto the subset's glyphs.
  auto r = add_unicode_cmap(s->data, {{0x410, 1}, {0x391, 1}, {0x42, 2}});
  ASSERT_TRUE(r.has_value()) << format_font_error(r.error());
  ASSERT_TRUE(r->has_value());
  auto face = load_face(**r, 0);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->glyph_for_char(0x410), 1);
  EXPECT_EQ(face->glyph_for_char(0x41), 1);
  EXPECT_TRUE(OutlineFace::open(*face).has_value());
  expect_ttx_reads(**r, "repaired");
}

}  // namespace
}  // namespace ofd::fonts::subset_system_test
