/*
 * Turns the pattern chosen for one side of a path into an OFD colour, or into objects drawn
 * straight onto the page. convert_pattern_fill looks the pattern up and sends it down the shading
 * or the tiling branch. An empty result therefore has several meanings: nothing to paint, a mesh
 * left in the context for the caller to draw, or page tiles or a raster already placed. The tiling
 * branch runs the cell first, with the graphics state swapped and put back, then measures its
 * objects, charges the page's copy budget, and only after that makes copies. Matrices are chained
 * as pattern, pattern base, base matrix, so results are in page millimetres.
 */
#include "convert/pdf2ofd/page/paint/pattern_fill.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/paint/shading_raster.h"
#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/content_apart.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "pdf/object/pattern.h"

namespace ofd::pdf2ofd {
namespace {

CtMatrix pattern_matrix_of(const std::optional<pdf::Matrix>& m) {
  if (!m) return CtMatrix{};
  return CtMatrix{m->a, m->b, m->c, m->d, m->e, m->f};
}

// The props of a Path, Text or Image object (const or not), else null.
template <class Object>
auto pattern_props_of(Object& object) -> decltype(&std::get_if<PathObject>(&object.variant())->props) {
  if (auto* p = std::get_if<PathObject>(&object.variant())) return &p->props;
  if (auto* t = std::get_if<TextObject>(&object.variant())) return &t->props;
  if (auto* i = std::get_if<ImageObject>(&object.variant())) return &i->props;
  return nullptr;
}

// round(v) when v is within 1e-9 of it, else floor(v).
double snap_cell_index(double v) {
  // Division noise would otherwise move an edge into the wrong cell: 2.9999999999 must count as
  // cell 3, where a plain floor gives 2 and so one copy too many on the low side.
  const double r = std::round(v);
  return std::abs(v - r) < 1e-9 ? r : std::floor(v);
}

// last - first + 1 held to [1, cap]; 0 when it is not a number.
std::uint32_t copy_count(double first, double last, std::uint32_t cap) {
  const double n = last - first + 1;
  // This test comes before the cast, since converting NaN to an integer is undefined. An infinite
  // count is still a number here and is held to the cap.
  if (std::isnan(n)) return 0;
  return static_cast<std::uint32_t>(std::clamp(n, 1.0, static_cast<double>(cap)));
}

// The object and the objects of the pattern cells it carries.
std::uint64_t copy_weight(const PageObject& object);
// Calls copy_weight for the objects of a pattern cell, and copy_weight calls back here for their
// colours, so nested cells are counted to the bottom. A path filled with a cell of three plain
// objects weighs 1 + 3 = 4.
std::uint64_t fill_weight(const std::optional<ColorFill>& fill) {
  std::uint64_t w = 0;
  if (fill) {
    if (const auto* pattern = std::get_if<PatternColor>(&*fill)) {
      for (const PageObject& o : pattern->cell) w += copy_weight(o);
    }
  }
  return w;
}
std::uint64_t copy_weight(const PageObject& object) {
  const GraphicProps* props = pattern_props_of(object);
  if (props == nullptr) return 1;
  return 1 + fill_weight(props->fill_color) + fill_weight(props->stroke_color);
}

// Takes `copies` off the page's copy budget; false (with the page's one
// warning) when they do not fit.
bool take_pattern_copies(PageContext& ctx, std::uint64_t copies) {
  return take_page_budget(ctx, ctx.pattern_copies, ctx.pattern_copies_warned, copies,
                          kPagePatternCopyBudget, "单页图案复制对象超过 {} 个，其余图案已跳过");
}

// The cells an object reaches: first index and count per direction.
struct CellReach {
  // Kept as doubles because an index can be negative, and for an object far from the origin larger
  // than an integer holds.
  double ix0 = 0, iy0 = 0;
  std::uint32_t nx = 1, ny = 1;
};
// Needs a and b above 0; both callers check that first. No result means the object cannot be
// placed in cells, and the callers then treat it as one object left where it is. With a = 10, a
// box from -2 to 3 gives first index -1 and last index 0, so nx is 2.
std::optional<CellReach> cell_reach(const PageObject& object, double a, double b) {
  const GraphicProps* props = pattern_props_of(object);
  if (props == nullptr || !props->boundary) return std::nullopt;
  const StBox& box = *props->boundary;
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.w) || !std::isfinite(box.h))
    return std::nullopt;
  CellReach r;
  r.ix0 = snap_cell_index(box.x / a);
  r.iy0 = snap_cell_index(box.y / b);
  // Beyond the cap the cells counted are those from the low end, since ix0 stays as it was.
  r.nx = copy_count(r.ix0, snap_cell_index((box.x + box.w) / a), kMaxCellCopies);
  r.ny = copy_count(r.iy0, snap_cell_index((box.y + box.h) / b), kMaxCellCopies);
  return r;
}

