// Pattern paints: shading patterns as gradient colours, bands and pending
// meshes, strokes with patterns that draw rasters; tiling cells run apart from what paints them and turned into
// OFD pattern colours with wrapped copies, or into copies on the page;
// uncoloured patterns recoloured; the nesting and copy bounds.
//
// Cells paint with sh (their own shadings), so their objects have true
// geometry whatever the path painting does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/paint/pattern_fill.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/tests/shading_fixtures.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::pattern_fill_test {
namespace {

using pdf2ofd_fixtures::Obj;
using shading_fixtures::ShadingPage;

constexpr double k = 25.4 / 72;
// Height of the page these tests get unless the resources string brings a /MediaBox of its own, as
// the A4 test does.
constexpr double kPageHeight = 100 * k;

// Extended at both ends, so it colours everything the clip lets through. The clip a cell sets
// before sh then decides the size of the object, which is what the tests measure.
const std::string kAxialBoth =
    "<< /ShadingType 2 /Coords [0 0 10 0] /Function << /FunctionType 2 /C0 [0] /C1 [1] >> /Extend [true true] >>";

// Pattern 5 of the entries, with the cell `content` painting its own
// shading /A.
Obj tiling(const std::string& entries, const std::string& content) {
  // `entries` follows the fixed keys, so a key can be given again there: the uncoloured test
  // passes /PaintType 2 and counts on the later one being used. XStep and YStep are left to the
  // caller, because leaving one out is a case of its own.
  return Obj{5, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] " + entries +
                    " /Resources << /Shading << /A " + kAxialBoth + " >> >>",
             content};
}

// Ties the name /P to object 5, so a test supplies its pattern under that number.
const std::string kPatternResources = "/Resources << /Pattern << /P 5 0 R >> >>";

std::optional<ColorFill> fill_with(ShadingPage& page, PatternPaint paint = {"P", {}},
                                   const std::vector<PathCmd>* path = nullptr) {
  // Asks for the paint directly, without running the page's content. A pattern that can be a
  // colour is returned. One that draws on the page, or waits for the path, returns nothing and
  // leaves its result in the context. `path` is the painted path in points, which clips what is
  // drawn.
  return convert_pattern_fill(page.ctx(), paint, page.resources(), 0, path);
}

const GraphicProps& props_of(const PageObject& o) {
  // Handles path and image objects; std::get throws on another kind and so fails the test. The
  // reference points into `o`, which has to outlive it.
  if (const auto* p = std::get_if<PathObject>(&o.variant())) return p->props;
  return std::get<ImageObject>(o.variant()).props;
}

TEST(PatternFill, TilingCellBecomesAPatternColourWithWrappedCopies) {
  // The cell's rectangle (0 0)..(5 5) in pattern space lies at y -5k..0
  // after the move to the pattern origin: half of it in the cell row
  // above, so it comes twice, once moved down a step.
  ShadingPage page(kPatternResources, "", {tiling("/XStep 10 /YStep 10", "0 0 5 5 re W n /A sh")});
  const std::optional<ColorFill> fill = fill_with(page);
  ASSERT_TRUE(fill);
  const auto* pattern = std::get_if<PatternColor>(&*fill);
  ASSERT_NE(pattern, nullptr);
  EXPECT_NEAR(pattern->width, 10 * k, 1e-12);
  EXPECT_EQ(pattern->width, pattern->height);
  // The steps are compared exactly with the cell's size: both come from 10 points, and
  // neighbouring cells have to meet without a gap or an overlap.
  EXPECT_EQ(pattern->x_step, pattern->width);
  EXPECT_EQ(pattern->y_step, pattern->height);
  // PDF has the origin at the lower left corner of the page; with y running down, that point is
  // kPageHeight from the top.
  EXPECT_EQ(*pattern->ctm, (CtMatrix{1, 0, 0, 1, 0, kPageHeight})) << "the pattern origin on the page";
  ASSERT_EQ(pattern->cell.size(), 2u);
  // The rectangle's top at -5k plus one step of 10k gives 5k. The moved object comes first in the
  // cell, the one left at -5k second.
  EXPECT_NEAR(props_of(pattern->cell[0]).boundary->y, 5 * k, 1e-9);
  EXPECT_NEAR(props_of(pattern->cell[1]).boundary->y, -5 * k, 1e-9);
  EXPECT_NE(props_of(pattern->cell[0]).id, props_of(pattern->cell[1]).id) << "the copy has an id of its own";
  // A coloured pattern carries no base colour; the uncoloured ones below do.
  EXPECT_FALSE(pattern->base.has_value());
}

