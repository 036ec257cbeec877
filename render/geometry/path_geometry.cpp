// Path commands to segments, with the arc conversion of SVG 1.1 (F.6.5,
// F.6.6): endpoint form to centre form, then one cubic per quarter turn at
// most with the usual (4/3)tan(delta/4) handle length.
#include "render/geometry/path_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/overloaded.h"

namespace ofd::render {

namespace {

// Turns path commands into drawable segments, and transforms or measures the result. Commands are
// handled in order because the pen carries the current point and the subpath's start from one to
// the next; an arc needs that point, as its command names only the end. Arcs leave here as lines
// or cubics, so the later steps can treat a segment as a plain set of points. The bounds therefore
// include control points and may be larger than the drawn curve.
struct PenState {
  double x = 0, y = 0;              // current point
  double start_x = 0, start_y = 0;  // last move
};

// Reads the pen but does not move it; the caller does that after the segments are added.
void append_arc(std::vector<PathSeg>& out, PenState& pen, const path_cmd::ArcTo& arc) {
  const double x0 = pen.x, y0 = pen.y;
  const double x = arc.x, y = arc.y;
  // The formulas below divide by the radii and need two distinct end points, so a near-zero radius
  // or chord becomes a straight line.
  if (std::fabs(arc.rx) < kArcDegenerate || std::fabs(arc.ry) < kArcDegenerate ||
      (std::fabs(x - x0) < kArcDegenerate && std::fabs(y - y0) < kArcDegenerate)) {
    out.push_back(seg::LineTo{x, y});
    return;
  }
  double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
  const double phi = arc.angle * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  // Half the chord, then rotated by -phi into the ellipse's own axes.
  const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  const double x1p = cos_phi * dx + sin_phi * dy;
  const double y1p = -sin_phi * dx + cos_phi * dy;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Above 1 the radii are too short to span the chord and grow together until they just do. From
  // (0, 0) to (4, 0) with radii 1, lambda is 4, so both radii become 2 and the centre is (2, 0).
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  double coef = 0;
  if (den >= kArcCentreEpsilon) {
    // After the scaling above the numerator is zero in theory; rounding may take it just below,
    // and the square root would then give NaN.
    coef = std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / den);
  }
  const bool large = arc.large_arc != 0, sweep = arc.sweep != 0;
  // Two ellipses of this size pass through both points; the sign chooses between their centres.
  if (large == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cos_phi * cxp - sin_phi * cyp + (x0 + x) / 2;
  const double cy = sin_phi * cxp + cos_phi * cyp + (y0 + y) / 2;

  auto angle_between = [](double ux, double uy, double vx, double vy) {
    const double len = std::hypot(ux, uy) * std::hypot(vx, vy);
    double c = len > 0 ? (ux * vx + uy * vy) / len : 1.0;
    // Rounding can push the cosine slightly outside -1..1, where acos has no result.
    c = std::clamp(c, -1.0, 1.0);
    const double a = std::acos(c);
    return (ux * vy - uy * vx) < 0 ? -a : a;
  };
  const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const double theta1 = angle_between(1, 0, ux, uy);
  double delta = angle_between(ux, uy, vx, vy);
  // The signed angle lies within half a turn, so a full turn is added or taken away when its
  // direction disagrees with the sweep flag.
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;

  // A sweep of 200 degrees makes 3 pieces of about 66.7 degrees; the minimum of 1 covers an angle
  // of zero.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2))));
  const double step = delta / n;
  // Has the sign of step, so the handles also point the right way on arcs running backwards.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t) {
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    return Point{cx + cos_phi * ex - sin_phi * ey, cy + sin_phi * ex + cos_phi * ey};
  };
  auto tangent = [&](double t) {
    const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
    return Point{cos_phi * ex - sin_phi * ey, sin_phi * ex + cos_phi * ey};
  };
  double t = theta1;
  for (int i = 0; i < n; ++i) {
    const Point p0 = point(t), d0 = tangent(t);
    const Point p1 = point(t + step), d1 = tangent(t + step);
    // The start p0 is not stored, since a segment begins where the previous one ended.
    out.push_back(seg::CubicTo{p0.first + k * d0.first, p0.second + k * d0.second,
                               p1.first - k * d1.first, p1.second - k * d1.second, p1.first,
                               p1.second});
    t += step;
  }
}

}  // namespace