// The colours a cell starts with: those of a content stream's start
// (DeviceGray black on both sides, no pattern, no special space), not the
// painting content's. A cell that paints without setting a colour would
// otherwise paint with the very pattern it is the cell of, and draw
// nothing.
void start_cell_colours(GraphicsState& g) {
  const GraphicsState fresh;
  g.fill_color = fresh.fill_color;
  g.stroke_color = fresh.stroke_color;
  g.fill_pattern = fresh.fill_pattern;
  g.stroke_pattern = fresh.stroke_pattern;
  g.fill_value = fresh.fill_value;
  g.stroke_value = fresh.stroke_value;
  g.fill_cie = fresh.fill_cie;
  g.stroke_cie = fresh.stroke_cie;
  g.fill_space = fresh.fill_space;
  g.stroke_space = fresh.stroke_space;
  g.fill_indexed = fresh.fill_indexed;
  g.stroke_indexed = fresh.stroke_indexed;
  g.fill_space_refused = fresh.fill_space_refused;
  g.stroke_space_refused = fresh.stroke_space_refused;
}

// Runs the cell and gives its objects.
std::vector<PageObject> run_tiling_cell(PageContext& ctx, const pdf::Pattern::Tiling& tiling,
                                        pdf::PlainRef ref, const CtMatrix& p, std::size_t depth) {
  // The resources are dereferenced without a test: tiling_pattern_fill has already turned away a
  // pattern that has none.
  auto typed = pdf::read_resources(*tiling.stream.info.resources, ctx.resolver);
  const std::optional<NamedResourceMaps> own = own_resource_maps(ctx, ref);
  // A full copy taken before the colours are reset, so that whatever the cell's operators do to
  // the state ends with the cell. The tile clips and the pattern matrix base read later are then
  // the painter's again.
  GraphicsState painting = ctx.gstate;
  start_cell_colours(ctx.gstate);
  // Raised just while the cell runs, so that convert_pattern_fill, when reached from inside the
  // cell, sees how deep it is and can stop a pattern that paints with itself.
  ++ctx.pattern_depth;
  std::vector<PageObject> cell =
      run_content_apart(ctx, tiling.ops, typed ? &*typed : nullptr, own ? &*own : nullptr, p, depth);
  --ctx.pattern_depth;
  ctx.gstate = std::move(painting);
  return cell;
}

