/*
 * Turns a packed mesh stream into an indexed triangle list. triangulate_mesh checks the Decode
 * array and picks a decoder by shading type; each decoder walks the data with its own bit cursor
 * and appends to one TriangleMesh. Free-form and lattice meshes read whole vertices through
 * read_mesh_vertex and mesh_vertex_color, while patches read points and colours separately,
 * because the stream holds all points of a patch before its colours. Triangles refer to vertices
 * by index, so vertices are only ever appended.
 */
#include "convert/pdf2ofd/page/shading/mesh_triangulate.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "convert/pdf2ofd/page/shading/shading_color_space.h"

namespace ofd::pdf2ofd {
namespace {

// `bits` must be 1 to 32: 0 would make max zero, and the 64-bit shift is what lets 32 work. With 8
// bits and a range of 0 to 100, raw 51 gives 51 * 100 / 255 = 20.
double mesh_decode_field(std::uint32_t raw, std::uint32_t bits, double lo, double hi) {
  const double max = static_cast<double>((std::uint64_t{1} << bits) - 1);
  return lo + static_cast<double>(raw) * (hi - lo) / max;
}

bool mesh_field_bits_ok(std::uint32_t bits) { return bits >= 1 && bits <= 32; }

// Axis 0 uses decode[0] and decode[1], axis 1 uses decode[2] and decode[3]. The cursor moves on,
// so x must be read before y.
std::optional<double> mesh_read_coordinate(const MeshShading& s, ShadingBitCursor& cursor, std::size_t axis) {
  const std::optional<std::uint32_t> raw = cursor.read(s.bits_per_coordinate);
  if (!raw) return std::nullopt;
  return mesh_decode_field(*raw, s.bits_per_coordinate, s.decode[2 * axis], s.decode[2 * axis + 1]);
}

// Colour pairs start after the four coordinate entries, so value 1 uses decode[6] and decode[7].
// The size test in triangulate_mesh keeps these indices in range.
std::optional<std::vector<double>> mesh_read_color_values(const MeshShading& s, ShadingBitCursor& cursor) {
  std::vector<double> values(s.component_count);
  for (std::size_t i = 0; i < s.component_count; ++i) {
    const std::optional<std::uint32_t> raw = cursor.read(s.bits_per_component);
    if (!raw) return std::nullopt;
    values[i] = mesh_decode_field(*raw, s.bits_per_component, s.decode[4 + 2 * i], s.decode[5 + 2 * i]);
  }
  return values;
}

MeshVertex mesh_vertex_of(double x, double y, std::uint32_t rgb) {
  return MeshVertex{x, y, rgb24_red(rgb), rgb24_green(rgb), rgb24_blue(rgb)};
}

std::uint8_t mesh_mean_channel(double sum, double count) {
  return static_cast<std::uint8_t>(std::clamp(std::round(sum / count), 0.0, 255.0));
}

// Reads one vertex and its colour; false when either fails.
bool mesh_append_vertex(const MeshShading& s, ShadingBitCursor& cursor, TriangleMesh& mesh) {
  // Nothing is appended until both position and colour are known, so a failure leaves the vertex
  // list as it was, though the cursor may have moved.
  std::optional<DecodedMeshVertex> v = read_mesh_vertex(s, cursor);
  if (!v) return false;
  const std::optional<std::uint32_t> rgb = mesh_vertex_color(s, v->values);
  if (!rgb) return false;
  mesh.vertices.push_back(mesh_vertex_of(v->x, v->y, *rgb));
  return true;
}

bool mesh_over_bounds(const TriangleMesh& mesh) {
  return mesh.vertices.size() > kMaxMeshVertices || mesh.triangles.size() > kMaxMeshTriangles;
}

// The vertex bound keeps indices far below 2^32, so the narrowing loses nothing.
std::uint32_t mesh_index(std::size_t i) { return static_cast<std::uint32_t>(i); }

// Has no result to report: every return simply keeps the triangles already in `mesh`. Each pass
// reads at least one flag bit, so the loop ends with the data.
void decode_free_form(const MeshShading& s, TriangleMesh& mesh) {
  ShadingBitCursor cursor(*s.data);
  std::optional<std::array<std::uint32_t, 3>> previous;
  while (cursor.has_bits()) {
    if (mesh_over_bounds(mesh) || !mesh_field_bits_ok(s.bits_per_flag)) return;
    const std::optional<std::uint32_t> flag = cursor.read(s.bits_per_flag);
    if (!flag) return;
    // A flag of 5 therefore acts as 1, and 4 starts a new triangle.
    const std::uint32_t f = *flag & 3;
    if (f != 0 && !previous) return;
    std::array<std::uint32_t, 3> triangle{};
    if (f == 0) {
      const std::size_t first = mesh.vertices.size();
      for (int i = 0; i < 3; ++i) {
        if (i > 0 && !cursor.read(s.bits_per_flag)) return;
        // Vertices already read for an unfinished triangle stay in the list, but no triangle
        // refers to them.
        if (!mesh_append_vertex(s, cursor, mesh)) return;
      }
      triangle = {mesh_index(first), mesh_index(first + 1), mesh_index(first + 2)};
    } else {
      if (!mesh_append_vertex(s, cursor, mesh)) return;
      const std::uint32_t v = mesh_index(mesh.vertices.size() - 1);
      // With previous (0, 1, 2) and new vertex 3, flag 1 gives (1, 2, 3), flag 2 gives (2, 0, 3)
      // and flag 3 gives (0, 1, 3).
      const auto [a, b, c] = *previous;
      if (f == 1) triangle = {b, c, v};
      if (f == 2) triangle = {c, a, v};
      if (f == 3) triangle = {a, b, v};
    }
    const bool finite = std::ranges::all_of(triangle, [&](std::uint32_t i) {
      return std::isfinite(mesh.vertices[i].x);
    });
    if (finite) mesh.triangles.push_back(triangle);
    previous = triangle;
  }
}

// Works in two passes: all rows are read first, then the cells are built. Centre vertices thus
// land behind every row vertex and the offsets in row_starts stay valid.
bool decode_lattice(const MeshShading& s, TriangleMesh& mesh) {
  ShadingBitCursor cursor(*s.data);
  std::vector<std::size_t> row_starts;
  const std::size_t per_row = s.vertices_per_row;
  while (cursor.has_bits()) {
    if (mesh_over_bounds(mesh)) return false;
    row_starts.push_back(mesh.vertices.size());
    for (std::size_t k = 0; k < per_row; ++k) {
      if (mesh.vertices.size() > kMaxMeshVertices) return false;
      if (!mesh_append_vertex(s, cursor, mesh)) return false;
    }
  }
  // Written as r + 1 < size because size - 1 would wrap round for an empty list. A single row
  // gives no cells, and so no mesh.
  for (std::size_t r = 0; r + 1 < row_starts.size(); ++r) {
    if (mesh.triangles.size() > kMaxMeshTriangles) return false;
    for (std::size_t k = 0; k + 1 < per_row; ++k) {
      // With 3 vertices per row and rows starting at 0 and 3, the cell at k = 1 has tl 1, tr 2, bl
      // 4 and br 5.
      const std::uint32_t tl = mesh_index(row_starts[r] + k);
      const std::uint32_t tr = tl + 1;
      const std::uint32_t bl = mesh_index(row_starts[r + 1] + k);
      const std::uint32_t br = bl + 1;
      const std::array<std::uint32_t, 4> corners{tl, tr, br, bl};
      if (std::ranges::any_of(corners, [&](std::uint32_t i) { return !std::isfinite(mesh.vertices[i].x); }))
        continue;
      double x = 0, y = 0, red = 0, green = 0, blue = 0;
      for (std::uint32_t i : corners) {
        const MeshVertex& v = mesh.vertices[i];
        x += v.x;
        y += v.y;
        red += v.r;
        green += v.g;
        blue += v.b;
      }
      // The index is taken before the push, so it names the vertex about to be added.
      const std::uint32_t centre = mesh_index(mesh.vertices.size());
      mesh.vertices.push_back(MeshVertex{x / 4, y / 4, mesh_mean_channel(red, 4), mesh_mean_channel(green, 4),
                                         mesh_mean_channel(blue, 4)});
      mesh.triangles.push_back({tl, tr, centre});
      mesh.triangles.push_back({tr, br, centre});
      mesh.triangles.push_back({br, bl, centre});
      mesh.triangles.push_back({bl, tl, centre});
    }
  }
  return true;
}

// Positions in row-major order (4 i + j for p_ij) of the points a patch
// writes after its shared edge (every flag) and of the four it writes
// first under flag 0, in stream order.
constexpr std::array<int, 4> kFirstEdge{0, 1, 2, 3};                   // p00 p01 p02 p03
constexpr std::array<int, 8> kBoundaryRest{7, 11, 15, 14, 13, 12, 8, 4};  // p13 .. p10
constexpr std::array<int, 4> kTensorInner{5, 6, 10, 9};                // p11 p12 p22 p21
// The previous patch's points and corner colours that become p00..p03 and
// c00, c03 under flags 1, 2, 3. Corners: 0 c00, 1 c03, 2 c33, 3 c30.
constexpr std::array<std::array<int, 4>, 3> kSharedEdge{{{3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}}};
constexpr std::array<std::array<int, 2>, 3> kSharedColors{{{1, 2}, {2, 3}, {3, 0}}};

// Cubic Bernstein weight. The four weights sum to 1 for any t (at 0.5 they are 0.125, 0.375,
// 0.375, 0.125), and at t = 0 or 1 only one is left, so the surface passes through the corner
// points.
double mesh_bernstein(int i, double t) {
  const double s = 1 - t;
  switch (i) {
    case 0: return s * s * s;
    case 1: return 3 * t * s * s;
    case 2: return 3 * t * t * s;
    default: return t * t * t;
  }
}

// Samples the surface on a grid: u runs along the first index of p_ij and changes fastest in the
// vertex list, v runs along the second index. `base` is noted first because earlier patches
// already fill the list.
void append_patch_surface(const std::array<MeshPoint, 16>& p, const std::array<std::uint32_t, 4>& c,
                          TriangleMesh& mesh) {
  const std::size_t base = mesh.vertices.size();
  for (int a = 0; a <= 16; ++a) {
    const double v = a / 16.0;
    for (int b = 0; b <= 16; ++b) {
      const double u = b / 16.0;
      double x = 0, y = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          const double w = mesh_bernstein(i, u) * mesh_bernstein(j, v);
          x += w * p[4 * i + j].x;
          y += w * p[4 * i + j].y;
        }
      }
      // c00 at u = v = 0, c30 at u = 1, c03 at v = 1, c33 at both.
      const double w00 = (1 - u) * (1 - v), w30 = u * (1 - v), w03 = (1 - u) * v, w33 = u * v;
      // The colours are stored in the order c00, c03, c33, c30, which is why c[3] goes with w30
      // and c[1] with w03.
      const auto channel = [&](std::uint8_t (*pick)(std::uint32_t)) {
        const double sum = w00 * pick(c[0]) + w30 * pick(c[3]) + w03 * pick(c[1]) + w33 * pick(c[2]);
        return static_cast<std::uint8_t>(std::clamp(std::round(sum), 0.0, 255.0));
      };
      mesh.vertices.push_back(MeshVertex{x, y, channel(rgb24_red), channel(rgb24_green), channel(rgb24_blue)});
    }
  }
  for (std::uint32_t a = 0; a < 16; ++a) {
    for (std::uint32_t b = 0; b < 16; ++b) {
      // A row holds 17 vertices, so k + 1 is the next u, k + 17 the next v and k + 18 the opposite
      // corner. Both triangles share the diagonal from k to k + 18. For a = 1, b = 2, k is base +
      // 19.
      const std::uint32_t k = mesh_index(base) + 17 * a + b;
      mesh.triangles.push_back({k, k + 1, k + 18});
      mesh.triangles.push_back({k, k + 18, k + 17});
    }
  }
}

