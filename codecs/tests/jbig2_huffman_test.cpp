// Huffman tables: printed codes of the standard tables, tables segments,
// code assignment and the choice of custom tables.
#include <gtest/gtest.h>

#include <string>

#include "codecs/jbig2/detail/huffman_decoder.h"
#include "codecs/jbig2/detail/huffman_table.h"
#include "codecs/jbig2/jbig2.h"
#include "jbig2_test_streams.h"

namespace jbig2_huffman_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::BitWriter;

struct StdCase {
  unsigned table;
  const char* bits;                   // prefix then offset bits
  std::optional<std::int64_t> value;  // nothing: OOB
};

// Codes as T.88 Annex B prints them, with their offsets.
const StdCase kStdCases[] = {
    {1, "0 1111", 15},
    {1, "10 00000000", 16},
    {1, "111 00000000000000000000000000000001", 65809},
    {2, "111111", std::nullopt},
    {2, "1110 101", 8},
    {2, "111110 00000000000000000000000000000000", 75},
    {3, "11111110 00000000", -256},
    {3, "11111111 00000000000000000000000000000011", -260},
    {3, "111110", std::nullopt},
    {4, "11111 00000000000000000000000000000000", 76},
    {5, "1111111 00000000000000000000000000000000", -256},
    {6, "11100 0000000000", -2048},
    {6, "00 0000001", 1},
    {6, "111110 00000000000000000000000000000001", -2050},
    {7, "000 11111111", -257},
    {8, "01", std::nullopt},
    {8, "00 1", 1},
    {9, "00", std::nullopt},
    {10, "10", std::nullopt},
    {10, "00 11", 1},
    {11, "0", 1},
    {11, "10 1", 3},
    {12, "11111111 00000000000000000000000000000000", 73},
    {13, "101 000", 7},
    {14, "0", 0},
    {14, "111", 2},
    {15, "1111111 00000000000000000000000000000000", 25},
};

TEST(Jbig2Huffman, StandardTablesDecodeTheirPrintedCodes) {
  for (const StdCase& c : kStdCases) {
    SCOPED_TRACE(std::string("B.") + std::to_string(c.table) + " " + c.bits);
    const auto bytes = BitWriter().bits(c.bits).bytes();
    HuffmanBitReader reader{bytes};
    const HuffmanResult r = huffman_decode(standard_huffman_table(c.table), reader);
    if (!c.value) {
      EXPECT_EQ(r.kind, HuffmanResult::Kind::kOob);
    } else {
      ASSERT_TRUE(r.is_value());
      EXPECT_EQ(r.value, *c.value);
    }
  }
}

// Every standard table fills its code space: no bit string of 40 bits
// fails to decode, so no line was lost in transcription.
TEST(Jbig2Huffman, StandardTablesHaveNoInvalidCodes) {
  for (unsigned t = 1; t <= 15; ++t) {
    for (unsigned prefix = 0; prefix < 512; ++prefix) {
      const auto bytes = BitWriter().value(prefix, 9).value(0, 31).bytes();
      HuffmanBitReader reader{bytes};
      EXPECT_NE(huffman_decode(standard_huffman_table(t), reader).kind,
                HuffmanResult::Kind::kInvalid)
          << "B." << t << " prefix " << prefix;
    }
  }
}

std::vector<std::uint8_t> tables_segment(std::uint8_t flags, std::int32_t low, std::int32_t high,
                                         const BitWriter& lines) {
  std::vector<std::uint8_t> v{flags};
  jbig2_test::put_u32(v, static_cast<std::uint32_t>(low));
  jbig2_test::put_u32(v, static_cast<std::uint32_t>(high));
  const auto b = lines.bytes();
  v.insert(v.end(), b.begin(), b.end());
  return v;
}

TEST(Jbig2Huffman, TablesSegmentLinesAndCodes) {
  // HTPS 1, HTRS 1: two one-value lines of PREFLEN 1, lower and upper 0.
  auto t = load_tables_segment(tables_segment(0x00, 0, 2, BitWriter().bits("10 10 0 0")));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->lines.size(), 4u);
  EXPECT_EQ(t->lines[0].code, 0u);
  EXPECT_EQ(t->lines[1].code, 1u);
  for (const auto& [bits, value] : {std::pair{"0", 0}, std::pair{"1", 1}}) {
    const auto bytes = BitWriter().bits(bits).bytes();
    HuffmanBitReader reader{bytes};
    const auto r = huffman_decode(*t, reader);
    ASSERT_TRUE(r.is_value());
    EXPECT_EQ(r.value, value);
  }

  // HTLOW -10, HTHIGH 10, HTPS 2, HTRS 5, HTOOB (flags 0x43): one line of 2^5
  // values covers the range; lower, upper and OOB lines follow.
  t = load_tables_segment(tables_segment(0x43, -10, 10, BitWriter().bits("01 00101 10 11 11")));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->lines.size(), 4u);
  EXPECT_EQ(t->lines[0].range_low, -10);
  EXPECT_EQ(t->lines[1].range_low, -11);
  EXPECT_TRUE(t->lines[1].lower);
  EXPECT_EQ(t->lines[2].range_low, 10);
  EXPECT_TRUE(t->lines[3].oob);
  const auto bytes = BitWriter().bits("10 00000000000000000000000000000010").bytes();
  HuffmanBitReader reader{bytes};
  const auto r = huffman_decode(*t, reader);
  ASSERT_TRUE(r.is_value());
  EXPECT_EQ(r.value, -13);

  // Too short to hold the range fields.
  EXPECT_FALSE(load_tables_segment(std::vector<std::uint8_t>(8, 0)));
}

