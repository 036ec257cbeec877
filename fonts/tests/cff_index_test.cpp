// CFF INDEX reading, element ranges and writing.
#include "fonts/cff/cff_index.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::cff_index_test {
namespace {

using fixtures::Buf;
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(ReadCffIndex, EmptyIndexTakesTwoBytes) {
  Buf data = fixtures::bytes({0xAA, 0, 0, 0xBB});
  // Read from position 1, between two filler bytes, so that positions and sizes cannot be
  // confused.
  auto idx = read_cff_index(data, 1);
  ASSERT_TRUE(idx.has_value());
  EXPECT_EQ(idx->count(), 0u);
  // An empty INDEX is only its count, with no offSize or offsets, so data_start is also its end: 1
  // + 2 = 3.
  EXPECT_EQ(idx->data_start, 3u);
  EXPECT_EQ(idx->total_size, 2u);
  EXPECT_EQ(idx->end(1), 3u);
}

TEST(ReadCffIndex, OffsetsAndSizes) {
  // Two elements "ab" and "cde" with offSize 2, at position 1.
  Buf data = fixtures::bytes({0xFF, 0, 2, 2, 0, 1, 0, 3, 0, 6, 'a', 'b', 'c', 'd', 'e', 0xEE});
  auto idx = read_cff_index(data, 1);
  ASSERT_TRUE(idx.has_value());
  // Stored offsets count from 1, ranges from 0 relative to data_start: offsets 1, 3, 6 become 0-2
  // and 2-5.
  EXPECT_EQ(idx->ranges, (Ranges{{0, 2}, {2, 5}}));
  EXPECT_EQ(idx->data_start, 1u + 3 + 3 * 2);
  EXPECT_EQ(idx->total_size, 3u + 3 * 2 + 6 - 1);
  // element() adds data_start, here 10, to give absolute positions: 10 + 2 and 10 + 5.
  EXPECT_EQ(idx->element(1, data.size()), (std::pair<std::uint64_t, std::uint64_t>{12, 15}));
}

struct BadIndex {
  const char* what;
  Buf data;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const BadIndex& c, std::ostream* os) {
  *os << c.what;
}

class ReadCffIndexRefusal : public testing::TestWithParam<BadIndex> {};

TEST_P(ReadCffIndexRefusal, GivesNoResult) {
  EXPECT_FALSE(read_cff_index(GetParam().data, 0).has_value()) << GetParam().what;
}

// Each case breaks one rule. The offSize 5 data has both offsets in full, so only the width is
// wrong. Count 3 needs four offsets and finds two; count 65535 would need 65536 * 4 bytes of them.
const BadIndex kBad[] = {
    {"one byte", fixtures::bytes({0})},
    {"offSize missing", fixtures::bytes({0, 1})},
    {"offSize 0", fixtures::bytes({0, 1, 0, 1, 2, 'x'})},
    {"offSize 5", fixtures::bytes({0, 1, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 'x'})},
    {"first offset 0", fixtures::bytes({0, 1, 1, 0, 2, 'x'})},
    {"decreasing offsets", fixtures::bytes({0, 2, 1, 1, 3, 2, 'x', 'y'})},
    {"offsets cut short", fixtures::bytes({0, 3, 1, 1, 2})},
    {"count 65535 over a few bytes", fixtures::bytes({0xFF, 0xFF, 4, 0, 0, 0, 1})},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadCffIndexRefusal, testing::ValuesIn(kBad));

TEST(IndexElementRanges, SkipsElementsPastTheEnd) {
  // Offsets 1, 3, 9: the second element claims 6 bytes where 3 exist.
  Buf data = fixtures::bytes({0, 2, 1, 1, 3, 9, 'a', 'b', 'c', 'd', 'e'});
  auto idx = read_cff_index(data, 0);
  ASSERT_TRUE(idx.has_value()) << "the reader does not check the element data";
  Ranges out;
  // The data starts at 2 + 1 + 3 = 6, so the first element is 6-8. The second would be 8-14 in an
  // 11-byte buffer and is left out.
  index_element_ranges(data, 0, out);
  EXPECT_EQ(out, (Ranges{{6, 8}}));
  // out is not cleared by the call: the earlier range must still be its only entry.
  index_element_ranges(fixtures::bytes({0, 1, 0}), 0, out);
  EXPECT_EQ(out.size(), 1u) << "unreadable INDEX appends nothing";
}

TEST(WriteCffIndex, Layouts) {
  EXPECT_EQ(write_cff_index({}), fixtures::bytes({0, 0}));
  Buf cid_font = write_cff_index({{'C', 'i', 'd', 'F', 'o', 'n', 't'}});
  EXPECT_EQ(cid_font, fixtures::bytes({0, 1, 1, 1, 8, 'C', 'i', 'd', 'F', 'o', 'n', 't'}));

  struct Case {
    std::size_t total;
    // The final offset is total + 1, and it decides the width: 254 gives 255, which fits one byte,
    // while 255 gives 256 and needs two. The other pairs straddle the two-byte and three-byte
    // limits the same way.
    unsigned off_size;
  } cases[] = {{254, 1}, {255, 2}, {65534, 2}, {65535, 3}, {16777214, 3}, {16777215, 4}};
  for (const auto& c : cases) {
    // Two items whose lengths add up to `total`.
    std::vector<Buf> items{Buf(c.total / 2, 1), Buf(c.total - c.total / 2, 2)};
    Buf idx = write_cff_index(items);
    EXPECT_EQ(idx[2], c.off_size) << c.total;
    // Count and offSize take 3 bytes, and two items need three offsets: for 254 that is 3 + 3 +
    // 254 = 260.
    EXPECT_EQ(idx.size(), 3 + 3 * c.off_size + c.total) << c.total;
    auto back = read_cff_index(idx, 0);
    ASSERT_TRUE(back.has_value()) << c.total;
    EXPECT_EQ(back->ranges, (Ranges{{0, c.total / 2}, {c.total / 2, c.total}})) << c.total;
    EXPECT_EQ(back->total_size, idx.size()) << c.total;
  }
}

}  // namespace
}  // namespace ofd::fonts::cff_index_test