// Returning true keeps the patches built so far; returning false makes triangulate_mesh discard
// the whole mesh.
bool decode_patches(const MeshShading& s, TriangleMesh& mesh) {
  ShadingBitCursor cursor(*s.data);
  const bool tensor = s.shading_type == 7;
  std::optional<std::array<MeshPoint, 16>> previous_points;
  std::array<std::uint32_t, 4> previous_colors{};
  const auto read_point = [&](MeshPoint& out) {
    const std::optional<double> x = mesh_read_coordinate(s, cursor, 0);
    if (!x) return false;
    const std::optional<double> y = mesh_read_coordinate(s, cursor, 1);
    if (!y) return false;
    out = MeshPoint{*x, *y};
    return true;
  };
  const auto read_color = [&](std::uint32_t& out) {
    std::optional<std::vector<double>> values = mesh_read_color_values(s, cursor);
    if (!values) return false;
    const std::optional<std::uint32_t> rgb = mesh_vertex_color(s, *values);
    if (!rgb) return false;
    out = *rgb;
    return true;
  };
  while (cursor.has_bits()) {
    if (mesh_over_bounds(mesh)) return false;
    if (!mesh_field_bits_ok(s.bits_per_flag)) return true;
    const std::optional<std::uint32_t> flag = cursor.read(s.bits_per_flag);
    if (!flag) return true;
    // The flag is not masked here as it is for free-form triangles. The test also keeps `shared`
    // within the two sharing tables.
    if (*flag >= 4) return false;
    if (*flag != 0 && !previous_points) return true;
    // Patches do not pass through read_mesh_vertex, so the widths it would refuse are tested here.
    if (!mesh_field_bits_ok(s.bits_per_coordinate) || !mesh_field_bits_ok(s.bits_per_component))
      return true;
    std::array<MeshPoint, 16> p{};
    std::array<std::uint32_t, 4> c{};  // c00, c03, c33, c30
    if (*flag == 0) {
      for (int i : kFirstEdge) {
        if (!read_point(p[i])) return true;
      }
    } else {
      const std::size_t shared = *flag - 1;
      // For flag 2, `shared` is 1: the old p33, p32, p31, p30 become p00 to p03, and the old c33
      // and c30 become c00 and c03.
      for (std::size_t i = 0; i < 4; ++i) p[kFirstEdge[i]] = (*previous_points)[kSharedEdge[shared][i]];
      c[0] = previous_colors[kSharedColors[shared][0]];
      c[1] = previous_colors[kSharedColors[shared][1]];
    }
    // The reads must keep this order: boundary, inner points, colours. A new patch reads 12 points
    // (16 for a tensor patch) and 4 colours, a sharing one 8 (or 12) points and 2 colours.
    for (int i : kBoundaryRest) {
      if (!read_point(p[i])) return true;
    }
    if (tensor) {
      for (int i : kTensorInner) {
        if (!read_point(p[i])) return true;
      }
    }
    for (std::size_t i = *flag == 0 ? 0 : 2; i < 4; ++i) {
      if (!read_color(c[i])) return true;
    }
    // Needs the full boundary, shared edge included. Each call is the same formula turned to the
    // nearest corner, so p[5], which is p11, starts from corner 0.
    if (!tensor) {
      p[5] = coons_interior_point(p, {0, 1, 4, 3, 12, 7, 13, 15});
      p[6] = coons_interior_point(p, {3, 2, 7, 0, 15, 4, 14, 12});
      p[9] = coons_interior_point(p, {12, 13, 8, 15, 0, 11, 1, 3});
      p[10] = coons_interior_point(p, {15, 14, 11, 12, 3, 8, 2, 0});
    }
    // Saved before the finite test, because the next patch may share an edge with one that is
    // skipped.
    previous_points = p;
    previous_colors = c;
    if (std::ranges::any_of(p, [](const MeshPoint& q) { return !std::isfinite(q.x) || !std::isfinite(q.y); }))
      continue;
    append_patch_surface(p, c, mesh);
  }
  return true;
}

}  // namespace

