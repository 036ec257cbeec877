// Mesh shadings decoded into triangles (types 4 to 7, with their bounds and
// refusals) and painted into a raster. The data is written in the test
// with a bit writer, field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/shading/mesh_raster.h"
#include "convert/pdf2ofd/page/shading/mesh_triangulate.h"
#include "convert/pdf2ofd/tests/shading_fixtures.h"

namespace ofd::pdf2ofd::mesh_test {
namespace {

using shading_fixtures::BitWriter;
using Triangle = std::array<std::uint32_t, 3>;

// A gray mesh with 8-bit fields and Decode [0 255 0 255 0 1]: coordinates
// read as written, one colour value per vertex.
MeshShading gray_mesh(std::uint8_t type, const BitWriter& data, std::uint32_t flag_bits = 8) {
  MeshShading m;
  m.shading_type = type;
  m.color_space.value = ShadingColorSpace::Gray{};
  // With 8-bit fields the range 0 to 255 maps each coordinate to itself, while the colour is
  // divided by 255: a stored 51 becomes gray 0.2.
  m.decode = {0, 255, 0, 255, 0, 1};
  m.component_count = 1;
  m.bits_per_coordinate = 8;
  m.bits_per_component = 8;
  // The width has to match the one used when the flags were written, or every field after the
  // first flag is read from the wrong bits.
  m.bits_per_flag = flag_bits;
  // The bytes are copied into a vector the mesh shares, so it stays valid after the writer is
  // gone.
  m.data = std::make_shared<const std::vector<std::uint8_t>>(data.bytes().begin(), data.bytes().end());
  return m;
}

void vertex(BitWriter& w, std::uint8_t x, std::uint8_t y, std::uint8_t gray) { w.put(x, 8).put(y, 8).put(gray, 8); }

// A type 4 record: the flag, then one vertex (or, for flag 0, three, with
// the ignored flags of the second and third).
void free_form(BitWriter& w, std::uint32_t flag, std::uint8_t x, std::uint8_t y, unsigned flag_bits = 8) {
  w.put(flag, flag_bits);
  // The gray repeats x, so in the function test below the x of a vertex is also its parameter: x =
  // 40 gives t = 40/255.
  vertex(w, x, y, x);
}
// Writes the triangle A (0, 0), B (10, 0), C (0, 10), which become vertices 0, 1 and 2. Records
// appended with free_form() continue from it.
void free_form_start(BitWriter& w, unsigned flag_bits = 8) {
  w.put(0, flag_bits);
  vertex(w, 0, 0, 0);
  w.put(0, flag_bits);
  vertex(w, 10, 0, 10);
  w.put(0, flag_bits);
  vertex(w, 0, 10, 0);
}

TEST(MeshTriangulate, FreeFormFlags) {
  {
    SCOPED_TRACE("trailing bits that make no flag and vertex are ignored");
    BitWriter w;
    free_form_start(w);
    // These 13 bits are fewer than the 32 that a flag and vertex take here, so the mesh ends after
    // the first triangle.
    w.put(1, 8).put(3, 5);
    const auto mesh = triangulate_mesh(gray_mesh(4, w));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangles, (std::vector<Triangle>{{0, 1, 2}}));
  }
  {
    SCOPED_TRACE("flags 0, 2, 1 give (A B C), (C A D), (A D E)");
    BitWriter w;
    free_form_start(w);
    free_form(w, 2, 20, 20);
    free_form(w, 1, 30, 30);
    const auto mesh = triangulate_mesh(gray_mesh(4, w));
    ASSERT_TRUE(mesh);
    // Flag 2 keeps C and A (2, 0) and adds D as 3. Flag 1 then keeps the last two vertices of that
    // new triangle, A and D, and adds E as 4.
    EXPECT_EQ(mesh->triangles, (std::vector<Triangle>{{0, 1, 2}, {2, 0, 3}, {0, 3, 4}}));
  }
  {
    SCOPED_TRACE("only the low two bits count: 5 is 1, 4 starts a new triangle");
    BitWriter w;
    free_form_start(w, 3);
    // 5 is 101 in binary and its low bits are 01, so B and C are kept. The 4 below is 100, with
    // low bits 00, and so needs three vertices of its own.
    free_form(w, 5, 20, 20, 3);
    w.put(4, 3);
    vertex(w, 1, 1, 1);
    w.put(0, 3);
    vertex(w, 2, 2, 2);
    w.put(0, 3);
    vertex(w, 3, 1, 3);
    const auto mesh = triangulate_mesh(gray_mesh(4, w, 3));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}, {4, 5, 6}}));
  }
  {
    SCOPED_TRACE("a first flag that is not 0 gives no mesh");
    BitWriter w;
    // Flag 1 continues an earlier triangle and there is none yet. The valid triangle written after
    // it does not rescue the mesh.
    free_form(w, 1, 0, 0);
    free_form_start(w);
    EXPECT_FALSE(triangulate_mesh(gray_mesh(4, w)));
  }
  {
    SCOPED_TRACE("a BitsPerFlag outside 1..32 stops before any triangle");
    BitWriter w;
    free_form_start(w);
    // The data are well formed with 8-bit flags, so the declared width of 33 alone causes the
    // refusal.
    EXPECT_FALSE(triangulate_mesh(gray_mesh(4, w, 33)));
  }
}

