// Pattern dictionaries and halftone regions built here: patterns cut from
// the collective bitmap, Gray-coded planes, grid placement and refusals.
#include <gtest/gtest.h>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/pattern_dict.h"
#include "codecs/jbig2/jbig2.h"
#include "jbig2_test_streams.h"

namespace jbig2_halftone_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::collective_of;
using jbig2_test::concat;
using jbig2_test::halftone_data;
using jbig2_test::pattern_dict_data;
using jbig2_test::put_u32;
using Grid = jbig2_test::HalftoneGrid;
using Bytes = std::vector<std::uint8_t>;

// Pattern g must equal columns 4g to 4g + 3 of the collective bitmap, both rows: column 1 of
// pattern 2 is collective column 9.
TEST(Jbig2Halftone, PatternsAreCutFromTheCollectiveBitmap) {
  const Bytes d = pattern_dict_data(4);
  WorkBudget budget;
  const auto patterns = decode_pattern_dictionary(Jbig2Segment{1, 16, {}, d}, budget);
  ASSERT_TRUE(patterns);
  ASSERT_EQ(patterns->size(), 4u);
  const Jbig2Bitmap c = collective_of(4);
  for (unsigned g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    const Jbig2Bitmap& p = (*patterns)[g];
    ASSERT_EQ(p.width, 4u);
    ASSERT_EQ(p.height, 2u);
    for (unsigned y = 0; y < 2; ++y) {
      for (unsigned x = 0; x < 4; ++x) EXPECT_EQ(pixel_at(p, x, y), pixel_at(c, 4 * g + x, y));
    }
  }
  // Pattern widths above 127 are refused.
  Bytes wide = {0x00, 128, 2};
  // GRAYMAX 0 asks for a single pattern, so the collective bitmap is only 128 x 2 and the width,
  // one past kMaxPatternWidth, is what gets refused.
  put_u32(wide, 0);
  EXPECT_FALSE(decode_pattern_dictionary(Jbig2Segment{1, 16, {}, wide}, budget));
}

// Goes through decode_jbig2 with a whole stream: page information, pattern dictionary as segment
// 1, then a region as large as the page that refers to segment 1. gray holds one pattern index per
// cell, row by row, and bpp is the number of bit planes that code it: 2 for four patterns, 0 for
// one.
std::optional<Jbig2Bitmap> decode_halftone(unsigned patterns, std::uint32_t w, std::uint32_t h,
                                           std::uint8_t flags, const Grid& g,
                                           const std::vector<unsigned>& gray, unsigned bpp,
                                           std::uint8_t type = 22) {
  return decode_jbig2(concat(
      {jbig2_test::segment(0, 48, jbig2_test::page_info_data(w, h)),
       jbig2_test::segment(1, 16, pattern_dict_data(patterns)),
       jbig2_test::segment_referring(2, type, {1}, halftone_data(w, h, flags, g, gray, bpp))}));
}

// Cuts the pattern from collective_of again instead of asking the decoder, so a wrong cut there
// cannot also slip into the expected page.
Jbig2Bitmap extract_cols(const Jbig2Bitmap& c, unsigned g) {
  Jbig2Bitmap p = make_bitmap(4, 2, 0);
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned x = 0; x < 4; ++x) set_pixel(p, x, y, pixel_at(c, 4 * g + x, y));
  }
  return p;
}

