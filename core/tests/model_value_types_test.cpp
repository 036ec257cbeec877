// Readers of boxes, matrices, points, identifiers, number, unsigned and
// delta lists: accepted forms, exact rejection messages, and the caps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/value_types.h"

namespace ofd::model_value_types_test {
namespace {

// ---- numbers and tokens (through parse_number_list) ------------------------

struct NumberCase {
  const char* text;
  std::vector<double> expected;
};

// Empty fixture that carries the parameter: GetParam() hands one NumberCase to a test run, so a
// row fails on its own without stopping the others.
class NumberListAccepts : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberListAccepts, ReadsEveryToken) {
  auto got = parse_number_list(GetParam().text);
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  // Exact comparison, so "0.1" must give the nearest double. NaN could not be a row here, since it
  // is unequal to itself.
  EXPECT_EQ(*got, GetParam().expected);
}

// Out-of-range numbers do not fail: 1e400 saturates to infinity and 1e-400 falls to 0, while
// 0.0000e999999 is zero whatever its exponent. Empty or blank text is a valid, empty list.
INSTANTIATE_TEST_SUITE_P(Forms, NumberListAccepts,
                         ::testing::Values(NumberCase{"", {}}, NumberCase{" \t\n ", {}},
                                           NumberCase{"5", {5}},
                                           NumberCase{"5. .5 -5. +.5", {5, 0.5, -5, 0.5}},
                                           NumberCase{"1e3 1E-2 2e+1", {1000, 0.01, 20}},
                                           NumberCase{"  1   2\t3\r\n4  ", {1, 2, 3, 4}},
                                           // U+00A0, U+3000 and U+2009 separate tokens too
                                           NumberCase{"1\u00a02\u30003\u20094", {1, 2, 3, 4}},
                                           NumberCase{"0.1", {0.1}},
                                           NumberCase{"1e400 -1e400", {HUGE_VAL, -HUGE_VAL}},
                                           NumberCase{"1e-400 0.0000e999999", {0, 0}},
                                           NumberCase{"1000e-1 0.001e3", {100, 1}}));

TEST(NumberList, SpecialWordsInAnyCase) {
  auto got = parse_number_list("inf -Infinity NaN +INF");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ((*got)[1], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan((*got)[2]));
  EXPECT_EQ((*got)[3], std::numeric_limits<double>::infinity());
}

class NumberListRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(NumberListRejects, QuotesTheWholeText) {
  std::string text = GetParam();
  auto got = parse_number_list(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, OfdErrorKind::Parse);
  // The message quotes the input in full, not just the bad token "abc" of "1 2 abc". text is a
  // std::string so that the pieces can be joined with +.
  EXPECT_EQ(got.error().message, "数字串含非法数字: '" + text + "'");
}

// Several rows are forms that a C-style number reader would take in whole or in part: 0x10,
// nan(1), infinit (as inf), 1e. A token must be used up to its end. The last row's extra bytes
// start with C2, as U+00A0 does in UTF-8, so a separator must be matched on both bytes.
INSTANTIATE_TEST_SUITE_P(Forms, NumberListRejects,
                         ::testing::Values("1,2", "1 . 2", "1e", "1e+", "0x10", "1_000", "1,5",
                                           "++1", "+-1", "1 2 abc", "infinit", "nan(1)", "-",
                                           "1..2", "e5", "1e5.0", "1\xc2\xa8"));

TEST(NumberList, FormatJoinsWithOneSpace) {
  std::vector<double> v{3.0, 0.5, -0.0, std::nan("")};
  // 3.0 loses its fraction, negative zero keeps its sign, and NaN goes out as 0, so a NaN does not
  // survive a round.
  EXPECT_EQ(format_number_list(v), "3 0.5 -0 0");
  EXPECT_EQ(format_number_list({}), "");
  // 0.1 + 0.2 is 0.30000000000000004, not 0.3; exact equality after the round demands enough
  // digits to restore the same double, which six-digit printing would not give.
  auto back = parse_number_list(format_number_list(std::vector<double>{0.1 + 0.2, 1e-7}));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (std::vector<double>{0.1 + 0.2, 1e-7}));
}

// ---- boxes and matrices ----------------------------------------------------

struct ShapeErrorCase {
  const char* text;
  const char* message;
};

TEST(Box, ReadsFourNumbers) {
  auto box = parse_box("0 0 210 297");
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(*box, (StBox{0, 0, 210, 297}));
  // Negative values are accepted in all four places, so a caller that needs a positive size must
  // check for it.
  auto negative = parse_box(" -1 -2 -3 -4 ");
  ASSERT_TRUE(negative.has_value());
  EXPECT_EQ(*negative, (StBox{-1, -2, -3, -4}));
}

TEST(Box, Rejections) {
  const ShapeErrorCase cases[] = {
      {"0,0,210,297", "数字串含非法数字: '0,0,210,297'"},
      {"1 2 3", "矩形区域应为 4 个数字: '1 2 3'"},
      {"1 2 3 4 5", "矩形区域应为 4 个数字: '1 2 3 4 5'"},
      // a bad token is reported before the count
      {"1 2 x", "数字串含非法数字: '1 2 x'"},
      {"1 2 x 4", "数字串含非法数字: '1 2 x 4'"},
      {"", "矩形区域应为 4 个数字: ''"},
  };
  for (const auto& c : cases) {
    auto got = parse_box(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().kind, OfdErrorKind::Parse);
    EXPECT_EQ(got.error().message, c.message);
  }
}

TEST(Matrix, ReadsSixNumbers) {
  auto m = parse_matrix("1e0 0 0 1 .5 -5.");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, (CtMatrix{1, 0, 0, 1, 0.5, -5}));
}

