// The page: creation, replacement, striped pages of open height, region
// placement with the combination operators and clipping, the size caps, the
// work budget and the debug lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/jbig2.h"
#include "codecs/limits.h"
#include "codecs/tests/jbig2_test_streams.h"

namespace jbig2_page_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::concat;
using jbig2_test::generic_region_data;
using jbig2_test::page_info_data;
using jbig2_test::random_bitmap;
using jbig2_test::same_pixels;
using jbig2_test::segment;
using Bytes = std::vector<std::uint8_t>;

Jbig2Bitmap black_bitmap(std::uint32_t w, std::uint32_t h) {
  return new_region_bitmap(w, h, 1);
}

std::string row_string(const Jbig2Bitmap& b, std::uint32_t y) {
  std::string s;
  for (std::uint32_t x = 0; x < b.width; ++x) s += pixel_at(b, x, y) ? '1' : '0';
  return s;
}

// ---- compose_region against a pixel-by-pixel reference ------------------

int combine(int p, int r, unsigned op) {
  switch (op) {
    case 1:
      return p & r;
    case 2:
      return p ^ r;
    case 3:
      return 1 - (p ^ r);
    case 4:
      return r;
    default:
      return p | r;  // OR, and the reserved values 5 to 7
  }
}

struct ComposeCase {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t rw;
  std::uint32_t rh;
};

class ComposeRegion : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeRegion, MatchesPixelByPixelPlacement) {
  const ComposeCase& k = GetParam();
  for (unsigned op = 0; op < 8; ++op) {
    Jbig2Bitmap page = random_bitmap(37, 19, 100 + op, 0.5);
    // Spare bits set, as on a page made with default pixel 1.
    for (std::uint32_t yy = 0; yy < page.height; ++yy) page.data[yy * page.stride + 4] |= 0x07;
    const Jbig2Bitmap before = page;
    const Jbig2Bitmap region = random_bitmap(k.rw, k.rh, 200 + op, 0.5);
    compose_region(page, region, k.x, k.y, static_cast<std::uint8_t>(op));
    for (std::uint32_t py = 0; py < page.height; ++py) {
      for (std::uint32_t px = 0; px < page.width; ++px) {
        const std::int64_t i = std::int64_t{px} - k.x;
        const std::int64_t j = std::int64_t{py} - k.y;
        int expected = pixel_at(before, px, py);
        if (i >= 0 && j >= 0 && i < k.rw && j < k.rh) {
          expected = combine(
              expected,
              pixel_at(region, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)), op);
        }
        ASSERT_EQ(pixel_at(page, px, py), expected) << "op " << op << " at " << px << "," << py;
      }
      EXPECT_EQ(page.data[py * page.stride + 4] & 0x07, 0x07) << "spare bits changed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jbig2, ComposeRegion,
                         ::testing::Values(ComposeCase{0, 0, 37, 19}, ComposeCase{3, 2, 10, 5},
                                           ComposeCase{-5, -3, 20, 9}, ComposeCase{30, 15, 20, 9},
                                           ComposeCase{8, 0, 16, 19}, ComposeCase{-16, 0, 40, 4},
                                           ComposeCase{1, 1, 1, 1}, ComposeCase{40, 0, 5, 5},
                                           ComposeCase{0, -19, 5, 19},
                                           ComposeCase{INT32_MIN, INT32_MAX, 9, 9}));

// ---- pages made by decode_jbig2 ---------------------------------------

TEST(Jbig2Page, DefaultPixelOneSetsSpareBits) {
  const auto page = decode_jbig2(segment(0, 48, page_info_data(10, 2, 0x04)));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->stride, 2u);
  EXPECT_EQ(page->data, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Jbig2Page, LaterPageInformationReplacesThePage) {
  const Jbig2Bitmap first = black_bitmap(8, 8);
  const Jbig2Bitmap second = random_bitmap(12, 5, 3);
  const auto page = decode_jbig2(concat({
      segment(0, 48, page_info_data(8, 8)),
      segment(1, 38, generic_region_data(first, 0, 0, 0)),
      segment(2, 48, page_info_data(12, 5)),
      segment(3, 39, generic_region_data(second, 0, 0, 0)),
  }));
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(same_pixels(*page, second));
}

TEST(Jbig2Page, RegionWithoutPageInformationMakesItsOwnPage) {
  // The page takes the region's size; the region's location still counts,
  // so its first 3 columns are white and its last 3 are cut off.
  const auto page = decode_jbig2(segment(1, 38, generic_region_data(black_bitmap(10, 4), 3, 0, 0)));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->width, 10u);
  EXPECT_EQ(page->height, 4u);
  for (std::uint32_t y = 0; y < 4; ++y) EXPECT_EQ(row_string(*page, y), "0001111111");
}