std::optional<DecodedMeshVertex> read_mesh_vertex(const MeshShading& shading,
                                                  ShadingBitCursor& cursor) {
  if (!mesh_field_bits_ok(shading.bits_per_coordinate)) return std::nullopt;
  // The component width matters only when there are colour values to read.
  if (shading.component_count >= 1 && !mesh_field_bits_ok(shading.bits_per_component))
    return std::nullopt;
  DecodedMeshVertex v;
  const std::optional<double> x = mesh_read_coordinate(shading, cursor, 0);
  if (!x) return std::nullopt;
  const std::optional<double> y = mesh_read_coordinate(shading, cursor, 1);
  if (!y) return std::nullopt;
  std::optional<std::vector<double>> values = mesh_read_color_values(shading, cursor);
  if (!values) return std::nullopt;
  v.x = *x;
  v.y = *y;
  v.values = std::move(*values);
  return v;
}

std::optional<std::uint32_t> mesh_vertex_color(const MeshShading& shading,
                                               const std::vector<double>& values) {
  // Without a function the decoded values are the colour components themselves, narrowed to float
  // for the colour space.
  if (!shading.function) {
    std::vector<float> narrowed(values.begin(), values.end());
    return shading_color_to_rgb24(shading.color_space, narrowed);
  }
  if (values.size() != 1) return std::nullopt;
  const std::optional<std::vector<float>> outputs = eval_shading_function(*shading.function, values);
  if (!outputs) return std::nullopt;
  // One non-finite output leaves the vertex without a colour, which ends or fails the decode
  // depending on the mesh type.
  for (float v : *outputs) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return shading_color_to_rgb24(shading.color_space, *outputs);
}

