/*
 * Draws a mesh shading as one raster image. The mesh is decoded into triangles, its vertices are
 * mapped to page millimetres, a box is put around them and cut to the path's bounds, and the
 * triangles are rastered over that box. Colour work is charged before decoding and pixels before
 * rastering, so a mesh that costs too much stops ahead of the expensive step.
 */
#include "convert/pdf2ofd/page/paint/mesh_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/paint/shading_raster.h"
#include "convert/pdf2ofd/page/shading/mesh_raster.h"
#include "convert/pdf2ofd/page/shading/mesh_triangulate.h"
#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {
namespace {

void mesh_paint_warning(PageContext& ctx, std::string message) {
  push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, std::move(message));
}

// max and min where a NaN operand is ignored.
double mesh_box_max(double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b); }
// With two NaN operands the result is NaN; with one, the other operand wins, so a box that starts
// at infinity is not spoilt by a bad vertex.
double mesh_box_min(double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::min(a, b); }

// What the vertex colours of a mesh may cost at most: each colour reads
// the component values of one vertex or patch corner (so the data bound
// their number), and decoding stops soon after the vertex limit (a patch
// of 289 vertices reads at most four colours; a lattice may finish a row
// past the limit).
std::uint64_t mesh_color_work(const MeshShading& mesh) {
  const std::uint64_t bits = std::uint64_t{mesh.data ? mesh.data->size() : 0} * 8;
  // Both uses of max keep the divisor above 0 when a count or depth is 0. Coordinates and flags
  // are left out, so the estimate errs upwards: three components of 8 bits make 24 bits, and 1200
  // bytes count as 400 colours.
  const std::uint64_t per_color = std::max<std::uint64_t>(1, std::uint64_t{mesh.component_count} *
                                                                  std::max<std::uint32_t>(mesh.bits_per_component, 1));
  std::uint64_t colors = bits / per_color;
  const bool patches = mesh.shading_type == 6 || mesh.shading_type == 7;
  // The + 2 covers the remainder the division drops and the patch that crosses the limit; the 3 is
  // a single triangle's vertices.
  const std::uint64_t most = patches ? 4 * (kMaxMeshVertices / 289 + 2)
                                     : kMaxMeshVertices + std::max<std::uint64_t>(mesh.vertices_per_row, 3);
  colors = std::min(colors, most);
  const std::uint64_t each =
      (mesh.function ? shading_function_cost(*mesh.function) : 0) + shading_space_cost(mesh.color_space);
  // Saturates instead of wrapping, as a wrapped product would pass for a cheap mesh. The inner max
  // avoids dividing by 0 when a colour costs nothing.
  return colors > UINT64_MAX / std::max<std::uint64_t>(each, 1) ? UINT64_MAX : colors * each;
}

}  // namespace

void convert_mesh_shading(PageContext& ctx, const MeshShading& mesh, const CtMatrix& matrix,
                          const std::vector<PathCmd>* path) {
  if (!take_shading_work(ctx, mesh_color_work(mesh))) return;
  std::optional<TriangleMesh> triangles = triangulate_mesh(mesh);
  if (!triangles) {
    mesh_paint_warning(ctx, fmt::format("mesh 渐变（Type {}）数据流解码失败，已跳过", mesh.shading_type));
    return;
  }
  // A maximum over the meshes, not a sum, taken before any cut to the path, so a mesh that ends up
  // drawing nothing counts too.
  ctx.report.peak_mesh_triangles =
      std::max<std::uint64_t>(ctx.report.peak_mesh_triangles, triangles->triangles.size());
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  // Mapped in place, because rasterize_mesh takes these vertices together with a box in
  // millimetres.
  for (MeshVertex& v : triangles->vertices) {
    const StPos p = transform_point(matrix, v.x, v.y);
    v.x = p.first;
    v.y = p.second;
    x0 = mesh_box_min(x0, v.x);
    x1 = mesh_box_max(x1, v.x);
    y0 = mesh_box_min(y0, v.y);
    y1 = mesh_box_max(y1, v.y);
  }
  // Still infinite when no vertex had a usable x. The other three sides are left to the tests
  // further down.
  if (!std::isfinite(x0)) return;
  std::vector<Clip> path_clip;
  if (path != nullptr) {
    std::vector<PathCmd> mapped = *path;
    // The path already went through the ctm, so it needs only the base matrix; `matrix` belongs to
    // the mesh.
    transform_path(mapped, ctx.base_ctm);
    const StBox b = path_bounds(mapped);
    // Larger minimum and smaller maximum give the overlap: a mesh over 10..50 and a path over
    // 30..80 leave 30..50.
    x0 = mesh_box_max(x0, b.x);
    y0 = mesh_box_max(y0, b.y);
    x1 = mesh_box_min(x1, b.x + b.w);
    y1 = mesh_box_min(y1, b.y + b.h);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
      mesh_paint_warning(ctx, fmt::format("mesh 渐变与路径交集坐标非有限（{},{},{},{}），已跳过",
                                    shading_number_text(x0), shading_number_text(y0),
                                    shading_number_text(x1), shading_number_text(y1)));
      return;
    }
    if (x0 >= x1 || y0 >= y1) return;
    Clip clip;
    clip.cmds = std::move(mapped);
    // The clip is made relative to the image box's corner: with the corner at (30, 10), the point
    // (35, 20) becomes (5, 10).
    transform_path(clip.cmds, CtMatrix{1, 0, 0, 1, -x0, -y0});
    clip.trans_flag = true;
    path_clip.push_back(std::move(clip));
  }
  const double w = x1 - x0, h = y1 - y0;
  // Catches what the path branch did not see, such as a mesh without a path whose vertices lie on
  // one vertical line (w is 0).
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return;
  const std::uint32_t width = shading_raster_side(w, kShadingRasterCap);
  const std::uint32_t height = shading_raster_side(h, kShadingRasterCap);
  if (!take_shading_pixels(ctx, std::uint64_t{width} * height)) return;
  MeshRaster raster = rasterize_mesh(triangles->vertices, triangles->triangles, width, height, x0, y0, w,
                                     h, kMeshPixelTestBudget);
  // Only warns: the triangles drawn before the budget ran out are still placed.
  if (!raster.complete) {
    mesh_paint_warning(ctx, fmt::format("mesh 渐变像素测试超过 {} 次，其余三角形已跳过", kMeshPixelTestBudget));
  }
  place_shading_raster(ctx, raster.rgba, width, height, StBox{x0, y0, w, h}, std::nullopt,
                       std::move(path_clip));
}

}  // namespace ofd::pdf2ofd
