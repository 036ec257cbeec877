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
using jbig2_test::concat;
using jbig2_test::MqEncoder;
using jbig2_test::put_u32;
using Bytes = std::vector<std::uint8_t>;

// GRAYMAX + 1 patterns of 4 x 2: pattern g has its top row black from
// column 0 to g - 1 and its bottom row black at column g % 4.
Jbig2Bitmap collective_of(unsigned count) {
  Jbig2Bitmap b = make_bitmap(4 * count, 2, 0);
  for (unsigned g = 0; g < count; ++g) {
    for (unsigned x = 0; x < g % 5 && x < 4; ++x) set_pixel(b, 4 * g + x, 0, 1);
    set_pixel(b, 4 * g + g % 4, 1, 1);
  }
  return b;
}

Bytes pattern_dict_data(unsigned count, std::uint8_t width = 4) {
  Bytes d = {0x00, width, 2};
  put_u32(d, count - 1);
  const Jbig2Bitmap c = collective_of(count);
  const std::vector<AtPixel> at = {
      {static_cast<std::int8_t>(-static_cast<int>(width)), 0}, {-3, -1}, {2, -2}, {-2, -2}};
  const Bytes coded = jbig2_test::encode_generic(c, 0, false, at);
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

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
  put_u32(wide, 0);
  EXPECT_FALSE(decode_pattern_dictionary(Jbig2Segment{1, 16, {}, wide}, budget));
}

struct Grid {
  std::uint32_t gw, gh;
  std::int32_t gx, gy;
  std::uint16_t rx, ry;
};

// Halftone data over the gray values `gray` (row-major, gw x gh), planes
// Gray coded and arithmetic coded (template 0) most significant first.
Bytes halftone_data(std::uint32_t w, std::uint32_t h, std::uint8_t flags, const Grid& g,
                    const std::vector<unsigned>& gray, unsigned bpp) {
  Bytes d = jbig2_test::region_info_data(w, h, 0, 0, 0);
  d.push_back(flags);
  put_u32(d, g.gw);
  put_u32(d, g.gh);
  put_u32(d, static_cast<std::uint32_t>(g.gx));
  put_u32(d, static_cast<std::uint32_t>(g.gy));
  d.push_back(static_cast<std::uint8_t>(g.rx >> 8));
  d.push_back(static_cast<std::uint8_t>(g.rx));
  d.push_back(static_cast<std::uint8_t>(g.ry >> 8));
  d.push_back(static_cast<std::uint8_t>(g.ry));
  MqEncoder enc;
  std::vector<MqContext> cx(65536);
  const std::vector<AtPixel> at = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  for (unsigned j = bpp; j-- > 0;) {
    Jbig2Bitmap plane = make_bitmap(g.gw, g.gh, 0);
    for (std::uint32_t y = 0; y < g.gh; ++y) {
      for (std::uint32_t x = 0; x < g.gw; ++x) {
        const unsigned v = gray[y * g.gw + x];
        set_pixel(plane, x, y, static_cast<int>(((v ^ (v >> 1)) >> j) & 1));
      }
    }
    jbig2_test::encode_generic_into(enc, cx, plane, 0, false, at);
  }
  const Bytes coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

std::optional<Jbig2Bitmap> decode_halftone(unsigned patterns, std::uint32_t w, std::uint32_t h,
                                           std::uint8_t flags, const Grid& g,
                                           const std::vector<unsigned>& gray, unsigned bpp,
                                           std::uint8_t type = 22) {
  return decode_jbig2(concat(
      {jbig2_test::segment(0, 48, jbig2_test::page_info_data(w, h)),
       jbig2_test::segment(1, 16, pattern_dict_data(patterns)),
       jbig2_test::segment_referring(2, type, {1}, halftone_data(w, h, flags, g, gray, bpp))}));
}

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
  const auto page = decode_halftone(4, 8, 2, 0x90, g, {3, 1}, 2);
  ASSERT_TRUE(page);
  EXPECT_TRUE(jbig2_test::same_pixels(*page, drawn(8, 2, 4, g, {3, 1}, 1, 1)));
}

TEST(Jbig2Halftone, RefusedRegionsDrawNothing) {
  const Grid g{2, 1, 0, 0, 1024, 0};
  for (std::uint8_t flags : {std::uint8_t{0x08}, std::uint8_t{0x50}}) {  // skip; HCOMBOP 5
    const auto page = decode_halftone(4, 8, 2, flags, g, {3, 3}, 2);
    ASSERT_TRUE(page);
    EXPECT_EQ(count_black_bits(*page), 0u);
  }
  // An intermediate region (type 20) is drawn like the others.
  const auto page = decode_halftone(4, 8, 2, 0x00, g, {3, 3}, 2, 20);
  ASSERT_TRUE(page);
  EXPECT_GT(count_black_bits(*page), 0u);
}

}  // namespace
}  // namespace jbig2_halftone_test