TEST(Jbig2Page, NegativeLocationClipsTheRegion) {
  const Jbig2Bitmap region = random_bitmap(40, 3, 8, 0.5);
  const auto page =
      decode_jbig2(concat({segment(0, 48, page_info_data(32, 3)),
                           segment(1, 38, generic_region_data(region, 0xFFFFFFF0, 0, 0))}));
  ASSERT_TRUE(page.has_value());
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const int expected = x < 24 ? pixel_at(region, x + 16, y) : 0;
      ASSERT_EQ(pixel_at(*page, x, y), expected) << x << "," << y;
    }
  }
}

TEST(Jbig2Page, OperatorsOnTheWayThroughTheStream) {
  // A black page; AND with a region, then XNOR and a reserved operator (6,
  // acting as OR) over parts of it.
  const Jbig2Bitmap a = random_bitmap(16, 4, 11, 0.5);
  const Jbig2Bitmap b = random_bitmap(8, 4, 12, 0.5);
  const Jbig2Bitmap c = random_bitmap(4, 2, 13, 0.5);
  const auto page = decode_jbig2(concat({
      segment(0, 48, page_info_data(16, 4, 0x04)),
      segment(1, 38, generic_region_data(a, 0, 0, 1)),
      segment(2, 38, generic_region_data(b, 4, 0, 3)),
      segment(3, 38, generic_region_data(c, 10, 1, 6)),
  }));
  ASSERT_TRUE(page.has_value());
  Jbig2Bitmap expected = new_region_bitmap(16, 4, 1);
  compose_region(expected, a, 0, 0, 1);
  compose_region(expected, b, 4, 0, 3);
  compose_region(expected, c, 10, 1, 0);
  EXPECT_TRUE(same_pixels(*page, expected));
}

TEST(Jbig2Page, IntermediateRegionIsOnlyStored) {
  const auto page =
      decode_jbig2(concat({segment(0, 48, page_info_data(8, 8)),
                           segment(1, 36, generic_region_data(black_bitmap(8, 8), 0, 0, 0))}));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(count_black_bits(*page), 0u);
}

TEST(Jbig2Page, RegionCoveringTheWholePage) {
  // A region exactly the page's size at (0, 0) replaces a page that is still
  // blank white outright, for the operators that give its own pixels on
  // white; every other case composes. A second region then lands on top.
  struct Case {
    const char* what;
    std::uint8_t page_flags;  // 0x04: default pixel 1
    std::uint8_t op;
    bool second;  // a smaller region XORed on afterwards
  };
  const Case cases[] = {
      {"OR on a white page", 0x00, 0, false},
      {"XOR on a white page", 0x00, 2, false},
      {"REPLACE on a white page", 0x00, 4, false},
      {"AND on a white page leaves it white", 0x00, 1, false},
      {"XNOR on a white page inverts the region", 0x00, 3, false},
      {"OR on a black page stays black", 0x04, 0, false},
      {"REPLACE on a black page", 0x04, 4, false},
      {"a region placed after the page was replaced", 0x00, 0, true},
  };
  const Jbig2Bitmap whole = random_bitmap(21, 9, 41, 0.5);
  const Jbig2Bitmap small = random_bitmap(7, 3, 42, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream = concat({segment(0, 48, page_info_data(21, 9, c.page_flags)),
                           segment(1, 38, generic_region_data(whole, 0, 0, c.op))});
    if (c.second) stream = concat({stream, segment(2, 38, generic_region_data(small, 5, 2, 2))});
    const auto page = decode_jbig2(stream);
    ASSERT_TRUE(page.has_value());
    Jbig2Bitmap expected = new_region_bitmap(21, 9, (c.page_flags >> 2) & 1);
    compose_region(expected, whole, 0, 0, c.op);
    if (c.second) compose_region(expected, small, 5, 2, 2);
    EXPECT_TRUE(same_pixels(*page, expected));
  }
}