// t below 0.5 maps to t / 2 as gray; from 0.5 on the second piece
// overflows single precision, so its colour does not compute.
const std::vector<pdf2ofd_fixtures::Obj> kHalfThenOverflow{
    {10, "<< /FunctionType 3 /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 0.5 0 1] >>"},
    {11, "<< /FunctionType 2 /C0 [0] /C1 [0.5] >>"},
    {12, "<< /FunctionType 2 /C0 [-300000000000000000000000000000000000000.0] "
         "/C1 [300000000000000000000000000000000000000.0] >>"}};

TEST(MeshTriangulate, VertexColoursThroughTheFunction) {
  shading_fixtures::ObjectFile file(kHalfThenOverflow);
  // Object 10 joins the two others at t = 0.5. The second one's end values lie 6e38 apart, beyond
  // the single-precision limit of about 3.4e38.
  const std::optional<ShadingFunction> function = parse_pdf_function(file.object(10), file.resolver(), 0);
  ASSERT_TRUE(function);
  {
    SCOPED_TRACE("type 4: the colour that does not compute ends the mesh there");
    BitWriter w;
    free_form_start(w);
    free_form(w, 1, 40, 40);   // t = 40/255: fine
    free_form(w, 1, 200, 40);  // t = 200/255: no colour
    // This colour would compute, but reading has already stopped at the vertex before it, which
    // leaves the start triangle and one more.
    free_form(w, 1, 50, 40);
    MeshShading m = gray_mesh(4, w);
    m.function = function;
    const auto mesh = triangulate_mesh(m);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangles.size(), 2u);
    // The first piece passes t through unchanged and scales it by 0.5, so 10/255 becomes 5/255.
    EXPECT_EQ(mesh->vertices[1].r, 5) << "t = 10/255, half of it as gray";
  }
  {
    SCOPED_TRACE("type 5: the whole lattice fails");
    BitWriter w;
    // The parameters are 0, 60, 120 and 180 over 255. Only the last, about 0.71, falls in the
    // overflowing piece, and that one vertex is enough to lose the lattice, unlike the type 4 mesh
    // above.
    for (int k = 0; k < 4; ++k) vertex(w, static_cast<std::uint8_t>(k * 60), 0, static_cast<std::uint8_t>(k * 60));
    MeshShading m = gray_mesh(5, w);
    m.vertices_per_row = 2;
    m.function = function;
    EXPECT_FALSE(triangulate_mesh(m));
  }
}

