#include "convert/pdf2ofd/page/paint/path_paint.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/paint/mesh_paint.h"
#include "convert/pdf2ofd/page/paint/path_builder.h"
#include "convert/pdf2ofd/page/paint/pattern_fill.h"
#include "convert/pdf2ofd/page/shading/axial_band.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/state/stroke_bounds.h"

namespace ofd::pdf2ofd {
namespace {

constexpr const char* kNonFinitePath = "路径含非法坐标，已跳过";

// What one side paints with: the graphics state's colour (no `color`), an
// OFD colour a pattern gave, or nothing.
struct SidePaint {
  bool nothing = false;
  std::optional<ColorFill> color;
};

SidePaint pattern_paint(PageContext& ctx, const std::optional<PatternPaint>& pattern,
                        const pdf::Resources* resources, std::size_t depth,
                        const std::vector<PathCmd>& path) {
  if (!pattern) return {};
  const PatternPaint paint = *pattern;  // the pattern's own content may change the state
  std::optional<ColorFill> color = convert_pattern_fill(ctx, paint, resources, depth, &path);
  if (!color) return SidePaint{true, std::nullopt};
  return SidePaint{false, std::move(color)};
}

// A pattern's colour as `object` carries it (gradient points relative to
// its boundary).
std::optional<ColorFill> object_paint(const std::optional<ColorFill>& color, const PathObject& object) {
  if (!color) return std::nullopt;
  return fill_in_object_space(*color, object.props.boundary);
}

void draw_pending_mesh(PageContext& ctx, const std::vector<PathCmd>& path) {
  if (!ctx.pending_mesh_fill) return;
  const std::shared_ptr<const MeshShading> mesh = std::move(ctx.pending_mesh_fill);
  ctx.pending_mesh_fill.reset();
  convert_mesh_shading(ctx, *mesh, ctx.pending_mesh_matrix, &path);
}

// The rectangle around everything the pen can reach when it strokes `path`
// (PDF default space): the path's bounds grown by half the line width
// mapped by the ctm (its largest singular value), times the miter limit for miter
// joins and times 1.5 otherwise (square caps and bevels reach √2 of it),
// at least one point.
std::vector<PathCmd> stroke_reach_box(const std::vector<PathCmd>& path, const GraphicsState& g) {
  const StBox b = path_bounds(path);
  const CtMatrix& m = g.ctm;
  const double half_sum = 0.5 * (m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
  const double det = m.a * m.d - m.b * m.c;
  const double stretch = std::sqrt(half_sum + std::sqrt(std::max(0.0, half_sum * half_sum - det * det)));
  const double factor = g.line_join == 0 && std::isfinite(g.miter_limit) ? std::max(g.miter_limit, 1.5) : 1.5;
  double reach = 0.5 * std::abs(g.line_width) * stretch * factor;
  if (!std::isfinite(reach)) reach = 0;
  reach = std::clamp(reach, 1.0, kMaxLineWidthMm / kMmPerPoint);
  const double x0 = b.x - reach, y0 = b.y - reach, x1 = b.x + b.w + reach, y1 = b.y + b.h + reach;
  return {path_cmd::MoveTo{x0, y0}, path_cmd::LineTo{x1, y0}, path_cmd::LineTo{x1, y1},
          path_cmd::LineTo{x0, y1}, path_cmd::Close{}};
}

// Where emitted objects go now (push_page_object's choice).
std::vector<PageObject>& object_sink(PageContext& ctx) {
  return ctx.smask_capture ? ctx.smask_capture->captured : ctx.objects;
}

// What a pattern drew onto the page for a stroke (a mesh or elliptic
// radial raster, copies of a page-sized cell, each over the stroke's
// reach box) as one untiled pattern colour for the stroke: the objects are
// the cell, moved so their bounds start at the cell origin, and the cell
// sits where they were.
std::optional<ColorFill> stroke_pattern_of_drawn(std::vector<PageObject> drawn) {
  const std::optional<StBox> box = objects_bounds(drawn);
  if (!box || !(box->w > 0) || !(box->h > 0) || !std::isfinite(box->w) || !std::isfinite(box->h))
    return std::nullopt;
  for (PageObject& object : drawn) move_object_origin(object, -box->x, -box->y);
  PatternColor color;
  color.width = color.x_step = box->w;
  color.height = color.y_step = box->h;
  color.ctm = CtMatrix{1, 0, 0, 1, box->x, box->y};
  color.cell = std::move(drawn);
  return ColorFill(std::move(color));
}

// The stroke side's paint. A pattern that draws objects instead of giving
// a colour draws them over the stroke's reach box, and they become the
// stroke's pattern colour: the stroke area is painted, not the path's
// inside.
SidePaint stroke_pattern_paint(PageContext& ctx, const pdf::Resources* resources, std::size_t depth,
                               const std::vector<PathCmd>& path) {
  const std::size_t before = object_sink(ctx).size();
  const std::vector<PathCmd> reach = stroke_reach_box(path, ctx.gstate);
  SidePaint paint = pattern_paint(ctx, ctx.gstate.stroke_pattern, resources, depth, reach);
  draw_pending_mesh(ctx, reach);
  std::vector<PageObject>& sink = object_sink(ctx);
  if (sink.size() <= before) return paint;
  const auto first = sink.begin() + static_cast<std::ptrdiff_t>(before);
  std::vector<PageObject> drawn(std::make_move_iterator(first), std::make_move_iterator(sink.end()));
  sink.erase(first, sink.end());
  std::optional<ColorFill> color = stroke_pattern_of_drawn(std::move(drawn));
  if (!color) return SidePaint{true, std::nullopt};
  return SidePaint{false, std::move(color)};
}

}  // namespace

std::optional<std::vector<double>> drawable_dash(const std::vector<double>& dash) {
  if (dash.empty()) return std::nullopt;
  bool any = false;
  for (double d : dash) {
    if (!std::isfinite(d) || d < 0) return std::nullopt;
    any = any || d > 0;
  }
  if (!any) return std::nullopt;
  std::vector<double> out = dash;
  if (out.size() % 2 != 0) out.insert(out.end(), dash.begin(), dash.end());
  return out;
}

StrokeParams stroke_params(const GraphicsState& g) {
  const CtMatrix& m = g.ctm;
  const double s = std::sqrt(std::abs(m.a * m.d - m.b * m.c)) * kMmPerPoint;
  StrokeParams p;
  p.dash.reserve(g.dash_array.size());
  for (double d : g.dash_array) p.dash.push_back(d * s);
  p.line_width = g.line_width * s;
  p.dash_phase = g.dash_phase * s;
  p.miter_limit = g.miter_limit;
  p.line_cap = g.line_cap;
  p.line_join = g.line_join;
  return p;
}

std::optional<PathObject> emit_path_core(std::uint64_t id, std::vector<PathCmd> path,
                                         const CtMatrix& base, const GraphicsState& g, bool fill,
                                         bool stroke, const std::optional<StrokeParams>& sp,
                                         bool even_odd) {
  std::optional<StBox> bbox = path_bbox(path);
  if (!bbox || !std::isfinite(bbox->w) || !std::isfinite(bbox->h)) return std::nullopt;
  if (bbox->w <= 0 && bbox->h <= 0) return std::nullopt;
  const double a = (fill ? g.fill_alpha : g.stroke_alpha) * g.group_alpha;
  if (a <= 0.004) return std::nullopt;

  PathObject o;
  GraphicProps& props = o.props;
  props.id = id;
  if (fill) props.fill_color = ColorFill(fill_color_value(g));
  if (stroke) props.stroke_color = ColorFill(stroke_color_value(g));
  if (stroke && sp) {
    // !(w >= 0.01) also takes NaN to 0.01.
    props.line_width = !(sp->line_width >= 0.01) ? 0.01 : std::min(sp->line_width, kMaxLineWidthMm);
    props.cap = static_cast<CapStyle>(std::min<std::uint8_t>(sp->line_cap, 2));
    props.join = static_cast<JoinStyle>(std::min<std::uint8_t>(sp->line_join, 2));
    props.miter_limit = std::isfinite(sp->miter_limit) ? sp->miter_limit : 10.0;
    if (std::optional<std::vector<double>> dash = drawable_dash(sp->dash)) {
      props.dash_pattern = std::move(*dash);
      props.dash_offset = std::isfinite(sp->dash_phase) ? sp->dash_phase : 0.0;
    }
  }
  if (a < 0.999) props.alpha = a;
  // A stroked path's Boundary holds its stroke (a reader clips to it); it
  // is grown before anything is made relative to its origin.
  if (stroke && props.line_width) bbox = stroke_boundary(path, *bbox, stroke_shape_of(props));
  shift_path(path, bbox->x, bbox->y);
  props.boundary = *bbox;
  props.clips = state_clip_list(g, base, bbox->x, bbox->y);
  o.cmds = std::move(path);
  o.fill = fill;
  o.stroke = stroke;
  if (fill && even_odd) o.rule = PathRule::EvenOdd;
  return o;
}

std::optional<PathObject> emit_path_object(std::uint64_t id, std::vector<PathCmd> path,
                                           const CtMatrix& base, const GraphicsState& gstate,
                                           bool fill, bool stroke, bool even_odd) {
  transform_path(path, base);
  std::optional<StrokeParams> sp;
  if (stroke) sp = stroke_params(gstate);
  return emit_path_core(id, std::move(path), base, gstate, fill, stroke, sp, even_odd);
}

void convert_path(PageContext& ctx, bool fill, bool stroke, bool even_odd,
                  const pdf::Resources* resources, std::size_t depth) {
  std::optional<std::vector<PathCmd>> clip = take_pending_clip(ctx);
  const auto take_clip = [&] {
    if (clip) push_clip(ctx, std::move(*clip), false);
  };
  if (content_hidden(ctx) || ctx.path.empty()) {
    path_clear(ctx);
    return take_clip();
  }
  std::vector<PathCmd> path = std::move(ctx.path);
  path_clear(ctx);
  // A ctm that overflowed makes finite operands infinite, and the page's
  // matrix cannot bring them back: the test runs after mapping too.
  bool finite = !path_has_non_finite(path);
  if (finite) {
    transform_path(path, ctx.gstate.ctm);
    finite = !path_has_non_finite(path);
  }
  if (!finite) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, kNonFinitePath);
    return take_clip();
  }
  const std::uint64_t id = next_id(ctx.resource_registry);