struct GenericSegmentCase {
  const char* name;
  unsigned gb_template;
  bool tpgdon;
};

class GenericSegment : public ::testing::TestWithParam<GenericSegmentCase> {};

TEST_P(GenericSegment, EveryTemplateDecodesThroughTheStream) {
  // The AT field is 8 bytes for template 0 and 2 otherwise; the coded data
  // starts after it.
  const GenericSegmentCase& k = GetParam();
  const Jbig2Bitmap region = random_bitmap(50, 30, 31 + k.gb_template);
  const auto page = decode_jbig2(
      concat({segment(0, 48, page_info_data(50, 30)),
              segment(1, 39, generic_region_data(region, 0, 0, 0, k.gb_template, k.tpgdon))}));
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(same_pixels(*page, region));
}

INSTANTIATE_TEST_SUITE_P(Jbig2, GenericSegment,
                         ::testing::Values(GenericSegmentCase{"t0", 0, false},
                                           GenericSegmentCase{"t1_tpgdon", 1, true},
                                           GenericSegmentCase{"t2", 2, false},
                                           GenericSegmentCase{"t3_tpgdon", 3, true}),
                         [](const auto& tp) { return tp.param.name; });

TEST(Jbig2Page, MmrRegionThroughTheStream) {
  // Flags 0x01: MMR, no AT field; the coded data starts at offset 18.
  Bytes data = jbig2_test::region_info_data(10, 1, 0, 0, 0);
  data.push_back(0x01);
  const auto coded =
      jbig2_test::BitWriter().bits("001 1000 011 1 000000000001 000000000001").bytes();
  data.insert(data.end(), coded.begin(), coded.end());
  const auto page = decode_jbig2(segment(1, 38, data));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(row_string(*page, 0), "0001111000");
}

TEST(Jbig2Page, TruncatedRegionDataStillDecodes) {
  Bytes data = generic_region_data(random_bitmap(64, 64, 2), 0, 0, 0);
  data.resize(30);
  const auto page =
      decode_jbig2(concat({segment(0, 48, page_info_data(64, 64)), segment(1, 38, data)}));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->width, 64u);
}

// ---- size caps ----------------------------------------------------------

struct CapCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  bool accepted;
};

class PageCaps : public ::testing::TestWithParam<CapCase> {};

TEST_P(PageCaps, PageInformationBeyondTheCapsMakesNoPage) {
  const CapCase& k = GetParam();
  const auto page = decode_jbig2(segment(0, 48, page_info_data(k.width, k.height)));
  EXPECT_EQ(page.has_value(), k.accepted);
  if (page) {
    EXPECT_EQ(page->width, k.width);
    EXPECT_EQ(page->height, k.height);
    EXPECT_EQ(page->data.size(), page->stride * page->height);
  }
}

INSTANTIATE_TEST_SUITE_P(Jbig2, PageCaps,
                         ::testing::Values(CapCase{"side", 0x100000, 64, true},
                                           CapCase{"side_plus_one", 0x100001, 1, false},
                                           CapCase{"tall_plus_one", 1, 0x100001, false},
                                           CapCase{"area", 0x2000, 0x2000, true},
                                           CapCase{"area_plus_row", 0x2000, 0x2001, false},
                                           CapCase{"huge", 100000, 100000, false}),
                         [](const auto& tp) { return tp.param.name; });