TEST(PatternFill, CellsRunApartFromThePaintThatAsks) {
  ShadingPage page(kPatternResources, "",
                   {tiling("/XStep 10 /YStep 10", "5 w 0 0 5 5 re W n /A sh")});
  PageContext& ctx = page.ctx();
  // The page's own clip, a painting path with its pending clip, a band
  // and a capture in force.
  ctx.gstate.clips.push_back(std::make_shared<const ClipEntry>(
      ClipEntry{{path_cmd::MoveTo{0, 0}, path_cmd::LineTo{1, 0}, path_cmd::LineTo{1, 1}, path_cmd::Close{}}}));
  // A path under construction for which W has already been seen. If the cell ran on this same
  // path, its own operators would add to it and use up the pending clip.
  ctx.path = {path_cmd::MoveTo{7, 7}, path_cmd::LineTo{8, 8}};
  ctx.clip_pending = true;
  ctx.pending_axial_band = AxialBand{{0, 0}, {1, 1}, false, true};
  ctx.gstate.soft_mask = std::make_shared<const SoftMask>();
  // With a capture open, emitted objects go to the capture. The cell has to put it aside while it
  // runs and give it back unused.
  ctx.smask_capture.emplace();
  ctx.gstate.fill_alpha = 0.5;
  const std::optional<ColorFill> fill = fill_with(page);
  ASSERT_TRUE(fill);
  const auto& cell = std::get<PatternColor>(*fill).cell;
  ASSERT_FALSE(cell.empty()) << "the cell's objects are its own, not the capture's";
  EXPECT_EQ(props_of(cell[0]).clips.size(), 1u) << "the cell's clip, not the page's";
  EXPECT_FALSE(props_of(cell[0]).alpha.has_value()) << "the alpha belongs to the painted object";
  EXPECT_TRUE(ctx.smask_capture->captured.empty());
  EXPECT_EQ(ctx.path.size(), 2u);
  EXPECT_TRUE(ctx.clip_pending);
  EXPECT_TRUE(ctx.pending_axial_band.has_value());
  // The cell runs `5 w`; 1 is the painter's width.
  EXPECT_EQ(ctx.gstate.line_width, 1) << "what the cell sets stays in the cell";
  EXPECT_EQ(ctx.gstate.clips.size(), 1u);
  EXPECT_EQ(ctx.gstate.fill_alpha, 0.5);
  // Counters raised for the cell have to come down again, or later patterns would reach the
  // nesting bound too early.
  EXPECT_EQ(ctx.pattern_depth, 0u);
  EXPECT_EQ(ctx.isolation_depth, 0u);
}

