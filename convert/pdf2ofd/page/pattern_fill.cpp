/*
 * Paint steps for patterns and shadings: the pattern step records a warning on the page and yields
 * no colour, the other two touch no state at all.
 */
#include "convert/pdf2ofd/page/pattern_fill.h"

namespace ofd::pdf2ofd {

std::optional<ColorFill> convert_pattern_fill(PageContext& ctx, const PatternPaint& /*paint*/,
                                              const pdf::Resources* /*resources*/,
                                              std::size_t /*depth*/) {
  warn_step_once(ctx, "图案");
  return std::nullopt;
}

void convert_mesh_shading(PageContext& /*ctx*/, const MeshShading& /*mesh*/,
                          const CtMatrix& /*matrix*/, const std::vector<PathCmd>* /*path*/) {}

// Distinct by its parameters from the five-argument axial_band_clip, which builds a rectangle.
std::optional<std::vector<PathCmd>> axial_band_clip(const AxialBand& /*band*/,
                                                    double /*half_width*/) {
  return std::nullopt;
}

}  // namespace ofd::pdf2ofd
