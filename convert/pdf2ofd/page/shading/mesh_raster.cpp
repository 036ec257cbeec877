/*
 * Fills a pixel buffer triangle by triangle. Vertices are mapped from the box into pixel units,
 * and a bounding box clamped to the raster limits the rows. In each row the extent of the edges
 * narrows the columns before the weights of the pixel centres are tested. All triangles draw on
 * one test budget, charged before a row is painted, so running out leaves no row half done.
 */
#include "convert/pdf2ofd/page/shading/mesh_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ofd::pdf2ofd {
namespace {

struct MeshPixelVertex {
  double x = 0;
  double y = 0;
  double r = 0, g = 0, b = 0;
};

// The x extent of the triangle's edges on the line y = `at`, with `at`
// held inside the triangle's rows so a centre just beyond a vertex that
// the tolerance still admits keeps a span.
std::pair<double, double> mesh_row_span(const std::array<MeshPixelVertex, 3>& v, double at) {
  const double lo_y = std::min({v[0].y, v[1].y, v[2].y});
  const double hi_y = std::max({v[0].y, v[1].y, v[2].y});
  at = std::clamp(at, lo_y, hi_y);
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (int e = 0; e < 3; ++e) {
    const MeshPixelVertex& p = v[e];
    const MeshPixelVertex& q = v[(e + 1) % 3];
    // `at` lies between the lowest and highest vertex, so at least one edge passes and replaces
    // the infinities.
    if (at < std::min(p.y, q.y) || at > std::max(p.y, q.y)) continue;
    // A level edge would divide by zero below, so both its ends count instead.
    if (p.y == q.y) {
      lo = std::min({lo, p.x, q.x});
      hi = std::max({hi, p.x, q.x});
      continue;
    }
    const double x = p.x + (at - p.y) * (q.x - p.x) / (q.y - p.y);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return {lo, hi};
}

// Weights may be slightly negative at an edge, so the sum is clamped before the cast.
std::uint8_t mesh_weighted_channel(double w0, double w1, double w2, double c0, double c1, double c2) {
  return static_cast<std::uint8_t>(std::clamp(std::round(w0 * c0 + w1 * c1 + w2 * c2), 0.0, 255.0));
}

}  // namespace

MeshRaster rasterize_mesh(std::span<const MeshVertex> vertices,
                          std::span<const std::array<std::uint32_t, 3>> triangles,
                          std::uint32_t width, std::uint32_t height, double x0, double y0, double w,
                          double h, std::uint64_t test_budget) {
  MeshRaster out;
  out.rgba.assign(std::size_t{width} * height * 4, 0);
  // Written as !(w > 0) so that NaN is refused too; the buffer already has its full size here.
  if (!(w > 0) || !(h > 0) || triangles.empty() || width == 0 || height == 0) return out;
  const double sx = width / w;
  const double sy = height / h;
  for (const auto& triangle : triangles) {
    if (std::ranges::any_of(triangle, [&](std::uint32_t i) { return i >= vertices.size(); })) continue;
    std::array<MeshPixelVertex, 3> v{};
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      const MeshVertex& m = vertices[triangle[k]];
      v[k] = MeshPixelVertex{(m.x - x0) * sx, (m.y - y0) * sy, double(m.r), double(m.g), double(m.b)};
      finite = finite && std::isfinite(v[k].x) && std::isfinite(v[k].y);
    }
    if (!finite) continue;
    // Twice the signed area. Its sign follows the winding and cancels in the weights, so both
    // windings paint.
    const double det = (v[1].y - v[2].y) * (v[0].x - v[2].x) + (v[2].x - v[1].x) * (v[0].y - v[2].y);
    if (std::abs(det) < 1e-12) continue;
    // These clamps keep the bounds inside the raster, which the casts to unsigned and the writes
    // through `line` depend on.
    const double top = std::max(0.0, std::floor(std::min({v[0].y, v[1].y, v[2].y})));
    const double bottom = std::min(std::ceil(std::max({v[0].y, v[1].y, v[2].y})), double(height) - 1);
    const double left = std::max(0.0, std::floor(std::min({v[0].x, v[1].x, v[2].x})));
    const double right = std::min(std::ceil(std::max({v[0].x, v[1].x, v[2].x})), double(width) - 1);
    if (top > bottom || left > right) continue;
    for (auto row = static_cast<std::uint32_t>(top); row <= static_cast<std::uint32_t>(bottom); ++row) {
      const double cy = row + 0.5;
      const auto [span_lo, span_hi] = mesh_row_span(v, cy);
      const double first = std::max(left, std::floor(span_lo) - 1);
      const double last = std::min(right, std::ceil(span_hi) + 1);
      // Columns 3 to 7 cost 5 tests. A row with no columns still costs 1, so the budget also
      // bounds the rows walked.
      const std::uint64_t tests = first > last ? 1 : static_cast<std::uint64_t>(last - first) + 1;
      if (tests > test_budget) {
        out.complete = false;
        return out;
      }
      test_budget -= tests;
      if (first > last) continue;
      std::uint8_t* line = out.rgba.data() + std::size_t{row} * width * 4;
      for (auto col = static_cast<std::uint32_t>(first); col <= static_cast<std::uint32_t>(last); ++col) {
        const double cx = col + 0.5;
        const double w0 = ((v[1].y - v[2].y) * (cx - v[2].x) + (v[2].x - v[1].x) * (cy - v[2].y)) / det;
        const double w1 = ((v[2].y - v[0].y) * (cx - v[2].x) + (v[0].x - v[2].x) * (cy - v[2].y)) / det;
        const double w2 = 1 - w0 - w1;
        if (w0 < -1e-6 || w1 < -1e-6 || w2 < -1e-6) continue;
        std::uint8_t* px = line + std::size_t{col} * 4;
        px[0] = mesh_weighted_channel(w0, w1, w2, v[0].r, v[1].r, v[2].r);
        px[1] = mesh_weighted_channel(w0, w1, w2, v[0].g, v[1].g, v[2].g);
        px[2] = mesh_weighted_channel(w0, w1, w2, v[0].b, v[1].b, v[2].b);
        px[3] = 255;
      }
    }
  }
  return out;
}

}  // namespace ofd::pdf2ofd