// A cell starts with a stream's colours, not the painter's: a rectangle
// filled and stroked without a colour of the cell's own is black on both
// sides (with the painter's colours it would paint the pattern it belongs
// to, and so nothing), and the painter's colours are back afterwards.
TEST(PatternFill, CellsStartWithBlackNotThePaintersColours) {
  // The cell has no colour operator, so the colours of its object show what it started with.
  ShadingPage page(kPatternResources, "", {tiling("/XStep 10 /YStep 10", "0 0 5 5 re B")});
  PageContext& ctx = page.ctx();
  ctx.gstate.fill_pattern = PatternPaint{"P", {}};
  // The stroke colour is held in two fields, as a device colour and as an output value. Both are
  // set to red, so neither can pass for the default black.
  ctx.gstate.stroke_color = DeviceColor{DeviceColor::Kind::Rgb, {1, 0, 0, 0}};
  ctx.gstate.stroke_value = ColorValue(color::Rgb{255, 0, 0});
  const std::optional<ColorFill> fill = fill_with(page);
  ASSERT_TRUE(fill);
  const auto& cell = std::get<PatternColor>(*fill).cell;
  ASSERT_FALSE(cell.empty());
  const GraphicProps& props = props_of(cell[0]);
  // Fatal, as both colours are dereferenced below.
  ASSERT_TRUE(props.fill_color && props.stroke_color);
  EXPECT_EQ(debug_text(*props.fill_color), debug_text(ColorFill(ColorValue(color::Gray{0}))));
  EXPECT_EQ(debug_text(*props.stroke_color), debug_text(ColorFill(ColorValue(color::Gray{0}))));
  EXPECT_TRUE(ctx.gstate.fill_pattern.has_value()) << "the painter's pattern is back";
  EXPECT_EQ(ctx.gstate.stroke_value, ColorValue(color::Rgb{255, 0, 0}));
}

