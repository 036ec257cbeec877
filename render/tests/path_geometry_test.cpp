// Path commands to drawing segments: arcs, transforms and bounds.
#include "render/geometry/path_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ofd::render::path_geometry_test {
namespace {

using namespace path_cmd;

// Close and QuadTo fall through to NaN, which fails each EXPECT_NEAR, so a geometry that ends in
// one of them cannot pass by accident.
Point end_of(const PathSeg& s) {
  if (const auto* c = std::get_if<seg::CubicTo>(&s)) return {c->x, c->y};
  if (const auto* l = std::get_if<seg::LineTo>(&s)) return {l->x, l->y};
  if (const auto* m = std::get_if<seg::MoveTo>(&s)) return {m->x, m->y};
  return {NAN, NAN};
}

// One command list with the count of each segment kind and the point where the last segment must
// end.
struct ArcCase {
  const char* what;
  std::vector<PathCmd> cmds;
  std::size_t cubics;  // CubicTo segments expected
  std::size_t lines;   // LineTo segments expected
  Point end;
};

TEST(PathGeometry, ArcsBecomeCubicsPerQuarterTurn) {
  // A 100 degree arc of the unit circle around the origin from (1, 0).
  const double a100 = 100 * M_PI / 180, a60 = 60 * M_PI / 180, a01 = 0.1 * M_PI / 180;
  // An arc gets one cubic per started quarter turn: 100 degrees needs two, 60 needs one. Radii of
  // 1 over a chord of 10 grow to 5, which makes a half turn and two cubics. After the close the
  // pen is back at (2, 0), a quarter turn from (3, 1). From (5, 5) the chord would exceed the
  // diameter and give two cubics.
  const ArcCase cases[] = {
      {"rx 0 is a line", {MoveTo{1, 1}, ArcTo{0, 5, 0, 0, 1, 4, 5}}, 0, 1, {4, 5}},
      {"end at start is a zero-length line", {MoveTo{1, 1}, ArcTo{5, 5, 0, 1, 1, 1, 1}}, 0, 1, {1, 1}},
      {"first command starts at the origin", {ArcTo{1, 1, 0, 0, 1, 1, 1}}, 1, 0, {1, 1}},
      {"100 degrees: two cubics", {MoveTo{1, 0}, ArcTo{1, 1, 0, 0, 1, std::cos(a100), std::sin(a100)}}, 2, 0,
       {std::cos(a100), std::sin(a100)}},
      {"60 degrees: one cubic", {MoveTo{1, 0}, ArcTo{1, 1, 0, 0, 1, std::cos(a60), std::sin(a60)}}, 1, 0,
       {std::cos(a60), std::sin(a60)}},
      {"0.1 degree: one cubic", {MoveTo{1, 0}, ArcTo{1, 1, 0, 0, 1, std::cos(a01), std::sin(a01)}}, 1, 0,
       {std::cos(a01), std::sin(a01)}},
      {"radii too small for the chord are enlarged", {MoveTo{0, 0}, ArcTo{1, 1, 0, 0, 1, 10, 0}}, 2, 0, {10, 0}},
      {"after a close the arc starts at the last move",
       {MoveTo{2, 0}, LineTo{5, 5}, Close{}, ArcTo{1, 1, 0, 0, 1, 3, 1}}, 1, 1, {3, 1}},
  };
  for (const auto& c : cases) {
    PathGeometry g = build_path_geometry(c.cmds);
    EXPECT_FALSE(g.even_odd) << c.what;
    std::size_t cubics = 0, lines = 0;
    for (const auto& s : g.segs) {
      // A bool adds 0 or 1, so each sum counts the segments of its kind.
      cubics += std::holds_alternative<seg::CubicTo>(s);
      lines += std::holds_alternative<seg::LineTo>(s);
    }
    EXPECT_EQ(cubics, c.cubics) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
    Point e = end_of(g.segs.back());
    EXPECT_NEAR(e.first, c.end.first, 1e-9) << c.what;
    EXPECT_NEAR(e.second, c.end.second, 1e-9) << c.what;
  }
}

TEST(PathGeometry, ArcSegmentsChainAndStayOnTheEllipse) {
  // A half ellipse rx 4, ry 2 from (-4, 0) to (4, 0), rotated by nothing.
  PathGeometry g = build_path_geometry(std::vector<PathCmd>{MoveTo{-4, 0}, ArcTo{4, 2, 0, 0, 1, 4, 0}});
  // An assertion, not an expectation, because segments 1 and 2 are indexed below.
  ASSERT_EQ(g.segs.size(), 3u);  // move + two quarter turns
  for (std::size_t i = 1; i < g.segs.size(); ++i) {
    // std::get throws if the segment is not a cubic, so this also checks the kind.
    const auto& c = std::get<seg::CubicTo>(g.segs[i]);
    Point e{c.x, c.y};
    // The end points lie on the ellipse.
    EXPECT_NEAR(e.first * e.first / 16 + e.second * e.second / 4, 1.0, 1e-9);

  }
  // The tangents at the ends of the major axis are vertical.
  EXPECT_NEAR(std::get<seg::CubicTo>(g.segs[1]).x1, -4, 1e-9);
  // The second handle shares x = 4 with the end point (4, 0), so the curve arrives vertically.
  EXPECT_NEAR(std::get<seg::CubicTo>(g.segs[2]).x2, 4, 1e-9);
  // Sweep on from (-4, 0) to (4, 0) in y-down page space goes through y = -2.
  const auto& mid = std::get<seg::CubicTo>(g.segs[1]);
  // The first quarter ends on the minor axis, at x = 0 and ry = 2 away from the centre.
  EXPECT_NEAR(mid.x, 0, 1e-9);
  EXPECT_NEAR(std::fabs(mid.y), 2, 1e-9);
}

TEST(PathGeometry, TransformAndBoundsCoverControlPoints) {
  PathGeometry g{{seg::MoveTo{0, 0}, seg::QuadTo{5, -3, 10, 0}, seg::CubicTo{1, 8, 2, 9, 3, 4}, seg::Close{}},
                 false};
  auto b = geometry_bounds(g, std::nullopt);
  ASSERT_TRUE(b);
  // The -3 and the 9 come from control points. The curves stay inside that box but do not reach
  // it: the quadratic's lowest y is -1.5.
  EXPECT_EQ(*b, (std::array<double, 4>{0, -3, 10, 9}));
  // The matrix maps x to 2x + 1 and y to y + 1, so 0..10 becomes 1..21 and -3..9 becomes -2..10.
  auto moved = geometry_bounds(g, CtMatrix{2, 0, 0, 1, 1, 1});
  EXPECT_EQ(*moved, (std::array<double, 4>{1, -2, 21, 10}));
  // This changes g in place, so the bounds under the matrix had to be taken first, or the matrix
  // would count twice.
  transform_geometry(g, CtMatrix{2, 0, 0, 1, 1, 1});
  EXPECT_EQ(*geometry_bounds(g, std::nullopt), *moved);
  EXPECT_TRUE(std::holds_alternative<seg::Close>(g.segs.back()));

  // Without a point there is no box, and the result is empty instead of a box of zeros.
  EXPECT_FALSE(geometry_bounds(PathGeometry{{seg::Close{}}, false}, std::nullopt));
  EXPECT_FALSE(geometry_bounds(PathGeometry{}, std::nullopt));
}

}  // namespace
}  // namespace ofd::render::path_geometry_test
