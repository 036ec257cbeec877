/*
 * Maps paths and boxes through matrices, then measures, frames or snaps the results to pixels,
 * keeping no state between calls. Object bounds come from the stored boundary, not from measuring
 * the path's points. Image placement goes from a matrix to the box of its corners, then to either
 * an upright frame or a matrix relative to that box, which may still be nudged. Functions that
 * screen for NaN and infinity answer with an absent result, a zero box, a clamped pixel or a flag.
 */
#include "convert/pdf2ofd/page/state/page_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ofd::pdf2ofd {
namespace {

bool box_is_finite(const StBox& b) {
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h);
}

// The pointer reaches into the object, so it is valid only while the object lives and keeps its
// kind.
const GraphicProps* props_of(const PageObject& object) {
  if (const auto* p = std::get_if<PathObject>(&object.variant())) return &p->props;
  if (const auto* t = std::get_if<TextObject>(&object.variant())) return &t->props;
  if (const auto* i = std::get_if<ImageObject>(&object.variant())) return &i->props;
  return nullptr;
}

// floor or ceil of v, clamped to 0 .. 2^32 - 1 and truncated.
std::uint32_t clamp_pixel(double v) {
  // Written as a negated test so that NaN gives 0 too; casting NaN or an out-of-range double to an
  // integer is undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

PathCmd transform_path_command(const PathCmd& command, const CtMatrix& m) {
  PathCmd out = command;
  // False leaves out an ArcTo's end point; the box functions below pass true to take it in.
  for_each_path_point(out, false, [&m](double& x, double& y) {
    const StPos p = transform_point(m, x, y);
    x = p.first;
    y = p.second;
  });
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

// The tolerance is relative above 1 and absolute below it: 2e-7 for 200, 1e-9 for 0.5.
bool near_size(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

// Far below anything a page shows, and far above the rounding of the
// written numbers.
constexpr double kTurnNudgeMm = 1e-3;

}  // namespace

void keep_untranslated_turn(ImageFrame& frame) {
  CtMatrix& m = frame.ctm;
  // The nudge makes e non-zero, so a second call changes nothing. A boundary with x 10 and w 5
  // becomes 9.999 and 5.001, and x plus e is still 10.
  if (!(m.e == 0 && m.f == 0 && (m.b != 0 || m.c != 0))) return;
  frame.boundary.x -= kTurnNudgeMm;
  frame.boundary.w += kTurnNudgeMm;
  m.e = kTurnNudgeMm;
}

std::optional<ImageFrame> image_frame(const CtMatrix& to_page) {
  BoxBounds corners;
  for (const auto& [u, v] : std::array<std::pair<double, double>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}) {
    const StPos p = transform_point(to_page, u, v);
    // If every corner is skipped, x0 keeps its non-finite starting value and the test below
    // returns none.
    if (std::isnan(p.first) || std::isnan(p.second)) continue;
    corners.add(p);
  }
  const double x0 = corners.x0, y0 = corners.y0;
  const double width = corners.x1 - x0, height = corners.y1 - y0;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(width) || !std::isfinite(height) ||
      !(width > 0) || !(height > 0)) {
    return std::nullopt;
  }
  const StBox box{x0, y0, width, height};
  // A quarter turn [0 20 -10 0 50 30] has the box (40, 30, 10, 20) and a local translation of (10,
  // 0). The mirrored turn [0 20 10 0 40 30] has the same box but a translation of (0, 0), so it
  // gets the nudge.
  const CtMatrix local{to_page.a, to_page.b, to_page.c, to_page.d, to_page.e - x0, to_page.f - y0};
  // The width comes from subtracting corners, so rounding can part it slightly from a; hence the
  // tolerance.
  if (local.b == 0 && local.c == 0 && local.a > 0 && local.d > 0 && near_size(local.a, width) &&
      near_size(local.d, height)) {
    return upright_image_frame(box);
  }
  ImageFrame frame{box, local};
  keep_untranslated_turn(frame);
  return frame;
}

std::optional<StBox> path_bbox(const std::vector<PathCmd>& path) {
  BoxBounds b;
  for (const PathCmd& cmd : path) {
    for_each_path_point(cmd, true, [&](double x, double y) {
      if (std::isfinite(x) && std::isfinite(y)) b.add(x, y);
    });
  }
  if (b.empty()) return std::nullopt;
  return b.box();
}

StBox path_bounds(const std::vector<PathCmd>& path) {
  // A NaN never replaces a held value; the starting values are replaced by
  // any number, infinities included.
  BoxBounds b;
  for (const PathCmd& cmd : path) {
    for_each_path_point(cmd, true, [&](double x, double y) { b.add(x, y); });
  }
  if (!std::isfinite(b.x0)) return StBox{0, 0, 0, 0};
  return StBox{b.x0, b.y0, std::max(0.0, b.x1 - b.x0), std::max(0.0, b.y1 - b.y0)};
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
    // The first box starts the union, since starting from a zero box would pull in the page
    // origin.
    out = out ? box_union(*out, *bounds) : *bounds;
  }
  return out;
}

std::optional<PixelRect> raster_pixel_rect(const StBox& box, std::uint32_t width,
                                           std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  // An infinite width or height passes and is cut at the raster's far edge.
  if (!(box.w > 0) || !(box.h > 0) || !std::isfinite(box.x) || !std::isfinite(box.y))
    return std::nullopt;
  const double k = kOffscreenScale;
  PixelRect r;
  // Stopping at width - 1 leaves room for one pixel to the right, so x0 + 1 never exceeds width.
  r.x0 = std::min(clamp_pixel(std::floor(box.x * k)), width - 1);
  r.y0 = std::min(clamp_pixel(std::floor(box.y * k)), height - 1);
  const std::uint32_t x1 = clamp_pixel(std::ceil((box.x + box.w) * k));
  const std::uint32_t y1 = clamp_pixel(std::ceil((box.y + box.h) * k));
  // On a raster 100 wide, x 1 and w 2 give pixels 3 to 12; x 50 gives 99 to 100, and x -5 gives 0
  // to 1.
  r.x1 = x1 <= r.x0 ? r.x0 + 1 : std::min(x1, width);
  r.y1 = y1 <= r.y0 ? r.y0 + 1 : std::min(y1, height);
  return r;
}

// With [0 2 -2 0 e f], the vector (3, 4) becomes (-8, 6), of length 10, whatever e and f are.
MappedLength transformed_length(const CtMatrix& m, double x, double y) {
  const double vx = m.a * x + m.c * y;
  const double vy = m.b * x + m.d * y;
  return {std::isfinite(vx) && std::isfinite(vy), std::sqrt(vx * vx + vy * vy)};
}

}  // namespace ofd::pdf2ofd
