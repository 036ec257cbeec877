// MMR regions and run lengths from hand-made bit strings.
#include <gtest/gtest.h>

#include <string>

#include "codecs/jbig2/detail/mmr.h"
#include "codecs/tests/jbig2_test_streams.h"

namespace jbig2_mmr_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::BitWriter;

constexpr const char* kEndOfBlock = "000000000001 000000000001";

std::size_t bits_consumed(const MmrBitReader& r) {
  return r.position * 8 - r.count;
}

// A row as a string of '0' and '1'.
std::string row_string(const Jbig2Bitmap& b, std::uint32_t y) {
  std::string s;
  for (std::uint32_t x = 0; x < b.width; ++x) s += pixel_at(b, x, y) ? '1' : '0';
  return s;
}

struct RunCase {
  const char* name;
  int colour;
  const char* bits;
  std::uint64_t run;
  std::size_t length;  // bits the run takes
};

class MmrReadRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(MmrReadRun, ReadsMakeUpAndTerminatingCodes) {
  const RunCase& k = GetParam();
  const auto data = BitWriter().bits(k.bits).bits("1111 1111").bytes();
  MmrBitReader reader{data};
  EXPECT_EQ(mmr_read_run(reader, k.colour), k.run);
  EXPECT_EQ(bits_consumed(reader), k.length);
}

INSTANTIATE_TEST_SUITE_P(
    Jbig2, MmrReadRun,
    ::testing::Values(RunCase{"white_3", 0, "1000", 3, 4}, RunCase{"white_0", 0, "00110101", 0, 8},
                      RunCase{"white_63", 0, "00110100", 63, 8}, RunCase{"black_2", 1, "11", 2, 2},
                      RunCase{"black_0", 1, "0000110111", 0, 10},
                      RunCase{"black_63", 1, "000001100111", 63, 12},
                      RunCase{"white_64", 0, "11011 00110101", 64, 13},
                      RunCase{"white_1746", 0, "010011011 0100111", 1746, 16},
                      RunCase{"black_1754", 1, "0000001100101 000011001010", 1754, 25},
                      // 2561 = the shared extended make-up code for 2560, then 1.
                      RunCase{"white_2561", 0, "000000011111 000111", 2561, 18},
                      RunCase{"black_2561", 1, "000000011111 010", 2561, 15},
                      // Make-up codes may repeat: 2560 + 2560 + 64 + 5.
                      RunCase{"white_5189", 0, "000000011111 000000011111 11011 1100", 5189, 33}),
    [](const auto& tp) { return tp.param.name; });

TEST(Jbig2MmrReadRun, StopsPastTheEndOfTheData) {
  // Zero bits start no code; the reader gives up 16 bytes past the end with
  // the make-up total read so far.
  const auto data = BitWriter().bits("11011").bytes();
  MmrBitReader reader{data};
  EXPECT_EQ(mmr_read_run(reader, 0), 64u);
  EXPECT_GT(reader.position, data.size() + 16);
}

TEST(Jbig2MmrRegion, EndOfBlockAloneGivesWhiteAndIsConsumed) {
  const std::vector<std::uint8_t> data = {0x00, 0x10, 0x01};
  MmrBitReader reader{data};
  const Jbig2Bitmap b = mmr_decode_region(reader, 20, 7);
  EXPECT_EQ(b.width, 20u);
  EXPECT_EQ(b.height, 7u);
  EXPECT_EQ(count_black_bits(b), 0u);
  EXPECT_EQ(bits_consumed(reader), 24u);
}

struct RegionCase {
  const char* name;
  std::uint32_t width;
  std::string bits;
  std::vector<std::string> rows;  // expected rows; their count is the height
  std::size_t consumed;           // bits the region takes, end-of-block included
};

constexpr std::size_t kUnchecked = ~std::size_t{0};

class MmrRegionRows : public ::testing::TestWithParam<RegionCase> {};

TEST_P(MmrRegionRows, DecodesRows) {
  const RegionCase& k = GetParam();
  const auto data = BitWriter().bits(k.bits).bytes();
  MmrBitReader reader{data};
  const Jbig2Bitmap b =
      mmr_decode_region(reader, k.width, static_cast<std::uint32_t>(k.rows.size()));
  for (std::uint32_t y = 0; y < k.rows.size(); ++y) EXPECT_EQ(row_string(b, y), k.rows[y]) << y;
  if (k.consumed != kUnchecked) {
    EXPECT_EQ(bits_consumed(reader), k.consumed);
  }
}

const std::string kHorizontalW3B4 = "001 1000 011";  // white 3, black 4

INSTANTIATE_TEST_SUITE_P(
    Jbig2, MmrRegionRows,
    ::testing::Values(
        // Horizontal mode sets pixels 3 to 6; V0 (b1 = width on a white
        // reference) completes the row.
        RegionCase{"horizontal", 10, kHorizontalW3B4 + " 1" + kEndOfBlock, {"0001111000"}, 35},
        // Row 1 follows row 0's edges with VR1 and VL1; row 2 uses VL1 then a
        // pass while black, which paints up to b2 (the right edge).
        RegionCase{"vertical_and_pass",
                   10,
                   "001 0111 10 1"  // row 0: white 2, black 3, V0
                   "011 010 1"      // row 1: VR1 (a1 = 3), VL1 (a1 = 4), V0
                   "010 0001"       // row 2: VL1 (a1 = 2), pass to b2 = 10
                       + std::string(kEndOfBlock),
                   {"0011100000", "0001000000", "0011111111"},
                   10 + 7 + 7 + 24},
        // A region whose data ends early: the decoded rows stay, the rest are
        // white, and no end-of-block is consumed.
        RegionCase{"truncated",
                   10,
                   kHorizontalW3B4 + " 1",
                   {"0001111000", "0000000000", "0000000000"},
                   kUnchecked},
        // Vertical offsets are held inside the row: VR3 from b1 = width.
        RegionCase{"vertical_clamped", 6, "0000011" + std::string(kEndOfBlock), {"000000"}, 31},
        // A black run past the width is cut at the width.
        RegionCase{"run_past_width",
                   8,
                   "001 0111 000011000 " + std::string(kEndOfBlock),
                   {"00111111"},
                   40}),
    [](const auto& tp) { return tp.param.name; });

TEST(Jbig2MmrRegion, StallingCodesEndTheRow) {
  // On a white reference b1 is the right edge, so VL3 moves a0 from -1 to 7
  // once and never again: after nine codes without progress the row ends,
  // having taken ten codes of the twenty-one.
  std::string bits;
  for (int i = 0; i < 21; ++i) bits += "0000010 ";
  const auto data = BitWriter().bits(bits).bytes();
  MmrBitReader reader{data};
  const Jbig2Bitmap b = mmr_decode_region(reader, 10, 1);
  EXPECT_EQ(bits_consumed(reader), 70u);
  EXPECT_EQ(row_string(b, 0), "0000000000");
}

}  // namespace
}  // namespace jbig2_mmr_test
