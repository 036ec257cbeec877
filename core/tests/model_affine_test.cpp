// Matrix products, points through matrices, box unions and the point box:
// the order of a product, and how NaN and infinities enter a box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/affine.h"

namespace ofd::model_affine_test {
namespace {

// Bounds cases feed these in as coordinates; a NaN left in a computed box would fail the
// comparison, since NaN equals nothing, itself included.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ConcatMatrix, AppliesTheFirstMatrixFirst) {
  const CtMatrix scale{2, 0, 0, 3, 0, 0};
  const CtMatrix move{1, 0, 0, 1, 10, 20};
  // Scale then move: (1, 1) -> (2, 3) -> (12, 23).
  EXPECT_EQ(concat_matrix(scale, move), (CtMatrix{2, 0, 0, 3, 10, 20}));
  // Move then scale: (1, 1) -> (11, 21) -> (22, 63).
  EXPECT_EQ(concat_matrix(move, scale), (CtMatrix{2, 0, 0, 3, 20, 60}));
  // A quarter turn with a shift has off-diagonal terms, so swapped factors or swapped b and c
  // would show. (3, 4) goes to (0*3 - 1*4 + 5, 1*3 + 0*4 + 7) = (1, 10), and move takes that to
  // (11, 30).
  const CtMatrix turn{0, 1, -1, 0, 5, 7};
  const CtMatrix both = concat_matrix(turn, move);
  const StPos direct = transform_point(both, 3, 4);
  const StPos step = transform_point(turn, 3, 4);
  EXPECT_EQ(direct, transform_point(move, step.first, step.second));
  EXPECT_EQ(step, (StPos{5 - 4, 7 + 3}));
}

// A box is x, y, width, height, so the far edge is a sum. In the second case x runs from -1 to
// max(-1 + 10, 0 + 1) = 9 and y from 0 to 6, giving width 10 and height 6.
TEST(BoxUnion, MeasuresFromTheFarEdges) {
  EXPECT_EQ(box_union(StBox{0, 0, 1, 1}, StBox{2, 3, 1, 1}), (StBox{0, 0, 3, 4}));
  EXPECT_EQ(box_union(StBox{-1, 5, 10, 1}, StBox{0, 0, 1, 1}), (StBox{-1, 0, 10, 6}));
  EXPECT_EQ(box_union(StBox{1, 1, 2, 2}, StBox{1, 1, 2, 2}), (StBox{1, 1, 2, 2}));
}

struct BoundsCase {
  const char* what;
  std::vector<StPos> points;
  bool empty;
  StBox box;  // when not empty
};

class BoxBoundsOver : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoxBoundsOver, HoldsEveryNumber) {
  BoxBounds b;
  for (const StPos& p : GetParam().points) b.add(p);
  EXPECT_EQ(b.empty(), GetParam().empty);
  // The box is compared only when a range exists on both axes; the "only NaN x" case has y from 1
  // to 2 and still counts as empty.
  if (!GetParam().empty) {
    EXPECT_EQ(b.box(), GetParam().box);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, BoxBoundsOver,
    ::testing::Values(BoundsCase{"none", {}, true, {}},
                      BoundsCase{"one point has size 0", {{2, 3}}, false, {2, 3, 0, 0}},
                      BoundsCase{"any order", {{4, -1}, {-2, 5}, {1, 1}}, false, {-2, -1, 6, 6}},
                      BoundsCase{"a NaN x still counts its y", {{kNaN, 1}, {2, 3}}, false, {2, 1, 0, 2}},
                      BoundsCase{"NaN first does not poison", {{kNaN, kNaN}, {1, 2}}, false, {1, 2, 0, 0}},
                      BoundsCase{"only NaN x is empty", {{kNaN, 1}, {kNaN, 2}}, true, {}},
                      BoundsCase{"an infinity counts", {{0, 0}, {kInf, 1}}, false, {0, 0, kInf, 1}}),
    [](const auto& param_info) {
      // Test names may hold only letters, digits and underscores, and must differ within the
      // suite, so two descriptions must not become equal once their other characters turn into
      // underscores.
      std::string name;
      for (const char* c = param_info.param.what; *c; ++c) {
        const bool word = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        name += word ? *c : '_';
      }
      return name;
    });

}  // namespace
}  // namespace ofd::model_affine_test