TEST(PatternFill, UncolouredPatternsAreRecoloured) {
  struct Row {
    const char* what;
    std::vector<double> components;
    ColorValue color;
  };
  // The number of components picks the colour space: none is black, one grey, three RGB, four
  // CMYK. For 0 1 0 0, full magenta takes out the green and leaves 255 0 255; 0.5 * 255 = 127.5
  // rounds up to 128.
  const Row rows[] = {
      {"1 0 0 is red", {1, 0, 0}, ColorValue(color::Rgb{255, 0, 0})},
      {"no components are black", {}, ColorValue(color::Gray{0})},
      {"CMYK becomes RGB", {0, 1, 0, 0}, ColorValue(color::Rgb{255, 0, 255})},
      {"one component is gray", {0.5}, ColorValue(color::Gray{128})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The cell paints a ramp from black to white, so a shading colour left in place would differ
    // from the row's single colour. The clip from 1 to 4 keeps the object within one cell.
    ShadingPage page(kPatternResources, "",
                     {tiling("/PaintType 2 /XStep 10 /YStep 10", "1 1 3 3 re W n /A sh")});
    const std::optional<ColorFill> fill = fill_with(page, PatternPaint{"P", r.components});
    ASSERT_TRUE(fill);
    const auto& pattern = std::get<PatternColor>(*fill);
    // The colour has to arrive in two places: as the pattern's base and as the fill of each object
    // in the cell.
    EXPECT_EQ(pattern.base, r.color);
    for (const PageObject& o : pattern.cell) EXPECT_EQ(props_of(o).fill_color, ColorFill(r.color));
  }
}

TEST(PatternFill, PatternsThatGiveNoColour) {
  struct Row {
    const char* what;
    std::string entries;
    std::string content;
    // The defaults are the pattern that exists and a painter outside any cell, so a row names only
    // what it changes.
    std::string paint = "P";
    std::uint64_t depth = 0;
  };
  // /Missing names no shading, so running such a cell would leave a warning; an empty list of
  // warnings shows that the content was not run. 30000 points are about 10,583 mm, just past the
  // step bound.
  const Row rows[] = {
      {"no XStep: the content never runs", "/YStep 10", "/Missing sh"},
      {"XStep 0", "/XStep 0 /YStep 10", "/Missing sh"},
      {"a name the resources lack", "/XStep 10 /YStep 10", "/Missing sh", "Q"},
      {"an empty cell", "/XStep 10 /YStep 10", ""},
      {"four tiling cells already running", "/XStep 10 /YStep 10", "0 0 5 5 re W n /A sh", "P", 4},
      {"steps above 10,000 mm with a cell smaller than the page", "/XStep 30000 /YStep 10",
       "0 0 5 5 re W n /A sh"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ShadingPage page(kPatternResources, "", {tiling(r.entries, r.content)});
    // Set by hand in place of really nesting cells.
    page.ctx().pattern_depth = r.depth;
    EXPECT_FALSE(fill_with(page, PatternPaint{r.paint, {}}).has_value());
    EXPECT_TRUE(page.warnings().empty()) << "no case warns; the cell's missing shading never ran";
    // Giving no colour must not mean that something was drawn instead, as page-sized cells do in
    // the next test.
    EXPECT_TRUE(page.ctx().objects.empty());
  }
  {
    SCOPED_TRACE("three tiling cells running still draw a fourth");
    ShadingPage page(kPatternResources, "", {tiling("/XStep 10 /YStep 10", "0 0 5 5 re W n /A sh")});
    // The other side of the bound: with three running, the new cell is the fourth and still
    // allowed.
    page.ctx().pattern_depth = 3;
    EXPECT_TRUE(fill_with(page).has_value());
  }
}

TEST(PatternFill, PageSizedCellsBecomeCopiesOnThePageClippedByThePath) {
  // Steps of 300 x 400 mm on an A4 page; the cell paints 10 x 10 points.
  const double x_step = 300 / k, y_step = 400 / k;
  ShadingPage page("/MediaBox [0 0 595.2756 841.8898] " + kPatternResources, "",
                   {tiling(fmt::format("/XStep {} /YStep {}", x_step, y_step), "0 0 10 10 re W n /A sh")});
  // A clip of the page's own, which the copies have to carry themselves: they are objects on the
  // page, not part of a colour that a clipped object holds.
  page.ctx().gstate.clips.push_back(std::make_shared<const ClipEntry>(
      ClipEntry{{path_cmd::MoveTo{0, 0}, path_cmd::LineTo{500, 0}, path_cmd::LineTo{500, 500}, path_cmd::Close{}}}));
  const std::vector<PathCmd> painted{path_cmd::MoveTo{0, 0}, path_cmd::LineTo{100, 0}, path_cmd::LineTo{0, 100},
                                     path_cmd::Close{}};
  // No colour comes back although the pattern is painted: the copies have gone straight onto the
  // page.
  EXPECT_FALSE(fill_with(page, PatternPaint{"P", {}}, &painted).has_value());
  const auto& objects = page.ctx().objects;
  ASSERT_FALSE(objects.empty());
  EXPECT_LE(objects.size(), 64u);
  // A set drops repeated ids, so a size equal to the number of objects shows that they are
  // distinct.
  std::set<std::uint64_t> ids;
  for (const PageObject& o : objects) {
    const GraphicProps& props = props_of(o);
    ids.insert(*props.id);
    ASSERT_EQ(props.clips.size(), 3u) << "the cell's clip, the state's, then the painted path";
    // Clips are relative to the object's boundary. Adding the boundary's x gives the position on
    // the page, which for each copy has to be the painted path's left edge at 0.
    const StBox b = path_bounds(props.clips.back().cmds);
    EXPECT_NEAR(b.x + props.boundary->x, 0, 1e-9);
    EXPECT_NEAR(b.w, 100 * k, 1e-9);
  }
  EXPECT_EQ(ids.size(), objects.size()) << "every copy has an id of its own";
}

TEST(PatternFill, CellWrapping) {
  // An object from x 2 to 5 mm in cells 4 mm wide: copies at 2 and -2.
  PathObject p;
  // Set so that the original, which keeps 7, can be told from its copy.
  p.props.id = 7;
  p.props.boundary = StBox{2, 0, 3, 1};
  // Without a boundary it is not known which cells an object touches, so it is neither moved nor
  // copied.
  ImageObject no_boundary;
  ResourceRegistry registry;
  // The object runs 1 mm past the cell's edge at 4. Moved back one step, the copy starts at 2 - 4
  // = -2 and shows that last millimetre at 0 to 1. In y the object stays within its step of 10 mm,
  // so no copy is added there.
  const std::vector<PageObject> wrapped =
      wrap_cell_objects({PageObject(p), PageObject(no_boundary)}, 4, 10, registry);
  ASSERT_EQ(wrapped.size(), 3u);
  EXPECT_EQ(props_of(wrapped[0]).boundary->x, 2);
  EXPECT_EQ(props_of(wrapped[1]).boundary->x, -2);
  EXPECT_EQ(props_of(wrapped[0]).id, 7u);
  EXPECT_NE(props_of(wrapped[1]).id, 7u);
  EXPECT_FALSE(props_of(wrapped[2]).boundary.has_value()) << "passes unchanged in its place";
  // An object across 40 cells is copied 16 times.
  p.props.boundary = StBox{0, 0, 160, 1};
  EXPECT_EQ(wrap_cell_objects({PageObject(p)}, 4, 10, registry).size(), 16u);
  EXPECT_EQ(wrap_cell_objects({PageObject(p)}, 0, 10, registry).size(), 1u) << "no step: unchanged";
}

TEST(PatternFill, ThePagesCopyBudgetEndsPatterns) {
  ShadingPage page(kPatternResources, "", {tiling("/XStep 10 /YStep 10", "0 0 5 5 re W n /A sh")});
  // The rectangle needs two copies, as the first test shows. The pattern is given up as a whole
  // rather than painted with one of them.
  page.ctx().pattern_copies = kPagePatternCopyBudget - 1;  // room for one, two wanted
  EXPECT_FALSE(fill_with(page).has_value());
  // Exactly one warning, which has to name the budget's current value.
  EXPECT_EQ(page.warnings(),
            std::vector<std::string>{fmt::format("单页图案复制对象超过 {} 个，其余图案已跳过", kPagePatternCopyBudget)});
}

// Shading patterns: pattern 5 is a dictionary with the shading `shading`.
std::optional<ColorFill> shading_pattern(ShadingPage& page) { return fill_with(page); }

TEST(PatternFill, ShadingPatterns) {
  const std::string ramp = "/Function << /FunctionType 2 /C0 [0] /C1 [1] >>";
  {
    SCOPED_TRACE("axial: a gradient colour; both ends extended leave no band");
    // A pattern that is a plain dictionary is written with its << >>. An object with stream data
    // gives its entries without them and the data as a third field, as the mesh further down does.
    ShadingPage page(kPatternResources, "",
                     {{5, "<< /PatternType 2 /Shading << /ShadingType 2 /Coords [0 0 100 0] " + ramp +
                              " /Extend [true true] >> >>"}});
    const std::optional<ColorFill> fill = shading_pattern(page);
    ASSERT_TRUE(fill);
    const auto* axial = std::get_if<AxialColor>(&*fill);
    ASSERT_NE(axial, nullptr);
    EXPECT_NEAR(axial->end_point.first, 100 * k, 1e-9);
    EXPECT_FALSE(page.ctx().pending_axial_band.has_value());
  }
  {
    SCOPED_TRACE("an unextended start leaves a band in default space");
    // The shading is an object of its own here, so the reference to it has to be followed.
    ShadingPage page(kPatternResources, "",
                     {{5, "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading 6 0 R >>"},
                      {6, "<< /ShadingType 2 /Coords [0 0 100 0] " + ramp + " /Extend [false true] >>"}});
    ASSERT_TRUE(shading_pattern(page));
    const auto& band = page.ctx().pending_axial_band;
    ASSERT_TRUE(band.has_value());
    // Default space is in points: 100 times the matrix's scale of 2 is 200, without k.
    EXPECT_EQ(band->end, (StPos{200, 0}));
    EXPECT_FALSE(band->extend_start);
    EXPECT_TRUE(band->extend_end);
  }
  {
    SCOPED_TRACE("radial: the end radius scaled by the whole matrix");
    ShadingPage page(kPatternResources, "",
                     {{5, "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading << /ShadingType 3 "
                          "/Coords [0 0 5 0 0 10] " + ramp + " >> >>"}});
    const std::optional<ColorFill> fill = shading_pattern(page);
    ASSERT_TRUE(fill);
    // 10 * 2 = 20 points. An even scale keeps circles round, so a radial colour can still express
    // the shading.
    EXPECT_NEAR(std::get<RadialColor>(*fill).end_radius, 20 * k, 1e-9);
  }
  {
    SCOPED_TRACE("radial under a matrix that makes ellipses: an image clipped by the painted path");
    // Scaling x by 2 and y by 1 turns the circles into ellipses, so the shading is drawn as an
    // image instead. The painted path gives its extent: 150 - 10 = 140 points.
    ShadingPage page(kPatternResources, "",
                     {{5, "<< /PatternType 2 /Matrix [2 0 0 1 0 0] /Shading << /ShadingType 3 "
                          "/Coords [50 50 0 50 50 40] " + ramp + " >> >>"}});
    const std::vector<PathCmd> painted{path_cmd::MoveTo{10, 10}, path_cmd::LineTo{150, 10},
                                       path_cmd::LineTo{150, 90}, path_cmd::Close{}};
    EXPECT_FALSE(fill_with(page, PatternPaint{"P", {}}, &painted).has_value());
    const auto& objects = page.ctx().objects;
    ASSERT_EQ(objects.size(), 1u);
    const GraphicProps& props = props_of(objects[0]);
    EXPECT_NEAR(props.boundary->w, 140 * k, 1e-9);
    ASSERT_EQ(props.clips.size(), 1u);
    EXPECT_NEAR(path_bounds(props.clips[0].cmds).x, 0, 1e-9) << "relative to the image's boundary";
    EXPECT_FALSE(fill_with(page, PatternPaint{"P", {}}, nullptr).has_value()) << "no path: nothing";
    // Still the one image from the call before.
    EXPECT_EQ(page.ctx().objects.size(), 1u);
  }
  {
    SCOPED_TRACE("mesh: no colour, the mesh waits for the path");
    ShadingPage page(kPatternResources, "",
                     {{5, "<< /PatternType 2 /Matrix [1 0 0 1 10 0] /Shading 6 0 R >>"},
                      {6, "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                          "/Decode [0 1 0 1 0 1]",
                       std::string(10, '\0')}});
    // An empty result is not a failure here: the mesh is left in the context for the path painting
    // to pick up.
    EXPECT_FALSE(shading_pattern(page).has_value());
    ASSERT_NE(page.ctx().pending_mesh_fill, nullptr);
    // The matrix goes all the way to millimetres, unlike the band above, which stays in points.
    EXPECT_NEAR(page.ctx().pending_mesh_matrix.e, 10 * k, 1e-9);
  }
  {
    SCOPED_TRACE("function-based: no colour and nothing waiting");
    ShadingPage page(kPatternResources, "",
                     {{5, "<< /PatternType 2 /Shading << /ShadingType 1 " + ramp + " >> >>"}});
    EXPECT_FALSE(shading_pattern(page).has_value());
    // The mesh case returns nothing as well; the null pointer is what tells the two apart.
    EXPECT_EQ(page.ctx().pending_mesh_fill, nullptr);
  }
}

// These cases run the page's content, so what a pattern returns or leaves pending is used by the
// path painting itself and has to be cleared by it.
TEST(PatternFill, PathPaintingUsesThePatternPaints) {
  const std::string ramp = "/Function << /FunctionType 2 /C0 [0] /C1 [1] >>";
  // One triangle over (0 0), (100 0), (0 100), grey 0 to 1.
  const std::string mesh =
      "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /ColorSpace /DeviceGray "
      "/Decode [0 100 0 100 0 1] /Filter /ASCIIHexDecode";
  // Built from a list of characters because the data holds zero bytes, at which a plain literal
  // would end. As hex it can stand in the PDF as text, for /ASCIIHexDecode to undo.
  const std::string triangle = shading_fixtures::hex_of(std::string{0, 0, 0, 0, 0, '\xff', 0, '\x80', 0, 0, '\xff', '\xff'});
  {
    SCOPED_TRACE("axial with unextended ends: the fill's colour and a band for this path only");
    ShadingPage page(kPatternResources, "/Pattern cs /P scn 10 10 50 50 re f",
                     {{5, "<< /PatternType 2 /Shading << /ShadingType 2 /Coords [0 0 100 0] " + ramp + " >> >>"}});
    page.run();
    const auto& objects = page.ctx().objects;
    ASSERT_EQ(objects.size(), 1u);
    const auto& path = std::get<PathObject>(objects[0].variant());
    ASSERT_TRUE(path.props.fill_color.has_value());
    const auto* axial = std::get_if<AxialColor>(&*path.props.fill_color);
    ASSERT_NE(axial, nullptr);
    // The object's boundary starts at 10 points, so the gradient's start at 0 becomes -10 there.
    // Adding the boundary's x to the end point gives back 100.
    EXPECT_NEAR(axial->start_point.first, -10 * k, 1e-9) << "the gradient lies in the object's space";
    EXPECT_NEAR(axial->end_point.first + path.props.boundary->x, 100 * k, 1e-9);
    EXPECT_EQ(path.props.clips.size(), 1u) << "the band";
    // The band belongs to this one object. Left in the graphics state or still pending, it would
    // cut the next path too.
    EXPECT_TRUE(page.ctx().gstate.clips.empty());
    EXPECT_FALSE(page.ctx().pending_axial_band.has_value());
  }
  {
    SCOPED_TRACE("a mesh: an image clipped by the painted path, no path object");
    ShadingPage page(kPatternResources, "/Pattern cs /P scn 10 10 50 50 re f",
                     {{5, "<< /PatternType 2 /Shading 6 0 R >>"}, {6, mesh, triangle}});
    page.run();
    const auto& objects = page.ctx().objects;
    ASSERT_EQ(objects.size(), 1u);
    const auto* image = std::get_if<ImageObject>(&objects[0].variant());
    ASSERT_NE(image, nullptr);
    ASSERT_FALSE(image->props.clips.empty());
    // The painted path is the last entry in the list. Its 50 points of width show that the image
    // is cut to the rectangle and not left at the mesh's own extent.
    const StBox clip = path_bounds(image->props.clips.back().cmds);
    EXPECT_NEAR(clip.w, 50 * k, 1e-9);
    EXPECT_EQ(page.ctx().pending_mesh_fill, nullptr);
  }
  {
    SCOPED_TRACE("a name the resources lack: nothing painted, nothing said");
    // Fill and stroke both look up /Q, while the resources name only /P.
    ShadingPage page(kPatternResources, "/Pattern cs /Q scn 0 0 10 10 re f /Pattern CS /Q SCN 0 0 10 10 re S", {});
    page.run();
    EXPECT_TRUE(page.ctx().objects.empty());
    EXPECT_TRUE(page.warnings().empty());
  }
  {
    SCOPED_TRACE("a tiling fill with a plain stroke: one object with both");
    // Both alphas are at their default, so fill and stroke stay in one object, which then holds a
    // pattern and a plain red side by side.
    ShadingPage page(kPatternResources, "/Pattern cs /P scn 1 0 0 RG 0 0 10 10 re B",
                     {tiling("/XStep 10 /YStep 10", "0 0 5 5 re W n /A sh")});
    page.run();
    const auto& objects = page.ctx().objects;
    ASSERT_EQ(objects.size(), 1u);
    const auto& path = std::get<PathObject>(objects[0].variant());
    EXPECT_TRUE(std::holds_alternative<PatternColor>(*path.props.fill_color));
    EXPECT_EQ(path.props.stroke_color, ColorFill(ColorValue(color::Rgb{255, 0, 0})));
  }
}

// A stroke whose pattern draws a raster (a mesh, a radial shading under a
// matrix that makes ellipses, a page-sized tiling cell): the raster covers
// the stroke's reach and becomes the stroke's own pattern colour, so the
// drawn page shows the frame of the rectangle, not its inside.
TEST(PatternFill, StrokesWithRasterPatternsPaintTheStrokeArea) {
  // One black triangle over (0 0), (255 0), (0 255).
  const std::string mesh =
      "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /ColorSpace /DeviceGray "
      "/Decode [0 255 0 255 0 1] /Filter /ASCIIHexDecode";
  const std::string triangle =
      shading_fixtures::hex_of(std::string{0, 0, 0, 0, 0, '\xff', 0, 0, 0, 0, '\xff', 0});
  struct Row {
    const char* what;
    std::vector<Obj> objects;  // pattern 5 and what it needs
  };
  // Each pattern is black at all the points sampled below, also inside and beyond the frame, so a
  // light sample there can only come from the stroke's shape. The 300 by 300 cell is larger than
  // the 200 by 100 page and so counts as page-sized.
  const Row rows[] = {
      {"a mesh", {{5, "<< /PatternType 2 /Shading 6 0 R >>"}, {6, mesh, triangle}}},
      {"an elliptic radial shading",
       {{5, "<< /PatternType 2 /Matrix [4 0 0 1 0 0] /Shading << /ShadingType 3 /Coords [0 0 0 0 0 200] "
            "/Function << /FunctionType 2 /C0 [0] /C1 [0] >> /Extend [true true] >> >>"}}},
      {"a page-sized tiling cell",
       {{5, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 300 300] /XStep 300 /YStep 300 "
            "/Resources << >>",
         "0 0 300 300 re f"}}},
  };
  // The line of 10 points lies half on each side of the rectangle: its left side covers x 15 to
  // 25, its top y 75 to 85, and the inside runs from 25 to 75.
  const std::string content = "/Pattern CS /P SCN 10 w 20 20 60 60 re S";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    {
      // First the emitted objects: the raster has to sit in the cell of the stroke's colour and
      // not on the page, where it would cover the inside too.
      ShadingPage page(kPatternResources, content, r.objects);
      page.run();
      const auto& objects = page.ctx().objects;
      ASSERT_EQ(objects.size(), 1u) << "one stroked path, no raster on the page";
      const auto* path = std::get_if<PathObject>(&objects[0].variant());
      ASSERT_NE(path, nullptr);
      EXPECT_TRUE(path->stroke.value_or(false));
      EXPECT_FALSE(path->fill.value_or(false));
      ASSERT_TRUE(path->props.stroke_color.has_value());
      const auto* pattern = std::get_if<PatternColor>(&*path->props.stroke_color);
      ASSERT_NE(pattern, nullptr);
      EXPECT_FALSE(pattern->cell.empty());
    }
    // Then the same PDF converted whole, read back and drawn, since the shape of the painted area
    // shows only in pixels.
    std::vector<Obj> objects = pdf2ofd_fixtures::one_page(kPatternResources, content);
    objects.insert(objects.end(), r.objects.begin(), r.objects.end());
    auto converted = pdf2ofd_fixtures::convert_with(pdf2ofd_fixtures::build_pdf(objects), {});
    ASSERT_TRUE(converted.output.has_value());
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    // Pixels per millimetre. The line is then about 7 pixels wide, so rounding a sample's position
    // cannot push it off the line.
    constexpr float kScale = 2;
    auto drawn = testsupport::render_page_grey(package, 0, 0, kScale);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    // Takes PDF points and turns y over: (20, 50) falls on pixel (14, 35), as 20 * k * 2 = 14.1
    // and 50 * k * 2 = 35.3.
    const auto grey_at = [&](double x_pt, double y_pt) {
      const auto px = static_cast<std::uint32_t>(x_pt * k * kScale);
      const auto py = static_cast<std::uint32_t>((100 - y_pt) * k * kScale);
      return drawn->v[std::size_t{py} * drawn->w + px];
    };
    // The limits of 64 and 192 leave a wide gap between dark and light, so small differences in
    // rendering do not decide the result.
    EXPECT_LT(grey_at(20, 50), 64) << "the left side of the frame is painted";
    EXPECT_LT(grey_at(50, 80), 64) << "and its top";
    EXPECT_GT(grey_at(50, 50), 192) << "the inside is not";
    EXPECT_GT(grey_at(120, 50), 192) << "nor anything beyond the frame";
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::pattern_fill_test