TEST(MeshTriangulate, LatticeRowsAndCells) {
  {
    SCOPED_TRACE("2 rows of 3: 6 + 2 centre vertices, 8 triangles");
    BitWriter w;
    // The x values are 0, 10 and 20 and the y values 0 and 10, giving two square cells side by
    // side.
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < 3; ++k) vertex(w, static_cast<std::uint8_t>(10 * k), static_cast<std::uint8_t>(10 * r), 255);
    MeshShading m = gray_mesh(5, w);
    m.vertices_per_row = 3;
    const auto mesh = triangulate_mesh(m);
    ASSERT_TRUE(mesh);
    // Grid vertices come first, 0 to 5 row by row, then one centre for each cell, 6 and 7. Each
    // cell is cut into four triangles that meet at its centre.
    EXPECT_EQ(mesh->vertices.size(), 8u);
    ASSERT_EQ(mesh->triangles.size(), 8u);
    EXPECT_EQ(mesh->triangles[0], (Triangle{0, 1, 6}));
    // The fourth triangle of the first cell closes the ring around the centre, from vertex 3 back
    // to 0.
    EXPECT_EQ(mesh->triangles[3], (Triangle{3, 0, 6}));
    EXPECT_DOUBLE_EQ(mesh->vertices[6].x, 5);
    EXPECT_DOUBLE_EQ(mesh->vertices[6].y, 5);
  }
  {
    SCOPED_TRACE("two full rows and leftover bits give no mesh at all");
    BitWriter w;
    for (int k = 0; k < 4; ++k) vertex(w, static_cast<std::uint8_t>(k), 0, 0);
    // Four bits are too few for a vertex. A free-form mesh ignores such a remainder, but a lattice
    // is refused for it.
    w.put(1, 4);
    MeshShading m = gray_mesh(5, w);
    m.vertices_per_row = 2;
    EXPECT_FALSE(triangulate_mesh(m));
  }
  {
    SCOPED_TRACE("one row gives no triangle");
    BitWriter w;
    for (int k = 0; k < 3; ++k) vertex(w, static_cast<std::uint8_t>(k), 0, 0);
    MeshShading m = gray_mesh(5, w);
    m.vertices_per_row = 3;
    EXPECT_FALSE(triangulate_mesh(m));
  }
}

// A patch record: flag, points (x, y each 8 bits), colours (8-bit gray).
void patch(BitWriter& w, std::uint32_t flag, const std::vector<std::pair<int, int>>& points,
           const std::vector<std::uint8_t>& colors) {
  // Nothing here checks the counts. With flag 0 the caller passes four colours and 12 points for
  // type 6 or 16 for type 7; a patch that shares an edge brings 8 points and two colours.
  w.put(flag, 8);
  for (const auto& [x, y] : points) w.put(static_cast<std::uint64_t>(x), 8).put(static_cast<std::uint64_t>(y), 8);
  for (std::uint8_t c : colors) w.put(c, 8);
}

// The twelve boundary points of the square (0, 0)..(90, 90) in stream
// order, thirds along each edge: p00 p01 p02 p03 p13 p23 p33 p32 p31 p30
// p20 p10, with p_ij at (30 i, 30 j).
std::vector<std::pair<int, int>> square_boundary() {
  // Every third point, at positions 0, 3, 6 and 9, is a corner; the four colours of a patch follow
  // the same order.
  return {{0, 0}, {0, 30}, {0, 60}, {0, 90}, {30, 90}, {60, 90},
          {90, 90}, {90, 60}, {90, 30}, {90, 0}, {60, 0}, {30, 0}};
}