TEST(Matrix, Rejections) {
  const ShapeErrorCase cases[] = {
      {"1 0 0 1 0 0 0", "变换矩阵应为 6 个数字: '1 0 0 1 0 0 0'"},
      {"1 0 0 1 0", "变换矩阵应为 6 个数字: '1 0 0 1 0'"},
      {"1 0 0 1 0 q", "数字串含非法数字: '1 0 0 1 0 q'"},
      {"  ", "变换矩阵应为 6 个数字: '  '"},
  };
  for (const auto& c : cases) {
    auto got = parse_matrix(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().kind, OfdErrorKind::Parse);
    EXPECT_EQ(got.error().message, c.message);
  }
}

// ---- points ----------------------------------------------------------------

TEST(Pos, ReadsTheFirstTwoTokens) {
  auto p = parse_pos(" 3.5\t4 ");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, (StPos{3.5, 4}));
  // Unlike boxes and matrices, a point does not insist on its count.
  auto extra = parse_pos("3 4 5");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(*extra, (StPos{3, 4}));
  // tokens after the second are not even looked at
  auto junk = parse_pos("3 4 junk");
  ASSERT_TRUE(junk.has_value());
}

TEST(Pos, Rejections) {
  // X is read before Y is looked for, so a lone "x" is an invalid coordinate, not a missing Y.
  // "3,4" is a single token, as the comma does not separate, and is reported as invalid too.
  const ShapeErrorCase cases[] = {
      {"", "坐标缺少 X 分量: ''"},       {"   ", "坐标缺少 X 分量: '   '"},
      {"3.5", "坐标缺少 Y 分量: '3.5'"}, {"x 4", "非法坐标: 'x 4'"},
      {"3 y", "非法坐标: '3 y'"},        {"x", "非法坐标: 'x'"},
      {"3,4", "非法坐标: '3,4'"},
  };
  for (const auto& c : cases) {
    auto got = parse_pos(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().kind, OfdErrorKind::Parse);
    EXPECT_EQ(got.error().message, c.message);
  }
}

// ---- identifiers and unsigned lists ----------------------------------------

TEST(RefId, Forms) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> expected;
  };
  // One or two leading # are dropped, then a plus sign and leading zeros are allowed. Spaces are
  // not trimmed, so a caller with padded text must do that first. The largest uint64_t reads; one
  // more is refused rather than wrapped.
  const Case cases[] = {
      {"12", 12},
      {"#12", 12},
      {"##12", 12},
      {"+7", 7},
      {"#+7", 7},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"-1", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.0", std::nullopt},
      {"# 12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_refid(c.text), c.expected) << "'" << c.text << "'";
}

TEST(UnsignedList, Forms) {
  EXPECT_EQ(parse_unsigned_list(" 1 +2  30 "), (std::vector<std::uint64_t>{1, 2, 30}));
  EXPECT_EQ(parse_unsigned_list(""), std::vector<std::uint64_t>{});
  // One bad token refuses the whole list; no partial result comes back, even when the first token
  // is good, as in "1 -2".
  for (const char* bad : {"1 -2", "1 +", "1 2.0", "18446744073709551616", "1,2", "- 1"}) {
    EXPECT_FALSE(parse_unsigned_list(bad).has_value()) << bad;
  }
}

// ---- delta lists -----------------------------------------------------------

TEST(DeltaList, Forms) {
  struct Case {
    const char* text;
    // No value means refused, which differs from an empty list: "G 0 9" is valid and yields
    // nothing.
    std::optional<std::vector<double>> expected;
  };
  // g, a count and a value stand for a run: "1 g 3 0.5 2" gives 1, then 0.5 three times, then 2.
  // The last row has the largest uint64_t as its count. Added to the one entry already read, it
  // would wrap to 0 and pass a plain sum check, so the cap must be tested against the room left.
  const Case cases[] = {
      {"1 g 3 0.5 2", std::vector<double>{1, 0.5, 0.5, 0.5, 2}},
      {"g 2 1.5", std::vector<double>{1.5, 1.5}},
      {"G 0 9", std::vector<double>{}},
      {"G +2 1", std::vector<double>{1, 1}},
      {"", std::vector<double>{}},
      {"  ", std::vector<double>{}},
      {"g 2", std::nullopt},
      {"g", std::nullopt},
      {"g x 1", std::nullopt},
      {"g 1.5 1", std::nullopt},
      {"g -1 1", std::nullopt},
      {"g 2 y", std::nullopt},
      {"1 y", std::nullopt},
      {"gg 1 1", std::nullopt},
      {"g 1000001 0", std::nullopt},
      {"g 18446744073709551615 0", std::nullopt},
      {"1 g 18446744073709551615 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_delta_list(c.text), c.expected) << c.text;
}

TEST(DeltaList, CapsTheExpandedLength) {
  // The cap is on expanded entries, not tokens: three tokens fill it here.
  auto full = parse_delta_list("g 1000000 0");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->size(), kMaxDeltaEntries);
  EXPECT_FALSE(parse_delta_list("g 1000000 0 1").has_value());
  EXPECT_FALSE(parse_delta_list("g 1000000 0 g 1 0").has_value());
  // 1 + 999999 is exactly the cap and fits; one more repeat does not.
  EXPECT_TRUE(parse_delta_list("1 g 999999 0").has_value());
  EXPECT_FALSE(parse_delta_list("1 g 1000000 0").has_value());
  // a zero repeat on a full list adds nothing and is fine
  EXPECT_TRUE(parse_delta_list("g 1000000 0 g 0 1").has_value());
}

}  // namespace
}  // namespace ofd::model_value_types_test
