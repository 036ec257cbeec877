// Composite glyph repair over small fonts built in code: cycles, ids past
// the glyph count and over-deep nesting are cut, the rest of the file stays
// byte for byte, and the repaired glyphs outline.
#include "fonts/subset/composite_repair.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::composite_repair_test {
namespace {

using fixtures::be16;
using fixtures::Buf;
using fixtures::Component;
using fixtures::composite_glyph;
using fixtures::GlyfFont;

// Glyphs 0..n-1: 0 and the last three simple squares, the others as given.
GlyfFont font_with(unsigned n, const std::map<unsigned, std::vector<Component>>& composites) {
  GlyfFont f;
  for (unsigned g = 0; g < n; ++g) {
    auto it = composites.find(g);
    f.glyphs.push_back(it != composites.end()
                           ? composite_glyph(it->second)
                           : fixtures::square_glyph(0, 0, 100 + static_cast<int>(g), 700));
  }
  return f;
}

// [start, end) of glyph g in a font built by GlyfFont (short loca).
std::pair<std::size_t, std::size_t> glyph_span(const Buf& font, unsigned g) {
  auto face = load_face(font, 0);
  EXPECT_TRUE(face.has_value());
  const auto& dir = face->tables();
  const auto glyf = dir.at(make_tag("glyf")).offset;
  const auto loca = dir.at(make_tag("loca")).offset;
  return {glyf + 2 * std::size_t{be16(font, loca + 2 * g)},
          glyf + 2 * std::size_t{be16(font, loca + 2 * g + 2)}};
}

Buf glyph_of(const Buf& font, unsigned g) {
  auto [a, b] = glyph_span(font, g);
  return Buf(font.begin() + static_cast<std::ptrdiff_t>(a),
             font.begin() + static_cast<std::ptrdiff_t>(b));
}

// Every byte outside the listed glyphs is unchanged.
void expect_only_glyphs_changed(const Buf& before, const Buf& after,
                                const std::vector<unsigned>& glyphs) {
  ASSERT_EQ(before.size(), after.size());
  std::vector<bool> inside(before.size(), false);
  for (unsigned g : glyphs) {
    auto [a, b] = glyph_span(before, g);
    for (std::size_t i = a; i < b; ++i) inside[i] = true;
  }
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!inside[i]) {
      ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
}

struct RepairCase {
  const char* name;
  GlyfFont font;
  unsigned glyph;                    // the repaired glyph
  std::vector<unsigned> unchanged;   // composites that stay as they were
  int contours;                      // numberOfContours after the repair
  std::vector<unsigned> components;  // glyph ids read after the repair
};
std::ostream& operator<<(std::ostream& os, const RepairCase& c) {
  return os << c.name;
}

GlyfFont chain(unsigned levels) {
  std::map<unsigned, std::vector<Component>> c;
  for (unsigned g = 1; g <= levels; ++g) c[g] = {{g + 1}};
  return font_with(levels + 3, c);
}

const RepairCase kRepairs[] = {
    {"only_component_is_itself", font_with(6, {{2, {{2}}}}), 2, {}, 0, {}},
    {"cycle_on_the_second_component_keeps_the_first",
     font_with(6, {{2, {{3}, {2}}}}),
     2,
     {},
     -1,
     {3}},
    {"cycle_on_the_first_component_moves_the_rest_up",
     font_with(6, {{2, {{2, true}, {3, false, 0x0008}}}}),
     2,
     {},
     -1,
     {3}},
    {"two_glyph_cycle_cut_at_the_higher_id", font_with(6, {{1, {{2}}}, {2, {{1}}}}), 2, {1}, 0, {}},
    {"id_past_the_glyph_count_and_all_after_it",
     font_with(300, {{1, {{4}, {5000}, {3}}}, {2, {{3}}}}),
     1,
     {2},
     -1,
     {4}},
    {"nested_101_deep_loses_the_deepest_components", chain(101), 101, {1, 50, 100}, 0, {}},
};

class CompositeRepair : public testing::TestWithParam<RepairCase> {};

TEST_P(CompositeRepair, CutsTheOffendingComponents) {
  const RepairCase& c = GetParam();
  const Buf before = c.font.build();
  auto after = repair_composite_glyphs(before);
  ASSERT_TRUE(after.has_value());
  expect_only_glyphs_changed(before, *after, {c.glyph});
  const Buf g = glyph_of(*after, c.glyph);
  EXPECT_EQ(static_cast<std::int16_t>(be16(g, 0)), c.contours);
  if (c.contours < 0) {
    EXPECT_EQ(fixtures::component_ids(g), c.components);
  }
  for (unsigned u : c.unchanged) EXPECT_EQ(glyph_of(*after, u), glyph_of(before, u)) << u;

  auto face = load_face(*after, 0);
  ASSERT_TRUE(face.has_value());
  auto outlines = OutlineFace::open(*face);
  ASSERT_TRUE(outlines.has_value());
  if (c.contours < 0) {
    EXPECT_TRUE(outlines->glyph_box(static_cast<std::uint16_t>(c.glyph)));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositeRepair, testing::ValuesIn(kRepairs));

TEST(CompositeRepair, MovedRecordsLeaveZerosBehind) {
  const GlyfFont f = font_with(6, {{2, {{2}, {3}, {4}}}});
  const Buf before = f.build();
  auto after = repair_composite_glyphs(before);
  ASSERT_TRUE(after.has_value());
  const Buf old_glyph = glyph_of(before, 2);
  const Buf g = glyph_of(*after, 2);
  // Records of 6 bytes: [2][3][4] becomes [3][4] and six zero bytes.
  EXPECT_TRUE(std::equal(old_glyph.begin() + 16, old_glyph.begin() + 28, g.begin() + 10));
  EXPECT_EQ(Buf(g.begin() + 22, g.begin() + 28), Buf(6, 0));
  EXPECT_EQ(fixtures::component_ids(g), (std::vector<unsigned>{3, 4}));
}

TEST(CompositeRepair, KeptRecordLosesMoreComponentsAndTheRestStays) {
  const GlyfFont f = font_with(6, {{2, {{3}, {2}}}});
  const Buf before = f.build();
  auto after = repair_composite_glyphs(before);
  ASSERT_TRUE(after.has_value());
  const Buf g = glyph_of(*after, 2);
  EXPECT_EQ(be16(g, 10) & 0x0020u, 0u);
  EXPECT_EQ(be16(g, 18), 2);  // the cut record is still there, unread
}

Buf cut_loca_glyph() {
  // Glyph 2 refers to itself, but its loca end lies before its start.
  GlyfFont f = font_with(4, {{2, {{2}}}});
  Buf font = f.build();
  auto face = load_face(font, 0);
  const auto loca = face->tables().at(make_tag("loca")).offset;
  font[loca + 6] = 0;
  font[loca + 7] = 1;
  return font;
}

struct NoRepair {
  const char* name;
  Buf font;
};
std::ostream& operator<<(std::ostream& os, const NoRepair& c) {
  return os << c.name;
}

const NoRepair kNoRepairs[] = {
    {"no_composites", font_with(4, {}).build()},
    {"composites_that_end", font_with(6, {{1, {{2}, {3}}}, {2, {{3}}}}).build()},
    {"nested_100_deep_is_allowed", chain(100).build()},
    {"glyph_with_bad_loca_not_examined", cut_loca_glyph()},
    {"collection", fixtures::collection_of({font_with(4, {{2, {{2}}}}).build()})},
    {"cff_signature", fixtures::sfnt(0x4F54544F, {{"head", fixtures::head_table()}})},
    {"too_short", Buf{0, 1, 0}},
    {"no_loca", fixtures::sfnt(0x00010000, {{"glyf", Buf(20, 0)},
                                            {"head", fixtures::head_table()},
                                            {"maxp", fixtures::maxp_v1(1)}})},
};

class CompositeNoRepair : public testing::TestWithParam<NoRepair> {};

TEST_P(CompositeNoRepair, GivesNothing) {
  EXPECT_FALSE(repair_composite_glyphs(GetParam().font).has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositeNoRepair, testing::ValuesIn(kNoRepairs));

TEST(CompositeRepair, WideCycleOverAllGlyphsEndsWithinTheDepthBound) {
  // 3000 composites in one ring: the walk meets the depth bound long before
  // the cycle and still visits each glyph once.
  std::map<unsigned, std::vector<Component>> ring;
  for (unsigned g = 1; g <= 3000; ++g) ring[g] = {{g == 3000 ? 1 : g + 1}};
  auto after = repair_composite_glyphs(font_with(3002, ring).build());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(be16(glyph_of(*after, 101), 0), 0);  // depth 100 from glyph 1
}

}  // namespace
}  // namespace ofd::fonts::composite_repair_test