// The page copies of a cell at least as large as the page: no colour.
void place_page_tiles(PageContext& ctx, const std::vector<PageObject>& cell, double s, double t,
                      const std::optional<ColorValue>& underlying,
                      const std::vector<PathCmd>* painted_path) {
  const std::optional<StBox> box = objects_bounds(cell);
  if (!box) return;
  // The lowest index whose copy can still touch the page's left edge, from x + w + i * s >= 0.
  // With a box at 5, 200 wide, a step of 220 and a page of 210, it is floor(-205 / 220) = -1 and
  // the last is floor(205 / 220) = 0: two columns. Rounding down can include a tile just off the
  // page.
  const double i0 = snap_cell_index((-box->x - box->w) / s);
  const double j0 = snap_cell_index((-box->y - box->h) / t);
  const std::uint32_t nx = copy_count(i0, snap_cell_index((ctx.page_width - box->x) / s), kMaxTileCopies);
  const std::uint32_t ny = copy_count(j0, snap_cell_index((ctx.page_height - box->y) / t), kMaxTileCopies);
  std::uint64_t weight = 0;
  for (const PageObject& o : cell) weight += copy_weight(o);
  // Charged for all tiles at once and before the first is placed, so a pattern over the budget
  // leaves no partial tiling behind.
  if (!take_pattern_copies(ctx, weight * nx * ny)) return;
  std::vector<PathCmd> path;
  if (painted_path != nullptr) {
    path = *painted_path;
    // The painted path arrives in PDF default space, while the tiles and their clips are in page
    // millimetres.
    transform_path(path, ctx.base_ctm);
  }
  bool first = true;
  for (std::uint32_t j = 0; j < ny; ++j) {
    for (std::uint32_t i = 0; i < nx; ++i) {
      for (const PageObject& source : cell) {
        PageObject copy = source;
        // Must precede the clips below, which are computed from the moved boundary. Index 0 is the
        // place where the cell was run, so that tile does not move.
        move_object_origin(copy, s * (i0 + i), t * (j0 + j));
        if (GraphicProps* props = pattern_props_of(copy)) {
          // The first tile keeps the ids its objects took while the cell ran; a later tile
          // repeating them would put the same id in the package twice.
          if (!first) props->id = next_id(ctx.resource_registry);
          if (props->boundary) {
            const StBox& b = *props->boundary;
            // The cell ran without the painter's clips, so they are added here to each copy,
            // relative to that copy's own origin.
            for (Clip& clip : state_clip_list(ctx.gstate, ctx.base_ctm, b.x, b.y))
              props->clips.push_back(std::move(clip));
            if (!path.empty()) {
              Clip clip;
              clip.cmds = path;
              transform_path(clip.cmds, CtMatrix{1, 0, 0, 1, -b.x, -b.y});
              props->clips.push_back(std::move(clip));
            }
            // The clips lie in the Boundary's space; an object with a CTM
            // (every image) must not move them by it.
            if (props->ctm) {
              for (Clip& clip : props->clips) clip.trans_flag = false;
            }
          }
        }
        // Done on the copy, after its clips; the source cell keeps its colours.
        if (underlying) recolor_object(copy, *underlying);
        push_page_object(ctx, std::move(copy));
      }
      // Cleared after the whole first tile and not after its first object, so that all objects of
      // that tile keep their ids.
      first = false;
    }
  }
}

