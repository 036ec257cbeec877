// Mesh shadings (ShadingType 4 free-form triangles, 5 lattice, 6 Coons
// patches, 7 tensor-product patches) decoded into triangles with one RGB
// colour per vertex.
//
// The data is read as bit fields (shading_bits.h) with no alignment
// anywhere: flags, coordinates and colour values of consecutive vertices
// and patches follow one another bit after bit. A field of b bits decodes
// as Dmin + v (Dmax - Dmin) / (2^b - 1) with its Decode pair: x the first,
// y the second, colour value i the pair 2 + i.
//
// Colours are fixed per vertex: with a /Function the single parametric
// value is evaluated at the vertex (a function with more than one value
// per vertex gives no colour) and RGB is interpolated between vertices.
//
// Types:
//   4  a flag per vertex, only its low two bits read: 0 starts a triangle
//      of three vertices (the flags of the second and third skipped), 1
//      continues with (b, c, new), 2 with (c, a, new), 3 with (a, b, new);
//      a triangle with a non-finite x is dropped but still continues
//   5  rows of VerticesPerRow vertices; each cell of two rows becomes four
//      triangles around a centre vertex (the mean of its corners); a cell
//      with a non-finite x is skipped
//   6, 7  a flag per patch (0 new, 1..3 sharing an edge and its two
//      colours with the previous patch as ISO 32000-1 8.7.4.5.7 lays out);
//      type 6 computes its four inner points from the boundary; each patch
//      becomes 17 x 17 vertices of its surface and 512 triangles, colours
//      bilinear between the four corners; a patch with a non-finite point
//      is skipped but still shares its edge
// Bounds: 200,000 vertices and 400,000 triangles, tested before each flag,
// row or patch (so a mesh may end a little above either), and for type 5
// also while a row is read, so one long row cannot pass the vertex bound.
//
// Outcomes ("stop" keeps the triangles built so far, "fail" gives none):
//   type 4: stops at the bounds, a BitsPerFlag outside 1..32, data that
//     end inside a flag or vertex, a first flag that is not 0, a colour
//     that does not compute
//   type 5: fails at the bounds, on any vertex that does not read or
//     colour (trailing bits that make no whole row included)
//   types 6, 7: fail at the bounds and on a flag of 4 or more; stop at a
//     BitsPerFlag outside 1..32, data that end inside a patch, a first flag
//     that is not 0, a colour that does not compute
// A mesh without any triangle is none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/shading/shading_bits.h"
#include "convert/pdf2ofd/page/shading/shading_parse.h"

namespace ofd::pdf2ofd {

struct MeshVertex {
  double x = 0;  // shading space as decoded (page millimetres once mapped)
  double y = 0;
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// A control point of a patch, in shading space.
struct MeshPoint {
  double x = 0;
  double y = 0;
};

struct TriangleMesh {
  std::vector<MeshVertex> vertices;
  // Indices into `vertices`; the order is the painting order.
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

std::optional<TriangleMesh> triangulate_mesh(const MeshShading& shading);

// One vertex of type 4 or 5: x, y, then the colour values, decoded.
struct DecodedMeshVertex {
  double x = 0;
  double y = 0;
  std::vector<double> values;
};
std::optional<DecodedMeshVertex> read_mesh_vertex(const MeshShading& shading,
                                                  ShadingBitCursor& cursor);

// The 24-bit colour of a vertex's decoded colour values.
std::optional<std::uint32_t> mesh_vertex_color(const MeshShading& shading,
                                               const std::vector<double>& values);

// An inner control point of a Coons patch from the sixteen points in
// row-major order (index 4 i + j for p_ij): the formula of ISO 32000-1
// 8.7.4.5.7 turned to one corner, `idx` naming that corner, its two edge
// neighbours, the far ends of those edges, the points next to the far
// ends and the opposite corner.
MeshPoint coons_interior_point(const std::array<MeshPoint, 16>& points, const std::array<int, 8>& idx);

}  // namespace ofd::pdf2ofd