// A patch is sampled on a 17 x 17 grid, which makes 289 vertices, and each of the 16 x 16 cells
// gives two triangles, 512 in all.
TEST(MeshTriangulate, PatchesGive289VerticesAnd512Triangles) {
  {
    SCOPED_TRACE("one tensor patch keeps its corner colours at its corners");
    BitWriter w;
    std::vector<std::pair<int, int>> points = square_boundary();
    // The inner points follow the boundary in the order p11 p12 p22 p21. Evenly spaced control
    // points make the surface linear, so positions are simply 90 times u and v.
    for (const auto& p : std::vector<std::pair<int, int>>{{30, 30}, {30, 60}, {60, 60}, {60, 30}}) points.push_back(p);
    patch(w, 0, points, {0, 50, 100, 200});  // c00 c03 c33 c30
    const auto mesh = triangulate_mesh(gray_mesh(7, w));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertices.size(), 289u);
    EXPECT_EQ(mesh->triangles.size(), 512u);
    // Vertex (a, b) has u = b/16 along p_i0 (x here) and v = a/16.
    EXPECT_EQ(mesh->vertices[0].r, 0);                // u = v = 0: c00
    // Vertex (a, b) is at index 17 a + b, so 16 is the end of the first row and 17 * 16 the start
    // of the last.
    EXPECT_EQ(mesh->vertices[16].r, 200);             // u = 1: c30
    EXPECT_EQ(mesh->vertices[17 * 16].r, 50);         // v = 1: c03
    EXPECT_EQ(mesh->vertices[17 * 16 + 16].r, 100);   // c33
    EXPECT_DOUBLE_EQ(mesh->vertices[16].x, 90);
    EXPECT_DOUBLE_EQ(mesh->vertices[17 * 16].y, 90);
    EXPECT_DOUBLE_EQ(mesh->vertices[17 * 8 + 8].x, 45);
    // The first cell has corners 0, 1, 18 and 17, and both of its triangles share the diagonal
    // from 0 to 18.
    EXPECT_EQ(mesh->triangles[0], (Triangle{0, 1, 18}));
    EXPECT_EQ(mesh->triangles[1], (Triangle{0, 18, 17}));
  }
  {
    SCOPED_TRACE("a Coons patch computes its inner points; a flag 2 patch shares p33..p30");
    BitWriter w;
    patch(w, 0, square_boundary(), {0, 0, 0, 0});
    // The next patch continues past p33 p32 p31 p30 (x = 90), reaching x = 180.
    patch(w, 2, {{120, 90}, {150, 90}, {180, 90}, {180, 60}, {180, 30}, {180, 0}, {150, 0}, {120, 0}},
          {255, 255});
    const auto mesh = triangulate_mesh(gray_mesh(6, w));
    ASSERT_TRUE(mesh);
    // Patches do not share vertices, even along their common edge, so the second one starts at
    // index 289.
    ASSERT_EQ(mesh->vertices.size(), 2 * 289u);
    const MeshVertex& centre = mesh->vertices[17 * 8 + 8];
    EXPECT_NEAR(centre.x, 45, 1e-9);
    EXPECT_NEAR(centre.y, 45, 1e-9);
    const MeshVertex& second_start = mesh->vertices[289];
    EXPECT_DOUBLE_EQ(second_start.x, 90);
    // The shared edge is walked from p33, so the second patch begins at (90, 90) rather than at y
    // = 0.
    EXPECT_DOUBLE_EQ(second_start.y, 90);
    EXPECT_EQ(second_start.r, 0) << "c00 of the second patch is the first's c33";
  }
  {
    SCOPED_TRACE("a flag of 4 gives no mesh even after a complete patch");
    BitWriter w;
    patch(w, 0, square_boundary(), {0, 0, 0, 0});
    // The low two bits of 4 are 0, which starts a new triangle in a type 4 mesh; a patch mesh
    // looks at the whole flag and refuses it.
    w.put(4, 8);
    EXPECT_FALSE(triangulate_mesh(gray_mesh(6, w)));
  }
  {
    SCOPED_TRACE("a first flag of 1 gives no mesh");
    BitWriter w;
    // The record has all 8 points and both colours, so the missing earlier patch is the reason for
    // the refusal, not short data.
    patch(w, 1, std::vector<std::pair<int, int>>(8, {1, 1}), {0, 0});
    EXPECT_FALSE(triangulate_mesh(gray_mesh(6, w)));
  }
  {
    SCOPED_TRACE("data that end inside a patch keep the patches before it");
    BitWriter w;
    patch(w, 0, square_boundary(), {0, 0, 0, 0});
    // Only two of the eight points are present; the unfinished patch adds no vertices.
    patch(w, 1, {{1, 1}, {2, 2}}, {});
    const auto mesh = triangulate_mesh(gray_mesh(6, w));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices.size(), 289u);
  }
}

TEST(MeshTriangulate, VertexBoundEndsAFreeFormMesh) {
  // 1-bit fields: flag, x, y, gray; 80,000 independent triangles would be
  // 240,000 vertices.
  BitWriter w;
  for (int i = 0; i < 80000; ++i) {
    // A 1-bit coordinate decodes to 0 or 255, so every triangle is (0, 0), (255, 0), (0, 255).
    w.put(0, 1).put(0, 1).put(0, 1).put(0, 1);
    w.put(0, 1).put(1, 1).put(0, 1).put(1, 1);
    w.put(0, 1).put(0, 1).put(1, 1).put(1, 1);
  }
  MeshShading m = gray_mesh(4, w, 1);
  m.bits_per_coordinate = 1;
  m.bits_per_component = 1;
  const auto mesh = triangulate_mesh(m);
  ASSERT_TRUE(mesh);
  EXPECT_GT(mesh->vertices.size(), kMaxMeshVertices);
  // The mesh is cut off, not refused, and may pass the bound by at most one triangle's three
  // vertices.
  EXPECT_LE(mesh->vertices.size(), kMaxMeshVertices + 3);
}

