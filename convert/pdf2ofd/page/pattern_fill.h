// The paint steps of patterns and shadings that path painting calls: what
// a side painted with a pattern gets, a mesh shading drawn inside the path
// being painted, and the band that bounds an axial gradient's fill.
//
// In this build these are frames, filled with the shading and pattern
// conversion:
//   convert_pattern_fill   records "图案尚未转换，已跳过" (SkippedObject,
//                          once per page) and gives none: the side has
//                          nothing to paint;
//   convert_mesh_shading   draws nothing (no pattern sets a pending mesh
//                          yet);
//   axial_band_clip        gives none (no pattern sets a pending band yet).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "convert/pdf2ofd/page/graphics_state.h"
#include "convert/pdf2ofd/page/page_context.h"
#include "core/model/color.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// The OFD colour of a side painted with `paint` (a gradient, a tiled
// pattern), or none when the side has nothing to paint: the pattern was
// converted into objects of its own, or cannot be used. May set
// `pending_mesh_fill` and `pending_axial_band`, and run pattern cells
// through the content loop. `resources` are those of the content being
// run, `depth` its form nesting depth.
std::optional<ColorFill> convert_pattern_fill(PageContext& ctx, const PatternPaint& paint,
                                              const pdf::Resources* resources, std::size_t depth);

// A mesh shading drawn on the page with `matrix`, clipped to `path` (PDF
// default space) when one is given.
void convert_mesh_shading(PageContext& ctx, const MeshShading& mesh, const CtMatrix& matrix,
                          const std::vector<PathCmd>* path);

// The clip (PDF default space) that keeps an axial gradient within the band
// its axis spans, open at the ends that extend: `half_width` across the
// axis on either side. None when no band applies.
std::optional<std::vector<PathCmd>> axial_band_clip(const AxialBand& band, double half_width);

}  // namespace ofd::pdf2ofd