// The weights add up to -4 + 12 - 4 + 6 - 1 = 9, so after the division they sum to 1 and moving
// the boundary moves the inner point equally. The member pointer runs the same sum for x and y.
MeshPoint coons_interior_point(const std::array<MeshPoint, 16>& p, const std::array<int, 8>& idx) {
  // corner, its two edge neighbours, the far ends of those edges, the
  // points beside the far ends, the opposite corner
  const auto combine = [&](double MeshPoint::*axis) {
    return (-4 * (p[idx[0]].*axis) + 6 * (p[idx[1]].*axis + p[idx[2]].*axis) -
            2 * (p[idx[3]].*axis + p[idx[4]].*axis) + 3 * (p[idx[5]].*axis + p[idx[6]].*axis) -
            p[idx[7]].*axis) /
           9;
  };
  return MeshPoint{combine(&MeshPoint::x), combine(&MeshPoint::y)};
}

std::optional<TriangleMesh> triangulate_mesh(const MeshShading& shading) {
  // Three components need 4 + 6 = 10 Decode entries; the decoders index the array without further
  // tests.
  if (!shading.data || shading.decode.size() < 4 + 2 * shading.component_count) return std::nullopt;
  TriangleMesh mesh;
  switch (shading.shading_type) {
    case 4: decode_free_form(shading, mesh); break;
    case 5:
      // A row length of 0 would read no bits and never end the row loop, and a length of 1 has no
      // cells.
      if (shading.vertices_per_row < 2 || !decode_lattice(shading, mesh)) return std::nullopt;
      break;
    case 6:
    case 7:
      if (!decode_patches(shading, mesh)) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  if (mesh.triangles.empty()) return std::nullopt;
  return mesh;
}

}  // namespace ofd::pdf2ofd