std::vector<MeshVertex> square_vertices() {
  // The corners are red, green, blue and white, in the order (0, 0), (10, 0), (10, 10), (0, 10).
  return {{0, 0, 255, 0, 0}, {10, 0, 0, 255, 0}, {10, 10, 0, 0, 255}, {0, 10, 255, 255, 255}};
}

TEST(MeshRaster, CoverageAndColours) {
  const std::vector<MeshVertex> v = square_vertices();
  const std::vector<Triangle> halves{{0, 1, 2}, {0, 2, 3}};
  {
    SCOPED_TRACE("a box without width is transparent");
    const MeshRaster r = rasterize_mesh(v, halves, 8, 8, 0, 0, 0, 10, kMeshPixelTestBudget);
    EXPECT_TRUE(std::ranges::all_of(r.rgba, [](std::uint8_t b) { return b == 0; }));
  }
  {
    SCOPED_TRACE("two triangles sharing an edge leave no pixel unpainted");
    // The shared diagonal runs through the pixels with equal row and column at every size, so one
    // of the two triangles has to claim them. At 7 and 33 a pixel is not a round fraction of the
    // square.
    for (std::uint32_t side : {7u, 16u, 33u}) {
      const MeshRaster r = rasterize_mesh(v, halves, side, side, 0, 0, 10, 10, kMeshPixelTestBudget);
      EXPECT_TRUE(r.complete);
      // Alpha is the fourth byte of a pixel. Asserting stops at the first gap instead of listing
      // every one.
      for (std::size_t i = 3; i < r.rgba.size(); i += 4) ASSERT_EQ(r.rgba[i], 255) << side << " pixel " << i / 4;
    }
  }
  {
    SCOPED_TRACE("colours interpolate across a triangle and uncovered pixels stay clear");
    const std::vector<Triangle> one{{0, 1, 2}};
    const MeshRaster r = rasterize_mesh(v, one, 10, 10, 0, 0, 10, 10, kMeshPixelTestBudget);
    // Row 0 is at y = 0, so its last pixel lies by the green vertex (10, 0).
    const std::uint8_t* top_right = &r.rgba[(0 * 10 + 9) * 4];
    EXPECT_EQ(top_right[3], 255);
    EXPECT_GT(top_right[1], 200) << "near the green vertex";
    const std::uint8_t* bottom_left = &r.rgba[(9 * 10 + 0) * 4];
    // This pixel belongs to the other half of the square, which is not drawn here.
    EXPECT_EQ(bottom_left[3], 0);
  }
  {
    SCOPED_TRACE("triangles outside the vertices or without area paint nothing");
    // There is no vertex 7 among the four, and the second triangle uses vertex 0 twice.
    const std::vector<Triangle> bad{{0, 1, 7}, {0, 0, 1}};
    const MeshRaster r = rasterize_mesh(v, bad, 4, 4, 0, 0, 10, 10, kMeshPixelTestBudget);
    EXPECT_TRUE(std::ranges::all_of(r.rgba, [](std::uint8_t b) { return b == 0; }));
  }
  {
    SCOPED_TRACE("the pixel-test budget leaves the rest of the mesh out");
    // Each half covers about 5000 of the 10000 pixels, so 6000 tests cannot finish both. The last
    // pixel checked, at the bottom left, lies in the second half.
    const MeshRaster r = rasterize_mesh(v, halves, 100, 100, 0, 0, 10, 10, 6000);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.rgba[3], 255) << "the first triangle's first rows were painted";
    EXPECT_EQ(r.rgba[(99 * 100) * 4 + 3], 0) << "the second triangle was not";
  }
}

TEST(MeshRaster, SliversCostTheirSpanNotTheirBox) {
  // A diagonal sliver across a 2000 x 2000 raster tests about three pixels
  // a row, not its 4 million-pixel box.
  const std::vector<MeshVertex> v{{0, 0, 0, 0, 0}, {2000, 2000, 0, 0, 0}, {2000, 1999, 0, 0, 0}};
  const std::vector<Triangle> t{{0, 1, 2}};
  // About three tests in each of 2000 rows come to some 6000, within the 20000 allowed; testing
  // the whole box would run out and leave the raster incomplete.
  const MeshRaster r = rasterize_mesh(v, t, 2000, 2000, 0, 0, 2000, 2000, 20000);
  EXPECT_TRUE(r.complete);
}

}  // namespace
}  // namespace ofd::pdf2ofd::mesh_test