TEST(Jbig2RegionCaps, RegionBeyondTheCapsIsPassedOver) {
  Bytes data = jbig2_test::region_info_data(0x100001, 1, 0, 0, 0);
  data.insert(data.end(), {0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0, 0, 0});
  const auto page =
      decode_jbig2(concat({segment(0, 48, page_info_data(8, 8)), segment(1, 38, data)}));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->width, 8u);
  EXPECT_EQ(count_black_bits(*page), 0u);
  // Alone, such a region makes no page either.
  EXPECT_FALSE(decode_jbig2(segment(1, 38, data)).has_value());
}

// ---- striped pages of open height --------------------------------------

Bytes end_of_stripe(std::uint32_t number, std::uint32_t row) {
  Bytes d;
  jbig2_test::put_u32(d, row);
  return segment(number, 50, d);
}

TEST(Jbig2StripedPage, OpenHeightGrowsWithItsRegion) {
  const Jbig2Bitmap region = random_bitmap(100, 50, 41);
  const auto page = decode_jbig2(concat({segment(0, 48, page_info_data(100, 0xFFFFFFFF)),
                                         segment(1, 38, generic_region_data(region, 0, 0, 0))}));
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(same_pixels(*page, region));
}

TEST(Jbig2StripedPage, EveryStripeLandsOnThePage) {
  const Jbig2Bitmap s1 = random_bitmap(40, 20, 51);
  const Jbig2Bitmap s2 = random_bitmap(40, 20, 52);
  const Jbig2Bitmap s3 = random_bitmap(40, 10, 53);
  const auto page = decode_jbig2(concat({
      segment(0, 48, page_info_data(40, 0xFFFFFFFF, 0x04)),
      segment(1, 38, generic_region_data(s1, 0, 0, 4)),
      end_of_stripe(2, 19),
      segment(3, 38, generic_region_data(s2, 0, 20, 4)),
      end_of_stripe(4, 39),
      segment(5, 38, generic_region_data(s3, 0, 40, 4)),
      // The last stripe ends below its region: the rows between keep the
      // page's default pixel (black).
      end_of_stripe(6, 59),
  }));
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->height, 60u);
  Jbig2Bitmap expected = new_region_bitmap(40, 60, 1);
  compose_region(expected, s1, 0, 0, 4);
  compose_region(expected, s2, 0, 20, 4);
  compose_region(expected, s3, 0, 40, 4);
  EXPECT_TRUE(same_pixels(*page, expected));
}

TEST(Jbig2StripedPage, KnownHeightDoesNotGrow) {
  const auto page = decode_jbig2(concat(
      {segment(0, 48, page_info_data(40, 10)),
       segment(1, 38, generic_region_data(black_bitmap(40, 20), 0, 0, 0)), end_of_stripe(2, 99)}));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->height, 10u);
}

TEST(Jbig2StripedPage, GrowthStopsAtTheCaps) {
  // 0x100 pixels wide: at most 0x40000 rows fit the area cap.
  const auto page = decode_jbig2(
      concat({segment(0, 48, page_info_data(0x100, 0xFFFFFFFF)), end_of_stripe(1, 0xFFFFFFFE)}));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->height, 0x40000u);
}

// A page information segment may declare 0 columns or 0 rows; such a page
// holds no pixel, and returning it would hand callers an empty image.
TEST(Jbig2Page, PageWithoutPixelsGivesNoPage) {
  EXPECT_FALSE(decode_jbig2(segment(0, 48, page_info_data(0, 40))).has_value());
  EXPECT_FALSE(decode_jbig2(segment(0, 48, page_info_data(40, 0))).has_value());
  EXPECT_TRUE(decode_jbig2(segment(0, 48, page_info_data(1, 1))).has_value());
}

TEST(Jbig2StripedPage, NoStripeGivesNoPage) {
  EXPECT_FALSE(decode_jbig2(segment(0, 48, page_info_data(40, 0xFFFFFFFF))).has_value());
}

// ---- work budget ----------------------------------------------------------

