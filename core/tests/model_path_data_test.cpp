// The abbreviated path data reader: commands, implicit repetition, the start
// command's two meanings, arc flags and every rejection message.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/model/path_data.h"

namespace ofd::model_path_data_test {
namespace {

using namespace path_cmd;

struct PathCase {
  const char* text;
  // An empty list is a valid result, not a failure: blank text and a lone "L" both give one.
  std::vector<PathCmd> expected;
};

class PathAccepts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathAccepts, GivesCommands) {
  auto got = parse_path_data(GetParam().text);
  ASSERT_TRUE(got.has_value()) << display_ofd_error(got.error());
  EXPECT_EQ(*got, GetParam().expected) << GetParam().text;
}

// Letters work in either case with the same meaning. Spare numbers repeat the command, so "m 1 2 3
// 4" gives two moves, not a move and a line. S followed by two numbers is a move, and by none a
// close, like C and Z. Arc flags are cut to whole numbers and clamped: 1.9 gives 1, -0.5 gives 0,
// nan gives 0, and 5e20 gives the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Forms, PathAccepts,
    ::testing::Values(PathCase{"", {}}, PathCase{" \n\t", {}}, PathCase{"L", {}},
                      PathCase{"M 10 10 L 20 10 20 20 C",
                               {MoveTo{10, 10}, LineTo{20, 10}, LineTo{20, 20}, Close{}}},
                      PathCase{"m 1 2 3 4", {MoveTo{1, 2}, MoveTo{3, 4}}},
                      PathCase{"S 0 0 L 5 5 S", {MoveTo{0, 0}, LineTo{5, 5}, Close{}}},
                      PathCase{"S", {Close{}}}, PathCase{"s C", {Close{}, Close{}}},
                      PathCase{"S S", {Close{}, Close{}}},
                      PathCase{"z Z c", {Close{}, Close{}, Close{}}},
                      PathCase{"M L 1 2", {LineTo{1, 2}}}, PathCase{"M 1 2 L", {MoveTo{1, 2}}},
                      PathCase{"q 1 2 3 4 5 6 7 8", {QuadTo{1, 2, 3, 4}, QuadTo{5, 6, 7, 8}}},
                      PathCase{"B 1 2 3 4 5 6", {CubicTo{1, 2, 3, 4, 5, 6}}},
                      PathCase{"A 5 5 0 1 0 10 10", {ArcTo{5, 5, 0, 1, 0, 10, 10}}},
                      PathCase{"a 5 5 30 1.9 -0.5 10 10", {ArcTo{5, 5, 30, 1, 0, 10, 10}}},
                      PathCase{"A 1 1 0 nan 5e20 2 2",
                               {ArcTo{1, 1, 0, 0, std::numeric_limits<std::int32_t>::max(), 2, 2}}},
                      PathCase{"A 1 1 0 -1e20 -inf 2 2",
                               {ArcTo{1, 1, 0, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::min(), 2, 2}}},
                      // the text format_path_data writes reads back to the same list
                      PathCase{"M 0 0 L 1 0 Q 1 1 0 1 B 0 2 1 2 2 2 A 1 1 0 0 1 3 3 S M 5 5 S",
                               {MoveTo{0, 0}, LineTo{1, 0}, QuadTo{1, 1, 0, 1},
                                CubicTo{0, 2, 1, 2, 2, 2}, ArcTo{1, 1, 0, 0, 1, 3, 3}, Close{},
                                MoveTo{5, 5}, Close{}}}));

struct PathErrorCase {
  const char* text;
  // Compared in full, so any change to the wording or the numbers in a message has to be made here
  // too.
  const char* message;
};

class PathRejects : public ::testing::TestWithParam<PathErrorCase> {};

TEST_P(PathRejects, WithItsMessage) {
  auto got = parse_path_data(GetParam().text);
  ASSERT_FALSE(got.has_value()) << GetParam().text;
  EXPECT_EQ(got.error().kind, OfdErrorKind::Parse);
  EXPECT_EQ(got.error().message, GetParam().message);
}

// Text is split at white space, so "M1" and "1,2" are single bad tokens, quoted whole. Messages
// name the command in upper case, and the count is what remains after complete groups: "l 1 2 3"
// uses up 1 and 2, then reports 1 of 2. S takes at most one pair and C takes no numbers, so the
// numbers left over in "S 0 0 1 1" and "C 1" are reported as lacking a command.
INSTANTIATE_TEST_SUITE_P(
    Messages, PathRejects,
    ::testing::Values(PathErrorCase{"S 0 0 1 1", "路径数据以数字开头，缺少指令字母"},
                      PathErrorCase{"5 5", "路径数据以数字开头，缺少指令字母"},
                      PathErrorCase{"C 1", "路径数据以数字开头，缺少指令字母"},
                      PathErrorCase{"S 1 L 2 2", "路径指令 S 需要 0 或 2 个参数，得到 1"},
                      PathErrorCase{"S 1", "路径指令 S 需要 0 或 2 个参数，得到 1"},
                      PathErrorCase{"B 1 2 3 4 5", "路径指令 B 需要 6 个参数，得到 5 个"},
                      PathErrorCase{"L 1", "路径指令 L 需要 2 个参数，得到 1 个"},
                      PathErrorCase{"l 1 2 3", "路径指令 L 需要 2 个参数，得到 1 个"},
                      PathErrorCase{"m 1 C", "路径指令 M 需要 2 个参数，得到 1 个"},
                      PathErrorCase{"q 1 2 3 L 1 1", "路径指令 Q 需要 4 个参数，得到 3 个"},
                      PathErrorCase{"a 1 2 3 4 5 6", "路径指令 A 需要 7 个参数，得到 6 个"},
                      PathErrorCase{"M1 2", "路径数据含非法数字: 'M1'"},
                      PathErrorCase{"D", "路径数据含非法数字: 'D'"},
                      PathErrorCase{"M 1,2", "路径数据含非法数字: '1,2'"},
                      // a bad token is reported before a missing command
                      PathErrorCase{"x", "路径数据含非法数字: 'x'"}));

}  // namespace
}  // namespace ofd::model_path_data_test
