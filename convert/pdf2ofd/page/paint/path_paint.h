// Path painting: S, s, f, F, f*, B, B*, b and b* turn the current path into
// OFD path objects in page millimetres, with the graphics state's colours,
// line style, alpha and clips; n ends a path unpainted (content_loop.cpp).
//
// convert_path, in this order:
//   1. a pending clip (W, W*) is taken: the path mapped by the ctm;
//   2. hidden content, an empty path, or a coordinate that is not finite
//      (before or after the ctm: "路径含非法坐标，已跳过" every time) paints
//      nothing and takes no id;
//   3. the path, mapped by the ctm into PDF default space, takes an id;
//   4. each painted side's paint: a pattern gives its OFD colour or
//      nothing to paint (pattern_fill.h); for the fill a pending mesh is
//      drawn inside the path; for the stroke whatever the pattern draws
//      instead of giving a colour (a mesh or elliptic radial raster, the
//      copies of a page-sized cell) is drawn over the stroke's reach (the
//      path's bounds grown by what the pen reaches) and becomes the
//      stroke's own untiled pattern colour, so the stroke area is painted
//      and not the path's inside; a pending axial band becomes a clip for
//      this path only;
//   5. fill and stroke with alphas more than 0.001 apart: two objects, the
//      fill first with the id of step 3, then the stroke with a second id
//      (taken even when the stroke is not painted); otherwise one object
//      with both sides, or with the one side left when the other has
//      nothing to paint;
//   6. the clip of step 1 joins the clip list: it clips what comes after,
//      never the object painted by its own path.
//
// An object (emit_path_core) has the box of its finite points as its
// boundary (a stroked path's grown by what its stroke reaches past the
// path, stroke_boundary), its commands and clips relative to that origin;
// none when the box has no extent either way, or its alpha (the fill's when it fills,
// else the stroke's, times the group alpha) is 0.004 or less. An alpha of
// 0.999 or more is written as opaque. A stroked object carries the stroke
// parameters: the line width at least 0.01 mm (NaN gives 0.01) and at most
// kMaxLineWidthMm, cap, join, the miter limit (10 when not finite) and the
// dash. A dash list the format cannot draw (an entry negative or not
// finite, or every entry 0) strokes solid; an odd list is written twice
// over, which is how a PDF dash array repeats; a phase that is not finite
// is 0. A fill with the even-odd rule is written "Even-Odd".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/page_object.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// The dash as written: none for a list the format cannot draw (see above),
// an odd list twice over. (Also for the borders of annotations.)
std::optional<std::vector<double>> drawable_dash(const std::vector<double>& dash);

// The stroke of one object, in millimetres (the miter limit is a ratio).
struct StrokeParams {
  std::vector<double> dash;
  double line_width = 0;
  double dash_phase = 0;
  double miter_limit = 10;
  std::uint8_t line_cap = 0;   // 0 butt, 1 round, 2 square
  std::uint8_t line_join = 0;  // 0 miter, 1 round, 2 bevel
};

// S and s: (false, true, false); f, F, f*: (true, false, rule); B, B*, b,
// b*: (true, true, rule), rule true for the starred operators. s, b and b*
// arrive after their ClosePath.
void convert_path(PageContext& ctx, bool fill, bool stroke, bool even_odd,
                  const pdf::Resources* resources, std::size_t depth);

// The graphics state's stroke in millimetres: lengths scaled by
// sqrt(|ad − bc|) of the ctm times 25.4/72.
StrokeParams stroke_params(const GraphicsState& gstate);

// `path` in PDF default space, mapped by `base` (PDF default space to page
// millimetres), stroked by the state's own stroke parameters.
std::optional<PathObject> emit_path_object(std::uint64_t id, std::vector<PathCmd> path,
                                           const CtMatrix& base, const GraphicsState& gstate,
                                           bool fill, bool stroke, bool even_odd);

// `path` already in page millimetres; `stroke_params` for a stroked object
// (none: no stroke attributes). The clips are the state's, mapped by `base`.
std::optional<PathObject> emit_path_core(std::uint64_t id, std::vector<PathCmd> path,
                                         const CtMatrix& base, const GraphicsState& gstate,
                                         bool fill, bool stroke,
                                         const std::optional<StrokeParams>& stroke_params,
                                         bool even_odd);

}  // namespace ofd::pdf2ofd