// The page expected from drawing pattern gray[cell] at (x, y) of each cell.
Jbig2Bitmap drawn(std::uint32_t w, std::uint32_t h, unsigned patterns, const Grid& g,
                  const std::vector<unsigned>& gray, std::uint8_t op, int default_pixel = 0) {
  Jbig2Bitmap page = new_region_bitmap(w, h, default_pixel);
  const Jbig2Bitmap c = collective_of(patterns);
  for (std::uint32_t mg = 0; mg < g.gh; ++mg) {
    for (std::uint32_t ng = 0; ng < g.gw; ++ng) {
      // Grid positions are in 1/256 pixel, and the shift rounds down, also below zero. In the
      // rotated case (origin 2048, 256; vector 768, 256) cell mg 0, ng 2 lands at x = 3584 >> 8 =
      // 14 and y = -256 >> 8 = -1, so its top row is clipped.
      const std::int64_t x = (std::int64_t{g.gx} + mg * g.ry + ng * g.rx) >> 8;
      const std::int64_t y = (std::int64_t{g.gy} + mg * g.rx - std::int64_t{ng} * g.ry) >> 8;
      const unsigned v = gray[mg * g.gw + ng];
      compose_region(page, extract_cols(c, v), static_cast<int>(x), static_cast<int>(y), op);
    }
  }
  return page;
}

TEST(Jbig2Halftone, GridCellsDrawTheirPatterns) {
  const std::vector<unsigned> gray = {0, 1, 2, 3, 3, 2};
  struct Case {
    const char* name;
    Grid grid;
    std::uint8_t flags;
  };
  // The xor grid steps 512, or 2 pixels, under patterns 4 wide: neighbours in a row overlap by two
  // columns, which makes the operator matter.
  const Case cases[] = {
      {"cells 4 apart", {3, 2, 0, 0, 1024, 0}, 0x00},
      {"origin one pixel left, clipped", {3, 2, -256, 0, 1024, 0}, 0x00},
      {"rotated grid vector", {3, 2, 2048, 256, 768, 256}, 0x00},
      {"xor", {3, 2, 0, 0, 512, 0}, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = decode_halftone(4, 16, 12, c.flags, c.grid, gray, 2);
    ASSERT_TRUE(page);
    // Bits 4 to 6 of the flags are the combination operator: 0x20 gives 2, XOR.
    const Jbig2Bitmap expected = drawn(16, 12, 4, c.grid, gray, (c.flags >> 4) & 7);
    EXPECT_TRUE(jbig2_test::same_pixels(*page, expected));
  }
}

TEST(Jbig2Halftone, OnePatternNeedsNoPlanes) {
  const Grid g{2, 2, 0, 0, 1024, 0};
  const auto page = decode_halftone(1, 8, 8, 0x00, g, {0, 0, 0, 0}, 0);
  ASSERT_TRUE(page);
  EXPECT_TRUE(jbig2_test::same_pixels(*page, drawn(8, 8, 1, g, {0, 0, 0, 0}, 0)));
}

TEST(Jbig2Halftone, AndOnABlackDefaultKeepsPatternPixels) {
  // HDEFPIXEL 1 with AND: black stays only where patterns are black, and
  // outside the cells.
  const Grid g{2, 1, 0, 0, 1024, 0};
  // 0x90 is bit 7, the default pixel, plus operator 1, AND; drawn gets the same two as its last
  // arguments.
  const auto page = decode_halftone(4, 8, 2, 0x90, g, {3, 1}, 2);
  ASSERT_TRUE(page);
  EXPECT_TRUE(jbig2_test::same_pixels(*page, drawn(8, 2, 4, g, {3, 1}, 1, 1)));
}

// (Skipping, which is not decoded, gives no page at all: see
// jbig2_left_out_test.cpp.)
TEST(Jbig2Halftone, RefusedRegionsDrawNothing) {
  const Grid g{2, 1, 0, 0, 1024, 0};
  {
    const auto page = decode_halftone(4, 8, 2, 0x50, g, {3, 3}, 2);  // HCOMBOP 5
    ASSERT_TRUE(page);
    // The page itself still comes back, white. Pattern 3 does hold black pixels, as the region
    // below shows with the same gray values.
    EXPECT_EQ(count_black_bits(*page), 0u);
  }
  // An intermediate region (type 20) is drawn like the others.
  const auto page = decode_halftone(4, 8, 2, 0x00, g, {3, 3}, 2, 20);
  ASSERT_TRUE(page);
  EXPECT_GT(count_black_bits(*page), 0u);
}

}  // namespace
}  // namespace jbig2_halftone_test
