#include "convert/pdf2ofd/page/state/stroke_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/model/affine.h"

namespace ofd::pdf2ofd {
namespace {

// PDF's default miter limit, above OFD's 3.528 and our renderer's 3.86.
constexpr double kLargestDefaultMiterLimit = 10;
// OFD's default line width, 0.353 mm.
constexpr double kDefaultLineWidthMm = 0.353;

struct Vec {
  double x = 0, y = 0;
};

// The unit vector from a to b; none when they are one point.
std::optional<Vec> direction(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length = std::hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  return Vec{dx / length, dy / length};
}

// One drawn segment as its joins see it: its tangents at both ends, or
// none for a segment of no length; an arc's are not worked out.
struct Segment {
  bool arc = false;
  std::optional<Vec> start, end;
  double x = 0, y = 0;  // its end point
};

// The first point of `points` away from (x, y), as the direction to it.
template <std::size_t N>
std::optional<Vec> first_away(double x, double y, const std::array<std::pair<double, double>, N>& points) {
  for (const auto& [px, py] : points)
    if (auto d = direction(x, y, px, py)) return d;
  return std::nullopt;
}

std::optional<Segment> segment_of(const PathCmd& cmd, double x, double y) {
  using namespace path_cmd;
  return std::visit(
      [&](const auto& c) -> std::optional<Segment> {
        using Kind = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Kind, LineTo>) {
          const auto d = direction(x, y, c.x, c.y);
          return Segment{false, d, d, c.x, c.y};
        } else if constexpr (std::is_same_v<Kind, QuadTo>) {
          const auto start = first_away<2>(x, y, {{{c.x1, c.y1}, {c.x2, c.y2}}});
          // The end tangent, taken backwards from the end point.
          const auto back = first_away<2>(c.x2, c.y2, {{{c.x1, c.y1}, {x, y}}});
          return Segment{false, start, back ? std::optional(Vec{-back->x, -back->y}) : std::nullopt, c.x2, c.y2};
        } else if constexpr (std::is_same_v<Kind, CubicTo>) {
          const auto start = first_away<3>(x, y, {{{c.x1, c.y1}, {c.x2, c.y2}, {c.x3, c.y3}}});
          const auto back = first_away<3>(c.x3, c.y3, {{{c.x2, c.y2}, {c.x1, c.y1}, {x, y}}});
          return Segment{false, start, back ? std::optional(Vec{-back->x, -back->y}) : std::nullopt, c.x3, c.y3};
        } else if constexpr (std::is_same_v<Kind, ArcTo>) {
          return Segment{true, std::nullopt, std::nullopt, c.x, c.y};
        } else {
          return std::nullopt;  // MoveTo and Close are no segments
        }
      },
      cmd);
}

// Adds to `b` the tips of the mitres the corners of `path` draw.
class MiterTips {
 public:
  MiterTips(double half, double limit, BoxBounds& b) : half_(half), limit_(limit), b_(b) {}

  void walk(const std::vector<PathCmd>& path) {
    for (const PathCmd& cmd : path) {
      if (const auto* move = std::get_if<path_cmd::MoveTo>(&cmd)) {
        start_subpath(move->x, move->y);
      } else if (std::holds_alternative<path_cmd::Close>(cmd)) {
        close();
      } else if (auto s = segment_of(cmd, x_, y_)) {
        add(*s);
      }
    }
  }

 private:
  void start_subpath(double x, double y) {
    x_ = start_x_ = x;
    y_ = start_y_ = y;
    first_.reset();
    previous_.reset();
  }

  void add(const Segment& s) {
    if (s.arc || s.start) {
      if (previous_) corner(*previous_, s, x_, y_);
      if (!first_) first_ = s;
      previous_ = s;
    }
    x_ = s.x;
    y_ = s.y;
  }

  void close() {
    if (first_) {
      const auto d = direction(x_, y_, start_x_, start_y_);
      if (d) add(Segment{false, d, d, start_x_, start_y_});
      if (previous_) corner(*previous_, *first_, start_x_, start_y_);
    }
    start_subpath(start_x_, start_y_);
  }

