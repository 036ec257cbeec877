// Format 4 writing: segments, header fields, the closing segment, the
// segment limit; every written subtable is read back through the lookup.
#include "fonts/sfnt/cmap_build.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/sfnt/cmap.h"
#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::cmap_build_test {
namespace {

using fixtures::be16;

struct BuildCase {
  const char* name;
  UnicodeToGlyph map;
  // This and the next two vectors run in parallel, one entry per segment, and must have equal
  // lengths.
  std::vector<unsigned> end_codes;  // closing 0xFFFF included
  std::vector<unsigned> start_codes;
  std::vector<unsigned> id_deltas;
  // The search range is twice the largest power of two not above the segment count, the selector
  // is that power's exponent, and the shift is twice the count minus the range. Three segments
  // give 4, 1, 2.
  unsigned search_range, entry_selector, range_shift;
};
std::ostream& operator<<(std::ostream& os, const BuildCase& c) {
  return os << c.name;
}

// A delta is glyph minus start code, modulo 65536: 1 - 0x41 = 0xFFC0. A segment goes on only while
// codes and glyphs both rise by one. The wrap case passes because 0x11 + 0xFFEF = 0x10000, which
// is glyph 0. The closing segment's delta of 1 takes 0xFFFF to glyph 0 in the same way.
const BuildCase kBuildCases[] = {
    {"runs_join_and_break",
     {{0x41, 1}, {0x42, 2}, {0x44, 3}},
     {0x42, 0x44, 0xFFFF},
     {0x41, 0x44, 0xFFFF},
     {0xFFC0, 0xFFBF, 0x0001},
     4,
     1,
     2},
    {"empty_map_has_only_the_closing_segment", {}, {0xFFFF}, {0xFFFF}, {1}, 2, 0, 0},
    {"consecutive_codes_glyphs_apart",
     {{0x41, 5}, {0x42, 7}},
     {0x41, 0x42, 0xFFFF},
     {0x41, 0x42, 0xFFFF},
     {0xFFC4, 0xFFC5, 1},
     4,
     1,
     2},
    {"consecutive_glyphs_codes_apart",
     {{0x41, 5}, {0x43, 6}},
     {0x41, 0x43, 0xFFFF},
     {0x41, 0x43, 0xFFFF},
     {0xFFC4, 0xFFC3, 1},
     4,
     1,
     2},
    {"astral_entry_left_out",
     {{0x41, 5}, {0x42, 6}, {0x1F600, 7}},
     {0x42, 0xFFFF},
     {0x41, 0xFFFF},
     {0xFFC4, 1},
     4,
     1,
     0},
    {"glyph_run_wraps_at_65536",
     {{0x10, 0xFFFF}, {0x11, 0}},
     {0x11, 0xFFFF},
     {0x10, 0xFFFF},
     {0xFFEF, 1},
     4,
     1,
     0},
    {"four_segments",
     {{1, 1}, {3, 3}, {5, 5}},
     {1, 3, 5, 0xFFFF},
     {1, 3, 5, 0xFFFF},
     {0, 0, 0, 1},
     8,
     2,
     0},
};

class BuildSubtable : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildSubtable, WritesSegmentsAndHeader) {
  const BuildCase& c = GetParam();
  auto sub = build_cmap_subtable(c.map);
  ASSERT_TRUE(sub.has_value());
  const auto& b = *sub;
  const std::size_t s = c.end_codes.size();
  // 14 header bytes, four arrays of two bytes per segment, the pad after the end codes, and one
  // zero word at the end.
  ASSERT_EQ(b.size(), 18 + 8 * s);
  EXPECT_EQ(be16(b, 0), 4);
  EXPECT_EQ(be16(b, 2), b.size());
  EXPECT_EQ(be16(b, 4), 0);
  EXPECT_EQ(be16(b, 6), 2 * s);
  EXPECT_EQ(be16(b, 8), c.search_range);
  EXPECT_EQ(be16(b, 10), c.entry_selector);
  EXPECT_EQ(be16(b, 12), c.range_shift);
  for (std::size_t i = 0; i < s; ++i) {
    EXPECT_EQ(be16(b, 14 + 2 * i), c.end_codes[i]) << i;
    EXPECT_EQ(be16(b, 16 + 2 * s + 2 * i), c.start_codes[i]) << i;
    EXPECT_EQ(be16(b, 16 + 4 * s + 2 * i), c.id_deltas[i]) << i;
    // A range offset of 0 means the glyph is simply code plus delta, with no glyph array involved.
    EXPECT_EQ(be16(b, 16 + 6 * s + 2 * i), 0) << i;
  }
  EXPECT_EQ(be16(b, 14 + 2 * s), 0);  // reservedPad
  EXPECT_EQ(be16(b, 16 + 8 * s), 0);

  // Read back: exactly the BMP entries map, 0xFFFF goes to glyph 0.
  const CmapSubtable view{3, 1, 4, *sub};
  for (const auto& [code, glyph] : c.map) {
    if (code > 0xFFFF) {
      // Format 4 holds 16-bit codes, so a code above 0xFFFF has no entry rather than a truncated
      // one.
      EXPECT_FALSE(lookup_cmap(view, code).has_value());
    } else {
      EXPECT_EQ(lookup_cmap(view, code), glyph) << code;
    }
  }
  EXPECT_EQ(lookup_cmap(view, 0xFFFF), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildSubtable, testing::ValuesIn(kBuildCases));

TEST(BuildCmapTable, OneWindowsUnicodeRecord) {
  auto table = build_cmap_table({});
  ASSERT_TRUE(table.has_value());
  // 4 header bytes, one 8-byte record and the 26 bytes of a subtable with just the closing
  // segment. The record is platform 3, encoding 1, at offset 12.
  ASSERT_EQ(table->size(), 38u);
  EXPECT_EQ(fixtures::be16(*table, 0), 0);
  EXPECT_EQ(fixtures::be16(*table, 2), 1);
  EXPECT_EQ(fixtures::be16(*table, 4), 3);
  EXPECT_EQ(fixtures::be16(*table, 6), 1);
  EXPECT_EQ(fixtures::be32(*table, 8), 12u);
  auto subs = load_cmap(*table);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_TRUE(subs[0].is_unicode());
}

// Every other code point mapped to consecutive glyphs: one segment each.
UnicodeToGlyph isolated_entries(unsigned n) {
  UnicodeToGlyph m;
  // Codes go up by two while glyphs go up by one, so no two entries can share a segment.
  for (unsigned i = 0; i < n; ++i) m[0x4E00 + 2 * i] = static_cast<std::uint16_t>(i + 1);
  return m;
}

TEST(BuildSubtable, SegmentLimitIsTheLargestLengthThatFits) {
  auto largest = build_cmap_subtable(isolated_entries(8188));  // 8189 segments
  ASSERT_TRUE(largest.has_value());
  // 18 + 8 * 8189 = 65530. One more segment would give 65538, which the 16-bit length field cannot
  // hold.
  EXPECT_EQ(largest->size(), 65530u);
  EXPECT_EQ(fixtures::be16(*largest, 2), 65530u);

  // Goes through the whole-table builder, so this also checks that the subtable's error is passed
  // on.
  auto too_many = build_cmap_table(isolated_entries(8189));
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error(), FontError::table("cmap 格式 4 子表需要 8190 段，超过上限 8189"));
}

}  // namespace
}  // namespace ofd::fonts::cmap_build_test
