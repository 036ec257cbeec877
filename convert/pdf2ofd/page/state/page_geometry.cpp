#include "convert/pdf2ofd/page/state/page_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/overloaded.h"

namespace ofd::pdf2ofd {
namespace {

bool box_is_finite(const StBox& b) {
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h);
}

const GraphicProps* props_of(const PageObject& object) {
  if (const auto* p = std::get_if<PathObject>(&object.variant())) return &p->props;
  if (const auto* t = std::get_if<TextObject>(&object.variant())) return &t->props;
  if (const auto* i = std::get_if<ImageObject>(&object.variant())) return &i->props;
  return nullptr;
}

// floor or ceil of v, clamped to 0 .. 2^32 - 1 and truncated.
std::uint32_t clamp_pixel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

CtMatrix concat_matrix(const CtMatrix& m1, const CtMatrix& m2) {
  return CtMatrix{m1.a * m2.a + m1.b * m2.c,        m1.a * m2.b + m1.b * m2.d,
                  m1.c * m2.a + m1.d * m2.c,        m1.c * m2.b + m1.d * m2.d,
                  m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

StPos transform_point(const CtMatrix& m, double x, double y) {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

PathCmd transform_path_command(const PathCmd& command, const CtMatrix& m) {
  auto map = [&m](double& x, double& y) {
    const StPos p = transform_point(m, x, y);
    x = p.first;
    y = p.second;
  };
  PathCmd out = command;
  std::visit(base::Overloaded{
                 [&](path_cmd::MoveTo& c) { map(c.x, c.y); },
                 [&](path_cmd::LineTo& c) { map(c.x, c.y); },
                 [&](path_cmd::QuadTo& c) {
                   map(c.x1, c.y1);
                   map(c.x2, c.y2);
                 },
                 [&](path_cmd::CubicTo& c) {
                   map(c.x1, c.y1);
                   map(c.x2, c.y2);
                   map(c.x3, c.y3);
                 },
                 [](path_cmd::ArcTo&) {},
                 [](path_cmd::Close&) {},
             },
             out);
  return out;
}

void transform_path(std::vector<PathCmd>& path, const CtMatrix& m) {
  for (PathCmd& cmd : path) cmd = transform_path_command(cmd, m);
}

bool path_has_non_finite(const std::vector<PathCmd>& path) {
  bool bad = false;
  for (const PathCmd& cmd : path) {
    for_each_path_point(cmd, false, [&](double x, double y) {
      bad = bad || !std::isfinite(x) || !std::isfinite(y);
    });
    if (bad) return true;
  }
  return false;
}

ImageFrame upright_image_frame(const StBox& box) {
  return ImageFrame{box, CtMatrix{box.w, 0, 0, box.h, 0, 0}};
}

namespace {

bool near_size(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

// Far below anything a page shows, and far above the rounding of the
// written numbers.
constexpr double kTurnNudgeMm = 1e-3;

}  // namespace

void keep_untranslated_turn(ImageFrame& frame) {
  CtMatrix& m = frame.ctm;
  if (!(m.e == 0 && m.f == 0 && (m.b != 0 || m.c != 0))) return;
  frame.boundary.x -= kTurnNudgeMm;
  frame.boundary.w += kTurnNudgeMm;
  m.e = kTurnNudgeMm;
}

std::optional<ImageFrame> image_frame(const CtMatrix& to_page) {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (const auto& [u, v] : std::array<std::pair<double, double>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}) {
    const StPos p = transform_point(to_page, u, v);
    if (std::isnan(p.first) || std::isnan(p.second)) continue;
    x0 = std::min(x0, p.first);
    y0 = std::min(y0, p.second);
    x1 = std::max(x1, p.first);
    y1 = std::max(y1, p.second);
  }
  const double width = x1 - x0, height = y1 - y0;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(width) || !std::isfinite(height) ||
      !(width > 0) || !(height > 0)) {
    return std::nullopt;
  }
  const StBox box{x0, y0, width, height};
  const CtMatrix local{to_page.a, to_page.b, to_page.c, to_page.d, to_page.e - x0, to_page.f - y0};
  if (local.b == 0 && local.c == 0 && local.a > 0 && local.d > 0 && near_size(local.a, width) &&
      near_size(local.d, height)) {
    return upright_image_frame(box);
  }
  ImageFrame frame{box, local};
  keep_untranslated_turn(frame);
  return frame;
}

StBox stroke_boundary(const StBox& box, double line_width) {
  if (box.w != 0 && box.h != 0) return box;
  const double half = line_width / 2;
  if (!(half > 0) || !std::isfinite(half)) return box;
  return StBox{box.x - half, box.y - half, box.w + 2 * half, box.h + 2 * half};
}

void widen_flat_stroke(PathObject& object) {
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
  constexpr double kDefaultLineWidthMm = 0.353;
  const StBox grown = stroke_boundary(*boundary, object.props.line_width.value_or(kDefaultLineWidthMm));
  const double dx = grown.x - boundary->x, dy = grown.y - boundary->y;
  if (dx == 0 && dy == 0) return;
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
  *boundary = grown;
}

std::optional<StBox> path_bbox(const std::vector<PathCmd>& path) {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const PathCmd& cmd : path) {
    for_each_path_point(cmd, true, [&](double x, double y) {
      if (!std::isfinite(x) || !std::isfinite(y)) return;
      if (!any) {
        x0 = x1 = x;
        y0 = y1 = y;
        any = true;
        return;
      }
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    });
  }
  if (!any) return std::nullopt;
  return StBox{x0, y0, x1 - x0, y1 - y0};
}

StBox path_bounds(const std::vector<PathCmd>& path) {
  // A comparison with NaN is false, so a NaN never replaces a held value;
  // the starting values are replaced by any number, infinities included.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PathCmd& cmd : path) {
    for_each_path_point(cmd, true, [&](double x, double y) {
      if (x < x0) x0 = x;
      if (y < y0) y0 = y;
      if (x > x1) x1 = x;
      if (y > y1) y1 = y;
    });
  }
  if (!std::isfinite(x0)) return StBox{0, 0, 0, 0};
  return StBox{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

std::optional<StBox> object_bounds(const PageObject& object) {
  const GraphicProps* props = props_of(object);
  if (props == nullptr || !props->boundary || !box_is_finite(*props->boundary)) return std::nullopt;
  return *props->boundary;
}

std::optional<StBox> objects_bounds(const std::vector<PageObject>& objects) {
  std::optional<StBox> out;
  for (const PageObject& object : objects) {
    const std::optional<StBox> bounds = object_bounds(object);
    if (!bounds) continue;
    const StBox& b = *bounds;
    if (!out) {
      out = b;
      continue;
    }
    const double x1 = std::max(out->x + out->w, b.x + b.w);
    const double y1 = std::max(out->y + out->h, b.y + b.h);
    out->x = std::min(out->x, b.x);
    out->y = std::min(out->y, b.y);
    out->w = x1 - out->x;
    out->h = y1 - out->y;
  }
  return out;
}

std::optional<PixelRect> raster_pixel_rect(const StBox& box, std::uint32_t width,
                                           std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  if (!(box.w > 0) || !(box.h > 0) || !std::isfinite(box.x) || !std::isfinite(box.y))
    return std::nullopt;
  const double k = kOffscreenScale;
  PixelRect r;
  r.x0 = std::min(clamp_pixel(std::floor(box.x * k)), width - 1);
  r.y0 = std::min(clamp_pixel(std::floor(box.y * k)), height - 1);
  const std::uint32_t x1 = clamp_pixel(std::ceil((box.x + box.w) * k));
  const std::uint32_t y1 = clamp_pixel(std::ceil((box.y + box.h) * k));
  r.x1 = x1 <= r.x0 ? r.x0 + 1 : std::min(x1, width);
  r.y1 = y1 <= r.y0 ? r.y0 + 1 : std::min(y1, height);
  return r;
}

MappedLength transformed_length(const CtMatrix& m, double x, double y) {
  const double vx = m.a * x + m.c * y;
  const double vy = m.b * x + m.d * y;
  return {std::isfinite(vx) && std::isfinite(vy), std::sqrt(vx * vx + vy * vy)};
}

}  // namespace ofd::pdf2ofd