  // The join at (x, y) from segment `in` into segment `out`.
  void corner(const Segment& in, const Segment& out, double x, double y) {
    if (in.arc || out.arc) {
      const double reach = half_ * limit_;
      b_.add(x - reach, y - reach);
      b_.add(x + reach, y + reach);
      return;
    }
    const Vec d1 = *in.end, d2 = *out.start;
    // sin² of half the angle between the two segments.
    const double s2 = (1 + d1.x * d2.x + d1.y * d2.y) / 2;
    if (!(s2 > 0)) return;  // a reversal: bevelled
    const double ratio = 1 / std::sqrt(s2);
    if (ratio > limit_) return;  // past the limit: bevelled
    const auto u = direction(d2.x, d2.y, d1.x, d1.y);  // along d1 - d2
    if (!u) return;  // straight on: no corner
    b_.add(x + u->x * half_ * ratio, y + u->y * half_ * ratio);
  }

  double half_, limit_;
  BoxBounds& b_;
  double x_ = 0, y_ = 0, start_x_ = 0, start_y_ = 0;
  std::optional<Segment> first_, previous_;
};

// A growth in whole steps of the page's number grid (0.001 mm), up.
double whole_steps(double growth) {
  constexpr double kSteps = 1000;
  return std::max(0.0, std::ceil(growth * kSteps - 1e-6) / kSteps);
}

}  // namespace

StBox stroke_boundary(const std::vector<PathCmd>& path, const StBox& box, const StrokeShape& shape) {
  const double half = shape.line_width / 2;
  if (!(half > 0) || !std::isfinite(half)) return box;
  const double side = shape.cap == CapStyle::Square ? half * std::sqrt(2.0) : half;
  BoxBounds b;
  b.add(box.x - side, box.y - side);
  b.add(box.x + box.w + side, box.y + box.h + side);
  if (shape.join == JoinStyle::Miter) {
    double limit = shape.miter_limit.value_or(kLargestDefaultMiterLimit);
    if (!std::isfinite(limit)) limit = kLargestDefaultMiterLimit;
    MiterTips(half, std::max(limit, 1.0), b).walk(path);
  }
  // Each side grows by whole grid steps: the origin keeps its place on the
  // grid the page's numbers are cut to, so every point, written relative
  // to it, is cut to where it was cut before (and draws there).
  const double left = whole_steps(box.x - b.x0), top = whole_steps(box.y - b.y0);
  const double right = whole_steps(b.x1 - (box.x + box.w)), bottom = whole_steps(b.y1 - (box.y + box.h));
  return StBox{box.x - left, box.y - top, box.w + left + right, box.h + top + bottom};
}

StrokeShape stroke_shape_of(const GraphicProps& props) {
  StrokeShape s;
  s.line_width = props.line_width.value_or(kDefaultLineWidthMm);
  s.cap = props.cap.value_or(CapStyle::Butt);
  s.join = props.join.value_or(JoinStyle::Miter);
  s.miter_limit = props.miter_limit;
  return s;
}

void widen_stroke(PathObject& object) {
  std::optional<StBox>& boundary = object.props.boundary;
  const auto plain = [](const std::optional<ColorFill>& c) {
    return !c || std::holds_alternative<ColorValue>(*c);
  };
  // A CTM or a shading would need moving too; the paths made here carry
  // neither.
  if (!object.stroke.value_or(true) || !boundary || object.props.ctm ||
      !plain(object.props.fill_color) || !plain(object.props.stroke_color)) {
    return;
  }
  // The path's own box, relative to the Boundary, and the Boundary itself.
  BoxBounds path_box;
  for (const PathCmd& cmd : object.cmds)
    for_each_path_point(cmd, true, [&](double x, double y) {
      if (std::isfinite(x) && std::isfinite(y)) path_box.add(x, y);
    });
  if (path_box.empty()) return;
  const StBox reach = stroke_boundary(object.cmds, path_box.box(), stroke_shape_of(object.props));
  const StBox grown = box_union(StBox{0, 0, boundary->w, boundary->h}, reach);
  const double dx = grown.x, dy = grown.y;
  if (grown.x == 0 && grown.y == 0 && grown.w == boundary->w && grown.h == boundary->h) return;
  shift_path(object.cmds, dx, dy);
  for (Clip& clip : object.props.clips) {
    // A clip's own transform or boundary comes before the object's origin.
    if (clip.ctm) {
      clip.ctm->e -= dx;
      clip.ctm->f -= dy;
    } else if (clip.boundary) {
      clip.boundary->x -= dx;
      clip.boundary->y -= dy;
    } else {
      shift_path(clip.cmds, dx, dy);
    }
  }
  *boundary = StBox{boundary->x + dx, boundary->y + dy, grown.w, grown.h};
}

}  // namespace ofd::pdf2ofd