TEST(Jbig2WorkBudget, DecodingStopsAndThePageIsReturnedAsItStands) {
  // Page 64 x 64 (4096 pixels filled, 64 units); region one is decoded
  // into the blank page (4096 pixels at kArithmeticPixelWork), region two
  // decoded and placed (one unit a pixel more), each also charged the
  // decoder's BYTEINs (about one a coded byte): a budget of one and a half
  // regions leaves no room for region two.
  const Jbig2Bitmap r1 = random_bitmap(64, 64, 61);
  const Jbig2Bitmap r2 = black_bitmap(64, 64);
  const Bytes stream = concat({segment(0, 48, page_info_data(64, 64)),
                               segment(1, 38, generic_region_data(r1, 0, 0, 0)),
                               segment(2, 38, generic_region_data(r2, 0, 0, 0))});
  const std::uint64_t region = (kArithmeticPixelWork + 1) * 4096;
  const auto cut = decode_jbig2_within(stream, 64 + region + region / 2);
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(same_pixels(*cut, r1));
  const auto full =
      decode_jbig2_within(stream, 64 + 2 * region + kByteInWork * (stream.size() + 8));
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(same_pixels(*full, r2));
}

// A region is charged what its coded data makes it cost as its rows are
// decoded: with room for its pixels but not for the decoder's BYTEINs over
// noise, decoding stops part way and the rows below stay white.
TEST(Jbig2WorkBudget, ARegionOfNoiseStopsWhereItsCodedDataIsNoLongerPaidFor) {
  const Jbig2Bitmap noise = random_bitmap(64, 64, 7);
  const Bytes stream = concat({segment(0, 48, page_info_data(64, 64)),
                               segment(1, 38, generic_region_data(noise, 0, 0, 0))});
  const std::uint64_t pixels =
      64 + kArithmeticPixelWork * 4096;  // page fill, region decoded into it
  const auto rows_alike = [&](const Jbig2Bitmap& page, std::uint32_t y) {
    return std::equal(page.data.begin() + y * page.stride,
                      page.data.begin() + (y + 1) * page.stride,
                      noise.data.begin() + y * noise.stride);
  };
  const auto white_row = [](const Jbig2Bitmap& page, std::uint32_t y) {
    return std::all_of(page.data.begin() + y * page.stride,
                       page.data.begin() + (y + 1) * page.stride,
                       [](std::uint8_t b) { return b == 0; });
  };
  const auto cut = decode_jbig2_within(stream, pixels + 1000);
  ASSERT_TRUE(cut.has_value());
  ASSERT_EQ(cut->height, 64u);
  std::uint32_t decoded = 0;
  while (decoded < 64 && rows_alike(*cut, decoded)) ++decoded;
  EXPECT_GT(decoded, 0u);
  EXPECT_LT(decoded, 64u);
  for (std::uint32_t y = decoded; y < 64; ++y) EXPECT_TRUE(white_row(*cut, y)) << "row " << y;
  const auto paid = decode_jbig2_within(stream, pixels + kByteInWork * (stream.size() + 8));
  ASSERT_TRUE(paid.has_value());
  EXPECT_TRUE(same_pixels(*paid, noise));
}

// The same for a refinement region: with room for its pixels and rows but
// not for the BYTEINs of its coded noise it stops part way, the budget is
// spent, and the region is never placed.
TEST(Jbig2WorkBudget, ARefinementOfNoiseIsChargedWhatItsCodedDataCosts) {
  const Jbig2Bitmap noise = random_bitmap(64, 64, 9);
  Bytes region = jbig2_test::region_info_data(64, 64, 0, 0, 4);
  for (std::uint8_t b : {0x00, 0xFF, 0xFF, 0xFF, 0xFF}) region.push_back(b);  // template 0, GRAT
  jbig2_test::MqEncoder enc;
  std::vector<MqContext> cx(8192);
  jbig2_test::encode_refinement(enc, cx, noise, make_bitmap(64, 64, 0), 0, 0, 0,
                                {{-1, -1}, {-1, -1}});
  const Bytes coded = enc.finish();
  region.insert(region.end(), coded.begin(), coded.end());
  const Bytes stream = concat({segment(0, 48, page_info_data(64, 64)), segment(1, 42, region)});
  // Page fill, the region decoded (its reference built) and placed.
  const std::uint64_t pixels = 64 + (1 + kArithmeticPixelWork) * 4096 + kRowWork * 64 + 4096;
  const auto cut = decode_jbig2_within(stream, pixels + 100);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(count_black_bits(*cut), 0u);
  const auto paid = decode_jbig2_within(stream, pixels + kByteInWork * (coded.size() + 8));
  ASSERT_TRUE(paid.has_value());
  EXPECT_TRUE(same_pixels(*paid, noise));
}