TEST(Jbig2Huffman, HostileTablesSegmentStaysBounded) {
  // HTRS 1 with RANGELEN 0 lines over the whole 32-bit range: the line
  // count stops at its bound instead of four billion lines.
  auto t = load_tables_segment(tables_segment(0x70, INT32_MIN, INT32_MAX, BitWriter()));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->lines.size(), 4097u + 2);
}

TEST(Jbig2Huffman, LengthsBeyondThirtyTwoAssignNoCodes) {
  std::vector<TableLine> lines(2);
  lines[0].pref_len = 33;
  lines[1].pref_len = 1;
  const HuffmanTable t = assign_prefix_codes(lines);
  EXPECT_EQ(t.lines[0].code, 0u);
  EXPECT_EQ(t.lines[1].code, 0u);
}

TEST(Jbig2Huffman, MissingBranchIsInvalid) {
  std::vector<TableLine> lines(1);
  lines[0].pref_len = 1;  // code 0; the branch for 1 is absent
  const HuffmanTable t = assign_prefix_codes(lines);
  const auto bytes = BitWriter().bits("1").bytes();
  HuffmanBitReader reader{bytes};
  EXPECT_EQ(huffman_decode(t, reader).kind, HuffmanResult::Kind::kInvalid);
}

TEST(Jbig2Huffman, ReferredTablesCountOnlySegmentsWithTables) {
  std::map<std::uint32_t, HuffmanTable> tables;
  tables[5] = standard_huffman_table(1);
  tables[6] = standard_huffman_table(2);
  const std::vector<std::uint32_t> both = {2, 5, 6};
  EXPECT_EQ(find_referred_table(0, both, tables), &tables[5]);
  EXPECT_EQ(find_referred_table(1, both, tables), &tables[6]);
  const std::vector<std::uint32_t> one = {5};
  EXPECT_EQ(find_referred_table(1, one, tables), nullptr);
}

// A Huffman-coded page (a dictionary of two symbols cut from collective rows
// 10110001 and 01001110, and a text region drawing them at (5, 10) and
// (8, 10)), decoded while this file's namespace-scope objects are being
// initialised: before main, and before the objects of other files, the
// decoder's own included. A program that decodes this early (a benchmark
// that registers its streams so) must get the same page as one that decodes
// later; the standard tables once came from objects that were still empty
// then, and every Huffman page of the process came out white.
std::optional<Jbig2Bitmap> decode_huffman_page() {
  return decode_jbig2(jbig2_test::concat(
      {jbig2_test::segment(0, 48, jbig2_test::page_info_data(24, 24)),
       jbig2_test::segment(1, 0, jbig2_test::huffman_dictionary(0b10110001, 0b01001110)),
       jbig2_test::segment_referring(2, 6, {1}, jbig2_test::huffman_text())}));
}
const std::optional<Jbig2Bitmap> kPageDecodedBeforeMain = decode_huffman_page();

TEST(Jbig2Huffman, PageDecodedDuringStaticInitialisation) {
  // Symbol 0 (3 x 2) is rows 101 / 010, symbol 1 (5 x 2) rows 10001 / 01110.
  Jbig2Bitmap expected = make_bitmap(24, 24, 0);
  for (auto [x, y] :
       {std::pair{5, 10}, {7, 10}, {6, 11}, {8, 10}, {12, 10}, {9, 11}, {10, 11}, {11, 11}}) {
    set_pixel(expected, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 1);
  }
  ASSERT_TRUE(kPageDecodedBeforeMain.has_value());
  EXPECT_TRUE(jbig2_test::same_pixels(*kPageDecodedBeforeMain, expected));
  const auto later = decode_huffman_page();
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(jbig2_test::same_pixels(*later, expected));
}

}  // namespace
}  // namespace jbig2_huffman_test
