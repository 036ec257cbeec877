// Path objects: geometry, placement, the fill and stroke decisions, and the
// optional debug line of OFD_DEBUG_PATH.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render/geometry/path_geometry.h"
#include "render/walk/draw_object.h"
#include "render/walk/object_style.h"

namespace ofd::render {

namespace {

// 300 dpi pixels to millimetres.
constexpr double kPixelUnit = 25.4 / 300;
// Extent below which a placed path counts as a line.
constexpr double kDegenerateExtent = 1e-6;

// Corners come in the order left, top, right, bottom; a path without bounds prints None.
std::string bounds_text(const std::optional<std::array<double, 4>>& b) {
  if (!b) return "None";
  return fmt::format("Some(({}, {}, {}, {}))", debug_double((*b)[0]), debug_double((*b)[1]),
                     debug_double((*b)[2]), debug_double((*b)[3]));
}

std::string flag_text(std::optional<bool> v) {
  if (!v) return "None";
  return *v ? "Some(true)" : "Some(false)";
}

// Called before placement, so the bounds printed are in the path's own coordinates, with neither
// CTM nor Boundary applied. An object lacking an ID or a Boundary prints nothing.
void debug_line(const PathObject& object, const PathGeometry& raw) {
  const GraphicProps& p = object.props;
  if (!p.id || !p.boundary) return;
  const char* env = std::getenv("OFD_DEBUG_PATH");
  if (!env) return;
  const std::string ctm = p.ctm ? "Some(" + record_debug_text(*p.ctm) + ")" : "None";
  const std::string line =
      fmt::format("[DBG] Path id={} boundary=({:.2f},{:.2f},{:.2f},{:.2f}) raw_bounds={} ctm={} fill={} "
                  "stroke={} fillcolor={}\n",
                  *p.id, p.boundary->x, p.boundary->y, p.boundary->w, p.boundary->h,
                  bounds_text(geometry_bounds(raw, std::nullopt)), ctm, flag_text(object.fill),
                  flag_text(object.stroke), p.fill_color.has_value());
  std::fputs(line.c_str(), stderr);
}

// Moves the points of a gradient by the Boundary origin.
void move_gradient(Paint& paint, double dx, double dy) {
  auto move = [&](Point& p) {
    p.first += dx;
    p.second += dy;
  };
  // Only gradients carry points of their own here; other paints pass through unchanged. The
  // object's CTM is not applied to these points.
  if (auto* l = std::get_if<paint::Linear>(&paint)) {
    move(l->start);
    move(l->end);
  } else if (auto* r = std::get_if<paint::Radial>(&paint)) {
    move(r->start);
    move(r->end);
  }
}

// A PatternRef becomes a tile; none when no tile comes back.
std::optional<Paint> resolved(RenderContext& ctx, const Paint& paint) {
  if (const auto* ref = std::get_if<paint::PatternRef>(&paint)) {
    if (!ref->pattern) return std::nullopt;
    return render_pattern_tile(ctx, *ref->pattern, ctx.tile_scale);
  }
  return paint;
}

}  // namespace

// Example: a 210 by 297 box, an identity CTM and a path spanning 1000 to 1200 on both axes. 1200
// exceeds 420, the placed path misses the box, and scaled by 25.4/300 it spans about 84.7 to
// 101.6, which fits, so the answer is true.
bool is_pixel_unit_path(const StBox& boundary, const std::vector<PathCmd>& cmds, const CtMatrix& ctm) {
  if (ctm.b != 0 || ctm.c != 0) return false;
  const double w = boundary.w, h = boundary.h;
  const PathGeometry g = build_path_geometry(cmds);
  const auto raw = geometry_bounds(g, std::nullopt);
  if (!raw) return false;
  const auto& r = *raw;
  // Coordinates within twice the box on both axes are taken as millimetres; one axis beyond that
  // is enough to go on.
  if (std::max(std::fabs(r[0]), std::fabs(r[2])) <= 2 * w &&
      std::max(std::fabs(r[1]), std::fabs(r[3])) <= 2 * h)
    return false;
  // A path that touches the box under its own CTM is already well placed. The box is tested from
  // 0,0 because path coordinates are relative to the Boundary origin.
  if (const auto placed = geometry_bounds(g, ctm)) {
    const auto& p = *placed;
    if (p[0] <= w && p[1] <= h && p[2] >= 0 && p[3] >= 0) return false;
  }
  const auto scaled = geometry_bounds(g, CtMatrix{kPixelUnit, 0, 0, kPixelUnit, 0, 0});
  if (!scaled) return false;
  // The slack is a tenth of the longer side, at least 0.5: 10 for a 100 by 40 box, 0.5 for a 3 by
  // 2 one.
  const double t = std::max(0.5, 0.1 * std::max(w, h));
  const auto& s = *scaled;
  return s[0] >= -t && s[1] >= -t && s[2] <= w + t && s[3] <= h + t;
}

void draw_path_object(RenderContext& ctx, RenderTarget& target, const PathObject& object,
                      std::optional<std::uint64_t> inherited) {
  const GraphicProps& props = object.props;
  if (props.visible == false) return;
  const ObjectStyle style = resolve_object_style(ctx, props, inherited);
  PathGeometry geometry = build_path_geometry(object.cmds);
  geometry.even_odd = object.rule == PathRule::EvenOdd;
  debug_line(object, geometry);

  if (props.boundary && props.ctm && is_pixel_unit_path(*props.boundary, object.cmds, *props.ctm)) {
    // The pixel scale replaces the CTM rather than combining with it.
    transform_geometry(geometry, CtMatrix{kPixelUnit, 0, 0, kPixelUnit, 0, 0});
    translate_geometry(geometry, props.boundary->x, props.boundary->y);
  } else {
    // The CTM goes first; the other way round it would scale or turn the Boundary offset too.
    if (props.ctm) transform_geometry(geometry, *props.ctm);
    if (props.boundary) translate_geometry(geometry, props.boundary->x, props.boundary->y);
  }

  std::optional<Paint> fill = style.fill, stroke = style.stroke;
  if (props.boundary) {
    if (fill) move_gradient(*fill, props.boundary->x, props.boundary->y);
    if (stroke) move_gradient(*stroke, props.boundary->x, props.boundary->y);
  }
  // Unset flags mean no fill but a stroke.
  const bool do_fill = object.fill.value_or(false);
  const bool do_stroke = object.stroke.value_or(true);
  // Example: a shape from (10,20) to (60,20) has no height, so with no stroke colour it is stroked
  // in its fill colour instead of the black used below.
  if (!object.stroke && !stroke && fill) {
    // A line written as a filled shape keeps its colour.
    if (const auto b = geometry_bounds(geometry, std::nullopt);
        b && ((*b)[2] - (*b)[0] < kDegenerateExtent || (*b)[3] - (*b)[1] < kDegenerateExtent))
      stroke = fill;
  }
  // Leaves before save_state, so the save and restore calls stay paired.
  if (!do_fill && !do_stroke) return;

  target.save_state();
  apply_clips(target, props.clips, props.boundary, props.ctm);
  if (do_fill && fill) {
    // A pattern that yields no tile drops the fill alone; the stroke is still tried.
    if (auto paint = resolved(ctx, *fill)) target.fill_path(geometry, paint_with_alpha(*paint, style.alpha));
  }
  if (do_stroke) {
    StrokeStyle s{style.dash,
                  style.line_width,
                  style.miter_limit,
                  style.dash_offset,
                  static_cast<std::uint8_t>(style.cap),
                  static_cast<std::uint8_t>(style.join)};
    if (props.ctm) {
      const CtMatrix& m = *props.ctm;
      // The square root of the determinant is the CTM's mean scale: a=2, d=8 gives 4, so a 0.5
      // line becomes 2, while a pure rotation gives 1. The miter limit is a ratio and stays as it
      // is.
      const double k = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
      s.width *= k;
      s.dash_offset *= k;
      for (double& d : s.dash) d *= k;
    }
    const Paint base = stroke ? *stroke : Paint{paint::Solid{{0, 0, 0, 1}}};
    if (auto paint = resolved(ctx, base)) target.stroke_path(geometry, paint_with_alpha(*paint, style.alpha), s);
  }
  target.restore_state();
}

}  // namespace ofd::render