std::optional<ColorFill> tiling_pattern_fill(PageContext& ctx, const pdf::Pattern::Tiling& tiling,
                                             pdf::PlainRef ref, const PatternPaint& paint,
                                             std::size_t depth, const std::vector<PathCmd>* painted_path) {
  const pdf::PatternDict& dict = tiling.stream.info;
  // Written as "not above 0" so that a NaN step is refused along with zero and negative ones.
  if (!dict.x_step || !(*dict.x_step > 0) || !dict.y_step || !(*dict.y_step > 0) || !dict.resources)
    return std::nullopt;
  const CtMatrix p = pattern_matrix_of(dict.matrix);
  const CtMatrix m = concat_matrix(concat_matrix(p, ctx.gstate.pattern_matrix_base), ctx.base_ctm);
  std::vector<PageObject> cell = run_tiling_cell(ctx, tiling, ref, p, depth);
  if (cell.empty()) return std::nullopt;
  // The step is measured as a mapped vector, so the matrix's translation plays no part. Under a
  // scale of 25.4 / 72 an XStep of 72 gives 25.4 mm, and still 25.4 mm when the pattern is turned
  // by 90 degrees.
  const MappedLength s = transformed_length(m, *dict.x_step, 0);
  const MappedLength t = transformed_length(m, 0, *dict.y_step);
  if (!s.finite || !t.finite || !(s.length > 0) || !(t.length > 0)) return std::nullopt;
  std::optional<ColorValue> underlying;
  if (dict.paint_type && *dict.paint_type == 2) underlying = underlying_pattern_color(paint.components);

  // Both directions must span the page. A cell as wide as the page but shorter than it goes on to
  // become a pattern colour.
  if (ctx.page_width <= s.length && ctx.page_height <= t.length) {
    place_page_tiles(ctx, cell, s.length, t.length, underlying, painted_path);
    // No colour, because the tiles are already on the page and the path must not be painted over
    // them.
    return std::nullopt;
  }
  if (s.length > kMaxPatternStepMm || t.length > kMaxPatternStepMm) return std::nullopt;
  std::uint64_t copies = 0;
  for (PageObject& object : cell) {
    // Moves the pattern origin to 0, 0, which the reach below is measured from; the colour's
    // matrix puts it back. With the origin at 30, an object at 35 lies at 5 in the cell.
    move_object_origin(object, -m.e, -m.f);
    const std::optional<CellReach> reach = cell_reach(object, s.length, t.length);
    // Uses the same reach as wrap_cell_objects with the same steps, so the amount charged matches
    // the copies made there. Changing one without the other breaks the budget.
    copies += copy_weight(object) * (reach ? std::uint64_t{reach->nx} * reach->ny : 1);
  }
  if (!take_pattern_copies(ctx, copies)) return std::nullopt;
  cell = wrap_cell_objects(std::move(cell), s.length, t.length, ctx.resource_registry);
  if (cell.empty()) return std::nullopt;
  // After the wrapping, so that the copies are recoloured as well.
  if (underlying) {
    for (PageObject& object : cell) recolor_object(object, *underlying);
  }
  PatternColor color;
  color.width = color.x_step = s.length;
  color.height = color.y_step = t.length;
  color.ctm = CtMatrix{1, 0, 0, 1, m.e, m.f};
  color.base = underlying;
  color.cell = std::move(cell);
  return ColorFill(std::move(color));
}

// A radial shading pattern OFD's radial colour cannot draw: a raster over
// the painted path's box, clipped by the path.
void place_radial_pattern_raster(PageContext& ctx, const GradientShading& g, const CtMatrix& to_page,
                                 const std::vector<PathCmd>* painted_path) {
  // Without a path there is no area to cover and nothing to clip by.
  if (painted_path == nullptr) return;
  std::vector<PathCmd> path = *painted_path;
  transform_path(path, ctx.base_ctm);
  // Measured before the path is moved into the clip, which leaves the path unusable.
  const std::optional<StBox> box = path_bbox(path);
  if (!box) return;
  Clip clip;
  clip.cmds = std::move(path);
  shift_path(clip.cmds, box->x, box->y);
  std::vector<Clip> clips;
  clips.push_back(std::move(clip));
  place_radial_raster(ctx, g.coords, g.extend_start, g.extend_end, g.segments, to_page, *box, std::move(clips));
}

std::optional<ColorFill> shading_pattern_fill(PageContext& ctx, pdf::PlainRef ref,
                                              const pdf::PatternDict& dict,
                                              const std::vector<PathCmd>* painted_path) {
  auto raw = ctx.resolver.resolve_object(ref, pdf::ParseFlags::ANY);
  if (!raw) return std::nullopt;
  const pdf::Dictionary* pattern = raw->get_if<pdf::Dictionary>();
  // A pattern can also be a stream; its dictionary is then searched for the Shading entry.
  if (const auto* stream = raw->get_if<pdf::PdfStream>()) pattern = &stream->info;
  if (pattern == nullptr) return std::nullopt;
  const pdf::Primitive* entry = pdf::dictionary_get(*pattern, "Shading");
  if (entry == nullptr) return std::nullopt;
  // A copy, because the entry may be the shading itself or a reference, and in the second case the
  // resolved object takes its place.
  pdf::Primitive object = *entry;
  if (const auto* shading_ref = entry->get_if<pdf::PlainRef>()) {
    auto resolved = ctx.resolver.resolve_object(*shading_ref, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    object = std::move(*resolved);
  }
  std::optional<ParsedShading> shading = parse_shading(object, ctx.resolver);
  if (!shading) return std::nullopt;
  const CtMatrix p = pattern_matrix_of(dict.matrix);
  if (auto* mesh = std::get_if<std::shared_ptr<const MeshShading>>(&shading->value)) {
    // The caller finds the mesh in the context; the empty result alone does not tell it from a
    // pattern with nothing to paint. The matrix goes with it because it depends on the graphics
    // state of this moment.
    ctx.pending_mesh_fill = std::move(*mesh);
    ctx.pending_mesh_matrix = concat_matrix(concat_matrix(p, ctx.gstate.pattern_matrix_base), ctx.base_ctm);
    return std::nullopt;
  }
  if (const auto* g = std::get_if<GradientShading>(&shading->value); g != nullptr && !g->axial) {
    const CtMatrix to_page = concat_matrix(concat_matrix(p, ctx.gstate.pattern_matrix_base), ctx.base_ctm);
    if (!keeps_circles(to_page)) {
      place_radial_pattern_raster(ctx, *g, to_page, painted_path);
      return std::nullopt;
    }
  }
  return gradient_fill_from_shading(ctx, *shading, p);
}

}  // namespace