TEST(Jbig2WorkBudget, TinyStreamGetsOnlyWhatItsBytesPayFor) {
  // A page of 8192 x 8192 and a region of the same size over 8 bytes of
  // data: the region would cost twice the page, far beyond what a stream of
  // some seventy bytes pays for, so it is never decoded.
  Bytes region = jbig2_test::region_info_data(8192, 8192, 0, 0, 0);
  for (std::uint8_t b : {0x00, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}) region.push_back(b);
  for (std::uint8_t b : {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}) region.push_back(b);
  const Bytes stream = concat({segment(0, 48, page_info_data(8192, 8192)), segment(1, 38, region)});
  Jbig2DecodeTrace trace;
  const auto page = decode_jbig2_within(stream, work_budget_for(stream.size()), &trace);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(count_black_bits(*page), 0u);
  EXPECT_EQ(trace.work, work_budget_for(stream.size()));

  // The budget grows with the input up to its ceiling.
  const struct {
    std::size_t bytes;
    std::uint64_t budget;
  } rows[] = {
      {0, kWorkBudgetBase},
      {1, kWorkBudgetBase + kWorkPerInputByte},
      {1000, kWorkBudgetBase + 1000 * kWorkPerInputByte},
      {std::size_t{1} << 20, kWorkBudgetCeiling},
      {SIZE_MAX, kWorkBudgetCeiling},
  };
  for (const auto& r : rows) EXPECT_EQ(work_budget_for(r.bytes), r.budget) << r.bytes;
}