PathGeometry build_path_geometry(std::span<const PathCmd> cmds) {
  PathGeometry g;
  // Only a first estimate, as one arc can add several segments.
  g.segs.reserve(cmds.size());
  PenState pen;
  for (const PathCmd& cmd : cmds) {
    std::visit(base::Overloaded{
                   [&](const path_cmd::MoveTo& c) {
                     g.segs.push_back(seg::MoveTo{c.x, c.y});
                     pen = {c.x, c.y, c.x, c.y};
                   },
                   [&](const path_cmd::LineTo& c) {
                     g.segs.push_back(seg::LineTo{c.x, c.y});
                     pen.x = c.x;
                     pen.y = c.y;
                   },
                   [&](const path_cmd::QuadTo& c) {
                     g.segs.push_back(seg::QuadTo{c.x1, c.y1, c.x2, c.y2});
                     pen.x = c.x2;
                     pen.y = c.y2;
                   },
                   [&](const path_cmd::CubicTo& c) {
                     g.segs.push_back(seg::CubicTo{c.x1, c.y1, c.x2, c.y2, c.x3, c.y3});
                     pen.x = c.x3;
                     pen.y = c.y3;
                   },
                   [&](const path_cmd::ArcTo& c) {
                     append_arc(g.segs, pen, c);
                     // The command's own end point is used, not the last cubic's computed one, so
                     // arc rounding does not reach the next command.
                     pen.x = c.x;
                     pen.y = c.y;
                   },
                   [&](const path_cmd::Close&) {
                     g.segs.push_back(seg::Close{});
                     // Closing returns the pen to the last move: after a move to (10, 10), a line
                     // to (50, 10) and a close, a following arc starts at (10, 10).
                     pen.x = pen.start_x;
                     pen.y = pen.start_y;
                   },
               },
               cmd);
  }
  return g;
}

namespace {

// Calls fn(x&, y&) for every point of a segment.
template <typename Seg, typename Fn>
void for_points(Seg& s, Fn&& fn) {
  // Segments are told apart by their member names. The negated conditions keep the overloads from
  // competing, and a type with none of these members, such as Close, falls to the empty last one.
  std::visit(base::Overloaded{
                 [&](auto& m) requires requires { m.x1; m.x2; } {
                   fn(m.x1, m.y1);
                   fn(m.x2, m.y2);
                   fn(m.x, m.y);
                 },
                 [&](auto& m) requires requires { m.x1; } && (!requires { m.x2; }) {
                   fn(m.x1, m.y1);
                   fn(m.x, m.y);
                 },
                 [&](auto& m) requires requires { m.x; } && (!requires { m.x1; }) { fn(m.x, m.y); },
                 [&](auto&) {},
             },
             s);
}

}  // namespace

void transform_geometry(PathGeometry& geometry, const CtMatrix& m) {
  for (PathSeg& s : geometry.segs) {
    for_points(s, [&](double& x, double& y) {
      // Both results are computed before either is stored, because ny still needs the old x.
      const double nx = m.a * x + m.c * y + m.e;
      const double ny = m.b * x + m.d * y + m.f;
      x = nx;
      y = ny;
    });
  }
}

std::optional<std::array<double, 4>> geometry_bounds(const PathGeometry& geometry,
                                                     const std::optional<CtMatrix>& m) {
  // Stays empty when no segment has a point, which callers can tell from a box of zero size.
  std::optional<std::array<double, 4>> box;
  for (const PathSeg& s : geometry.segs) {
    for_points(s, [&](const double& px, const double& py) {
      double x = px, y = py;
      // Mapping the points themselves gives a tighter box under rotation than mapping the corners
      // of an untransformed one; the geometry is not changed.
      if (m) {
        x = m->a * px + m->c * py + m->e;
        y = m->b * px + m->d * py + m->f;
      }
      if (!box) {
        box = std::array<double, 4>{x, y, x, y};
      } else {
        (*box)[0] = std::min((*box)[0], x);
        (*box)[1] = std::min((*box)[1], y);
        (*box)[2] = std::max((*box)[2], x);
        (*box)[3] = std::max((*box)[3], y);
      }
    });
  }
  return box;
}

}  // namespace ofd::render