std::optional<ColorFill> convert_pattern_fill(PageContext& ctx, const PatternPaint& paint,
                                              const pdf::Resources* resources, std::size_t depth,
                                              const std::vector<PathCmd>* painted_path) {
  // Tested before the pattern's kind is known, so a shading pattern used inside a cell that is too
  // deep is refused too, although it does not raise the depth itself.
  if (resources == nullptr || ctx.pattern_depth > kMaxTilingPatternDepth) return std::nullopt;
  const auto entry = resources->pattern.find(pdf::Name(paint.name));
  if (entry == resources->pattern.end()) return std::nullopt;
  const pdf::PlainRef ref = entry->second.id;
  auto pattern = ctx.resolver.resolve<pdf::Pattern>(ref);
  if (!pattern) return std::nullopt;
  // The record is shared with the reader's cache; hold it while the cell runs.
  const std::shared_ptr<const pdf::Pattern> held = pattern->value;
  if (const auto* dict = std::get_if<pdf::PatternDict>(&held->value))
    return shading_pattern_fill(ctx, ref, *dict, painted_path);
  return tiling_pattern_fill(ctx, std::get<pdf::Pattern::Tiling>(held->value), ref, paint, depth,
                             painted_path);
}

// Gives no colour for a shading that is not a gradient, which is how shading_pattern_fill ends for
// the kinds it does not handle itself. An axial shading has its points at 0 to 3; a radial one has
// centres at 0, 1 and 3, 4 and its end radius at 5.
std::optional<ColorFill> gradient_fill_from_shading(PageContext& ctx, const ParsedShading& shading,
                                                    const CtMatrix& p) {
  const auto* g = std::get_if<GradientShading>(&shading.value);
  if (g == nullptr) return std::nullopt;
  const auto& c = g->coords;
  const CtMatrix to_default = concat_matrix(p, ctx.gstate.pattern_matrix_base);
  if (g->axial && !(g->extend_start && g->extend_end)) {
    // The band is kept in PDF default space, like the painted path it will clip, and not in the
    // page millimetres of the colour below.
    ctx.pending_axial_band = AxialBand{transform_point(to_default, c[0], c[1]),
                                       transform_point(to_default, c[2], c[3]), g->extend_start,
                                       g->extend_end};
  }
  const CtMatrix t = concat_matrix(to_default, ctx.base_ctm);
  if (g->axial)
    return ColorFill(AxialColor{transform_point(t, c[0], c[1]), transform_point(t, c[2], c[3]), g->segments});
  // The radius is scaled by the square root of the matrix's area factor: a uniform scale of 2 has
  // determinant 4 and doubles it. The absolute value keeps a mirrored matrix, whose determinant is
  // negative, from giving NaN.
  return ColorFill(RadialColor{transform_point(t, c[0], c[1]), transform_point(t, c[3], c[4]), g->segments,
                               c[5] * std::sqrt(std::abs(t.a * t.d - t.b * t.c))});
}