  SidePaint fill_paint, stroke_paint;
  if (fill) fill_paint = pattern_paint(ctx, ctx.gstate.fill_pattern, resources, depth, path);
  draw_pending_mesh(ctx, path);
  if (stroke && ctx.gstate.stroke_pattern) stroke_paint = stroke_pattern_paint(ctx, resources, depth, path);

  GraphicsState& g = ctx.gstate;
  bool band_clip = false;
  if (std::optional<AxialBand> band = std::exchange(ctx.pending_axial_band, std::nullopt)) {
    const StBox b = path_bounds(path);
    const double half_width = std::hypot(band->end.first - band->start.first,
                                         band->end.second - band->start.second) +
                              0.5 * std::hypot(b.w, b.h);
    if (std::optional<std::vector<PathCmd>> band_path = axial_band_clip(band->start, band->end, band->extend_start,
                                                                        band->extend_end, half_width)) {
      g.clips.push_back(std::make_shared<const ClipEntry>(ClipEntry{std::move(*band_path)}));
      band_clip = true;
    }
  }

  const CtMatrix& base = ctx.base_ctm;
  if (fill && stroke && std::abs(g.fill_alpha - g.stroke_alpha) > 0.001) {
    if (!fill_paint.nothing) {
      std::vector<PathCmd> mm = path;
      transform_path(mm, base);
      if (auto o = emit_path_core(id, std::move(mm), base, g, true, false, std::nullopt, even_odd))
        emit_colored_object(object_paint(fill_paint.color, *o), std::nullopt, ctx, std::move(*o), true);
    }
    const std::uint64_t stroke_id = next_id(ctx.resource_registry);
    if (!stroke_paint.nothing) {
      if (auto o = emit_path_object(stroke_id, path, base, g, false, true, even_odd))
        emit_colored_object(std::nullopt, object_paint(stroke_paint.color, *o), ctx, std::move(*o), false);
    }
  } else {
    // A side with nothing to paint leaves the other side painted alone.
    const bool paint_fill = fill && !fill_paint.nothing;
    const bool paint_stroke = stroke && !stroke_paint.nothing;
    if (paint_fill || paint_stroke) {
      if (auto o = emit_path_object(id, path, base, g, paint_fill, paint_stroke, even_odd)) {
        if (paint_fill && fill_paint.color) o->props.fill_color = fill_in_object_space(*fill_paint.color, o->props.boundary);
        if (paint_stroke && stroke_paint.color)
          o->props.stroke_color = fill_in_object_space(*stroke_paint.color, o->props.boundary);
        push_page_object(ctx, PageObject(std::move(*o)));
      }
    }
  }
  if (band_clip && !g.clips.empty()) g.clips.pop_back();
  take_clip();
}

}  // namespace ofd::pdf2ofd