// A region no pixel wide still decodes row after row (with typical
// prediction, a decision of the arithmetic decoder a row): each kind is
// charged its rows, so a stream of such regions spends its budget like any
// other instead of running on for free.
TEST(Jbig2WorkBudget, ARegionNoPixelWideIsChargedItsRows) {
  constexpr std::uint32_t kRows = 1u << 20;
  const Bytes noise = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  const struct {
    const char* what;
    std::uint8_t type;
    Bytes flags_and_at;
  } cases[] = {
      {"generic, typical prediction", 38, {0x08, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}},
      {"generic, no typical prediction",
       38,
       {0x00, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}},
      {"generic, MMR", 38, {0x01}},
      {"refinement, typical prediction", 42, {0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"refinement", 42, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    Bytes region = jbig2_test::region_info_data(0, kRows, 0, 0, 0);
    region.insert(region.end(), c.flags_and_at.begin(), c.flags_and_at.end());
    region.insert(region.end(), noise.begin(), noise.end());
    const Bytes stream =
        concat({segment(0, 48, page_info_data(64, 64)), segment(1, c.type, region)});
    Jbig2DecodeTrace trace;
    ASSERT_TRUE(decode_jbig2_within(stream, kWorkBudgetCeiling, &trace).has_value()) << c.what;
    EXPECT_GE(trace.work, kRowWork * kRows) << c.what;
    // Without room for its rows the region is not decoded at all.
    Jbig2DecodeTrace short_trace;
    ASSERT_TRUE(decode_jbig2_within(stream, kRowWork * kRows / 2, &short_trace).has_value())
        << c.what;
    EXPECT_EQ(short_trace.work, kRowWork * kRows / 2) << c.what << ": the budget is spent";
  }
}

// A page of the largest size (8192 x 8192, 64 Mpixels) coded as one
// arithmetic region with typical prediction: row 0 black, every later row
// typical (a copy of the one above). Padded with an extension segment to
// the size whose budget is the ceiling, it must decode whole: the ceiling
// holds a full-size page region, not just the regions of hostile streams.
TEST(Jbig2WorkBudget, LargestPageAsOneRegionFitsTheCeiling) {
  constexpr std::uint32_t kSide = 8192;
  Bytes region = jbig2_test::region_info_data(kSide, kSide, 0, 0, 0);
  region.push_back(0x08);  // template 0, TPGDON
  const auto at = nominal_at_pixels(0);
  for (const AtPixel& p : at) {
    region.push_back(static_cast<std::uint8_t>(p.x));
    region.push_back(static_cast<std::uint8_t>(p.y));
  }
  jbig2_test::MqEncoder enc;
  std::vector<MqContext> cx(generic_context_count(0));
  jbig2_test::encode_generic_into(enc, cx, black_bitmap(kSide, 1), 0, true, at);
  enc.encode(1, cx[jbig2_test::kSltpContext[0]]);  // row 1 typical: LTP turns on
  for (std::uint32_t y = 2; y < kSide; ++y) enc.encode(0, cx[jbig2_test::kSltpContext[0]]);
  const Bytes coded = enc.finish();
  region.insert(region.end(), coded.begin(), coded.end());
  Bytes stream = concat({segment(0, 48, page_info_data(kSide, kSide)), segment(1, 38, region)});
  const std::size_t ceiling_bytes = (kWorkBudgetCeiling - kWorkBudgetBase) / kWorkPerInputByte;
  ASSERT_LT(stream.size() + 11, ceiling_bytes);
  stream = concat({stream, segment(2, 62, Bytes(ceiling_bytes - stream.size() - 11, 0))});
  ASSERT_EQ(work_budget_for(stream.size()), kWorkBudgetCeiling);

  Jbig2DecodeTrace trace;
  const auto page = decode_jbig2_within(stream, kWorkBudgetCeiling, &trace);
  ASSERT_TRUE(page.has_value());
  EXPECT_LT(trace.work, kWorkBudgetCeiling);
  EXPECT_EQ(count_black_bits(*page), std::uint64_t{kSide} * kSide);
}

// ---- debug lines ----------------------------------------------------------

class Jbig2DebugLines : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("JB2_DBG");
    unsetenv("JB2_DBG_ROWS");
  }
  static std::string decode_capturing(const Bytes& stream) {
    testing::internal::CaptureStderr();
    (void)decode_jbig2(stream);
    return testing::internal::GetCapturedStderr();
  }
};

Bytes mmr_segment() {
  Bytes data = jbig2_test::region_info_data(10, 4, 0, 0, 0);
  data.push_back(0x01);
  const auto coded =
      jbig2_test::BitWriter().bits("001 1000 011 1 000000000001 000000000001").bytes();
  data.insert(data.end(), coded.begin(), coded.end());
  return segment(7, 38, data);
}

TEST_F(Jbig2DebugLines, SilentWithoutSwitches) {
  unsetenv("JB2_DBG");
  unsetenv("JB2_DBG_ROWS");
  EXPECT_EQ(decode_capturing(mmr_segment()), "");
}

TEST_F(Jbig2DebugLines, GenericSegmentLine) {
  setenv("JB2_DBG", "", 1);
  EXPECT_EQ(decode_capturing(mmr_segment()), "DBG generic seg7 len=23 flags=01 b17=01 mmr=true\n");
  // A segment too short to decode still gets its line, with flags 0.
  EXPECT_EQ(decode_capturing(segment(3, 39, {1, 2, 3})),
            "DBG generic seg3 len=3 flags=00 b17=00 mmr=false\n");
}

TEST_F(Jbig2DebugLines, RowsLines) {
  setenv("JB2_DBG_ROWS", "1", 1);
  EXPECT_EQ(decode_capturing(mmr_segment()), "DBG generic seg7 10x4 blacks=4\n");
  Bytes refine = jbig2_test::region_info_data(4, 4, 0, 0, 2);
  refine.push_back(0x02);
  EXPECT_EQ(decode_capturing(segment(9, 42, refine)), "DBG refine seg9 len=18 op=2 flags=02\n");
}

}  // namespace
}  // namespace jbig2_page_test