// With a boundary at 20, 30 a start point at 25, 30 becomes 5, 0. A radius is a length and stays.
// Applying this twice would shift the gradient twice.
ColorFill fill_in_object_space(ColorFill fill, const std::optional<StBox>& boundary) {
  if (!boundary) return fill;
  const auto move = [&](StPos& p) {
    p.first -= boundary->x;
    p.second -= boundary->y;
  };
  if (auto* axial = std::get_if<AxialColor>(&fill)) {
    move(axial->start_point);
    move(axial->end_point);
  } else if (auto* radial = std::get_if<RadialColor>(&fill)) {
    move(radial->start_point);
    move(radial->end_point);
  }
  return fill;
}

ColorValue underlying_pattern_color(const std::vector<double>& v) {
  const auto byte = [](double x) {
    // NaN is replaced before the clamp, which would let it through to a cast that is undefined for
    // it.
    return static_cast<std::uint8_t>(std::round(std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 1.0) * 255));
  };
  if (v.size() == 1) return ColorValue(color::Gray{byte(v[0])});
  if (v.size() == 3) return ColorValue(color::Rgb{byte(v[0]), byte(v[1]), byte(v[2])});
  if (v.size() == 4) {
    // Each ink's remainder is multiplied by what black leaves. For 0, 0.5, 1, 0.2 the factor is
    // 0.8, giving red 204, green 102 and blue 0.
    const double k = 1 - v[3];
    return ColorValue(color::Rgb{byte((1 - v[0]) * k), byte((1 - v[1]) * k), byte((1 - v[2]) * k)});
  }
  return ColorValue(color::Gray{0});
}

// Moving the boundary is enough, since an object's commands and clips are relative to its origin.
void move_object_origin(PageObject& object, double dx, double dy) {
  GraphicProps* props = pattern_props_of(object);
  if (props == nullptr || !props->boundary) return;
  props->boundary->x += dx;
  props->boundary->y += dy;
}

void recolor_object(PageObject& object, const ColorValue& color) {
  if (auto* p = std::get_if<PathObject>(&object.variant())) {
    // An unset flag takes a different default per type: a Path with neither flag counts as stroked
    // and not filled, a Text as filled and not stroked.
    if (p->fill.value_or(false)) {
      p->props.fill_color = ColorFill(color);
    } else if (p->stroke.value_or(true)) {
      p->props.stroke_color = ColorFill(color);
    }
  } else if (auto* t = std::get_if<TextObject>(&object.variant())) {
    if (t->fill.value_or(true)) {
      t->props.fill_color = ColorFill(color);
    } else if (t->stroke.value_or(false)) {
      t->props.stroke_color = ColorFill(color);
    }
  }
}

std::vector<PageObject> wrap_cell_objects(std::vector<PageObject> objects, double a, double b,
                                          ResourceRegistry& registry) {
  if (!(a > 0) || !(b > 0)) return objects;
  std::vector<PageObject> out;
  out.reserve(objects.size());
  for (PageObject& object : objects) {
    const std::optional<CellReach> reach = cell_reach(object, a, b);
    if (!reach) {
      out.push_back(std::move(object));
      continue;
    }
    for (std::uint32_t i = 0; i < reach->ny; ++i) {
      for (std::uint32_t j = 0; j < reach->nx; ++j) {
        PageObject copy = object;
        // Takes the object back by the index of the cell it reaches. With a = 10 and a box from -2
        // to 3, ix0 is -1: the first copy moves by +10 to 8, showing the part that sticks out on
        // the left, and the second stays at -2.
        move_object_origin(copy, -(j + reach->ix0) * a, -(i + reach->iy0) * b);
        // The first copy stands in for the original, which is not put out itself, and so may keep
        // its id.
        if (i != 0 || j != 0) {
          if (GraphicProps* props = pattern_props_of(copy)) props->id = next_id(registry);
        }
        out.push_back(std::move(copy));
      }
    }
  }
  return out;
}

}  // namespace ofd::pdf2ofd
