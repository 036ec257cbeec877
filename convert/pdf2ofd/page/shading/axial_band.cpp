/*
 * Builds a closed rectangle along a gradient axis from the axis' unit vector and a perpendicular
 * scaled to the half width, joining the corners in outline order.
 */
#include "convert/pdf2ofd/page/shading/axial_band.h"

#include <cmath>

namespace ofd::pdf2ofd {

std::optional<std::vector<PathCmd>> axial_band_clip(StPos start, StPos end, bool extend_start,
                                                    bool extend_end, double reach) {
  if (extend_start && extend_end) return std::nullopt;
  const double dx = end.first - start.first, dy = end.second - start.second;
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || length < 1e-9) return std::nullopt;
  const double ux = dx / length, uy = dy / length;
  const double half = std::isfinite(reach) && reach > 1e-6 ? reach : length;
  // Axis (0, 0) to (10, 0), reach 5, only the end extended: far is 60, a is 0 and b is 60, giving
  // (0, -5), (60, -5), (60, 5), (0, 5).
  const double far = 4 * (length + half);
  const double a = extend_start ? -far : 0.0;
  const double b = extend_end ? far : length;
  const double px = uy * half, py = -ux * half;
  const auto at = [&](double along, double side) {
    return std::pair{start.first + along * ux + side * px, start.second + along * uy + side * py};
  };
  const auto [x0, y0] = at(a, 1);
  const auto [x1, y1] = at(b, 1);
  const auto [x2, y2] = at(b, -1);
  const auto [x3, y3] = at(a, -1);
  return std::vector<PathCmd>{path_cmd::MoveTo{x0, y0}, path_cmd::LineTo{x1, y1},
                              path_cmd::LineTo{x2, y2}, path_cmd::LineTo{x3, y3}, path_cmd::Close{}};
}

}  // namespace ofd::pdf2ofd
