// The page text of both conversion directions: what reads as a list of
// ranges and what is refused whole, and which pages a list selects.
#include <gtest/gtest.h>

#include "convert/common/page_ranges.h"

namespace ofd::convert::page_ranges_test {
namespace {

struct RangesCase {
  const char* text;
  std::optional<PageRanges> ranges;
};

TEST(PageRanges, ParsesTheListOrRefusesItWhole) {
  const RangesCase rows[] = {
      {"1-5,8", PageRanges{{1, 5}, {8, 8}}},
      {"2 - 4 , 7", PageRanges{{2, 4}, {7, 7}}},
      {"+3", PageRanges{{3, 3}}},
      {"1,,3", PageRanges{{1, 1}, {3, 3}}},
      {"3,1-2,2", PageRanges{{3, 3}, {1, 2}, {2, 2}}},
      {"18446744073709551615", PageRanges{{18446744073709551615u, 18446744073709551615u}}},
      {"\u30001-2\u3000", PageRanges{{1, 2}}},  // ideographic spaces around the item
      {"5-3", std::nullopt},
      {"0", std::nullopt},
      {"0-2", std::nullopt},
      {"1-", std::nullopt},
      {"-3", std::nullopt},
      {"1-2-3", std::nullopt},
      {"a", std::nullopt},
      {"1 0", std::nullopt},
      {",,", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"１", std::nullopt},  // a full-width digit
  };
  for (const RangesCase& row : rows) EXPECT_EQ(parse_page_ranges(row.text), row.ranges) << row.text;
}

TEST(PageRanges, SelectsPagesInAnyPair) {
  const std::optional<PageRanges> ranges = PageRanges{{5, 6}, {2, 2}};
  const bool expected[] = {false, true, false, false, true, true, false};
  for (std::uint64_t n = 1; n <= 7; ++n) EXPECT_EQ(page_in_ranges(ranges, n), expected[n - 1]) << n;
  EXPECT_TRUE(page_in_ranges(std::nullopt, 12345));
  EXPECT_FALSE(page_in_ranges(PageRanges{}, 1));
}

}  // namespace
}  // namespace ofd::convert::page_ranges_test
