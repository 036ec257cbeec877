// Triangles with vertex colours painted into a straight RGBA raster over a
// box (Gouraud shading): rows top to bottom, row 0 at the box's y0, y
// growing downwards, four bytes R, G, B, A per pixel.
//
// A pixel is covered when the three barycentric weights of its centre are
// all at least -1e-6, so points on an edge two triangles share belong to
// both and no pixel along it stays unpainted. A covered pixel gets the
// weight-sum of the vertex colours, rounded, and alpha 255; later
// triangles overwrite earlier ones; nothing is anti-aliased or blended.
// Uncovered pixels stay (0, 0, 0, 0). Triangles with an index outside the
// vertices, a coordinate that is not finite in pixel space, or twice their
// pixel area below 1e-12 paint nothing.
//
// Each triangle tests only the pixels of its rows that its edges can
// reach (one pixel of margin on both sides of each row's span), and every
// test counts against a budget (kMeshPixelTestBudget for the converter):
// when it runs out the remaining triangles are left out and the result
// says so.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/pdf2ofd/page/shading/mesh_triangulate.h"

namespace ofd::pdf2ofd {

struct MeshRaster {
  std::vector<std::uint8_t> rgba;  // width x height x 4
  bool complete = true;            // false: the test budget ran out
};

// The box (x0, y0, w, h) is in the vertices' units; an empty box (w or h
// not above 0) or no triangles give the transparent raster.
MeshRaster rasterize_mesh(std::span<const MeshVertex> vertices,
                          std::span<const std::array<std::uint32_t, 3>> triangles,
                          std::uint32_t width, std::uint32_t height, double x0, double y0, double w,
                          double h, std::uint64_t test_budget);

}  // namespace ofd::pdf2ofd
