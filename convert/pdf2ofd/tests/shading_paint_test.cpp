// sh: shadings painted as OFD gradients, rasters and mesh images, with
// their areas, band clips, raster sizes, CTMs, alphas, sinks and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/paint/shading_paint.h"
#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/tests/shading_fixtures.h"

namespace ofd::pdf2ofd::shading_paint_test {
namespace {

using pdf2ofd_fixtures::Obj;
using shading_fixtures::BitWriter;
using shading_fixtures::ShadingPage;

// One point is 1/72 inch and one inch is 25.4 mm, so k is about 0.3528 mm per point. Expected
// positions below are written as PDF points times k, which keeps the page arithmetic visible.
constexpr double k = 25.4 / 72;
// OFD y runs down from the top edge while PDF y runs up, so a PDF height y lands at kPageHeight -
// y * k. PDF y 0 is therefore 35.28 mm here and y 100 is 0.
constexpr double kPageHeight = 100 * k;  // the test page is 200 x 100 points

std::string shading_resources(const std::string& entries) { return "/Resources << /Shading << " + entries + " >> >>"; }

const char* kGrayRamp = "<< /FunctionType 2 /C0 [0] /C1 [1] >>";

std::string axial(const std::string& extend) {
  return std::string("<< /ShadingType 2 /Coords [0 0 100 0] /Function ") + kGrayRamp + " /Extend " + extend + " >>";
}
// The six numbers are x0 y0 r0 x1 y1 r1. No /Extend is written, so neither circle is extended, and
// the tests rely on that for the transparent pixels inside the start circle and outside the end
// circle.
std::string radial(const std::string& coords) {
  return std::string("<< /ShadingType 3 /Coords [") + coords + "] /Function " + kGrayRamp + " >>";
}

// The pointers refer to elements of the vector passed in, so they hold only while that vector
// lives and is not changed. Painting order is kept, and objects of other kinds are dropped without
// notice, so a test that must exclude them has to look at the whole list or ask for the other
// type.
template <class T>
std::vector<const T*> objects_of(const std::vector<PageObject>& objects) {
  std::vector<const T*> out;
  for (const PageObject& o : objects) {
    if (const auto* t = std::get_if<T>(&o.variant())) out.push_back(t);
  }
  return out;
}

// The x range of a clip's points.
std::pair<double, double> x_range(const Clip& clip) {
  const StBox b = path_bounds(clip.cmds);
  return {b.x, b.x + b.w};
}

TEST(ShadingPaint, MissingAndHiddenShadings) {
  {
    ShadingPage page("", "/Sh9 sh");
    page.run();
    EXPECT_EQ(page.warnings(), std::vector<std::string>{"渐变 /Sh9 不存在或类型不支持，已跳过"});
    EXPECT_TRUE(page.ctx().objects.empty());
  }
  {
    SCOPED_TRACE("inside optional content that is off nothing is painted or said");
    // The same missing name as above, now inside content whose group is listed under /OFF. An
    // empty warning list shows that visibility is decided before a missing shading is reported.
    ShadingPage page("/Resources << /Properties << /oc 5 0 R >> >>", "/OC /oc BDC /Sh9 sh EMC",
                     {{5, "<< /Type /OCG /Name (off) >>"}},
                     "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>");
    page.run();
    EXPECT_TRUE(page.warnings().empty());
  }
}

TEST(ShadingPaint, AxialShadingsBecomeGradientPathsCutByABand) {
  struct Row {
    const char* what;
    std::string extend;
    std::string content;
    std::size_t clips;  // on the object
    bool band;          // the last clip is the band
  };
  const Row rows[] = {
      {"both ends extended: only the state's clips", "[true true]", "/A sh", 0, false},
      {"the start not extended: a band from the axis start", "[false true]", "/A sh", 1, true},
      {"inside a clip: its box and its clip, then the band", "[false true]", "10 10 50 50 re W n /A sh", 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ShadingPage page(shading_resources("/A " + axial(r.extend)), r.content);
    page.run();
    const auto paths = objects_of<PathObject>(page.ctx().objects);
    ASSERT_EQ(paths.size(), 1u);
    const PathObject& p = *paths[0];
    const auto* fill = std::get_if<AxialColor>(&*p.props.fill_color);
    ASSERT_NE(fill, nullptr);
    // The gradient's points lie in the object's space, relative to its boundary.
    const StBox& origin = *p.props.boundary;
    EXPECT_NEAR(fill->start_point.first + origin.x, 0, 1e-9);
    EXPECT_NEAR(fill->start_point.second + origin.y, kPageHeight, 1e-9);
    EXPECT_NEAR(fill->end_point.first + origin.x, 100 * k, 1e-9);
    // A type 2 function gives just its C0 and C1 as stops and is not sampled at 33 points.
    EXPECT_EQ(fill->segments.size(), 2u);
    ASSERT_EQ(p.props.clips.size(), r.clips);
    EXPECT_TRUE(p.fill.value_or(false));
    const StBox box = *p.props.boundary;
    if (r.clips == 2) {
      EXPECT_EQ(box.x, 10 * k);
    }
    if (r.band) {
      // The last clip is the band, as it is added after the state's clips. Its points are relative
      // to the boundary: in the clipped row lo is about -3.53 and box.x about 3.53, which sum to
      // the axis start at 0.
      const auto [lo, hi] = x_range(p.props.clips.back());
      EXPECT_NEAR(lo + box.x, 0, 1e-9) << "the band starts at the axis start";
      EXPECT_GT(hi + box.x, box.x + box.w) << "and runs past the far edge";
    }
    // The graphics state keeps the W n clip alone. A band left in it would cut whatever the page
    // paints next.
    EXPECT_EQ(page.ctx().gstate.clips.size(), r.clips == 2 ? 1u : 0u) << "the band is not left behind";
  }
}

TEST(ShadingPaint, RadialShadings) {
  {
    SCOPED_TRACE("a point start becomes a radial colour, its radius scaled by the ctm");
    // The cm doubles both axes, so the centre (50, 50) moves to (100, 100) points and the radius
    // 40 becomes 80 points, about 28.22 mm. The scale is the same both ways, hence the circle
    // stays a circle and a radial colour can hold it.
    ShadingPage page(shading_resources("/R " + radial("50 50 0 50 50 40")), "2 0 0 2 0 0 cm /R sh");
    page.run();
    const auto paths = objects_of<PathObject>(page.ctx().objects);
    ASSERT_EQ(paths.size(), 1u);
    const auto* fill = std::get_if<RadialColor>(&*paths[0]->props.fill_color);
    ASSERT_NE(fill, nullptr);
    EXPECT_NEAR(fill->end_radius, 40 * 2 * k, 1e-9);
    EXPECT_NEAR(fill->end_point.first, 100 * k, 1e-9);
    EXPECT_NEAR(fill->end_point.second, kPageHeight - 100 * k, 1e-9);
  }
  {
    SCOPED_TRACE("a point start under a ctm that makes ellipses becomes an image: OFD has no ellipse");
    ShadingPage page(shading_resources("/R " + radial("50 50 0 50 50 40")), "2 0 0 1 0 0 cm /R sh");
    page.run();
    EXPECT_TRUE(objects_of<PathObject>(page.ctx().objects).empty());
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    const render::ImageData image = page.image(*images[0]->resource_id);
    const auto alpha_at = [&](std::uint32_t x, std::uint32_t y) { return image.pixels[(y * image.width + x) * 4 + 3]; };
    // The ellipse reaches x = 100 +- 80 at y 50 but only y = 50 +- 40 at x 100 (150 px per inch).
    EXPECT_EQ(alpha_at(static_cast<std::uint32_t>(170 / 72.0 * 150), 104), 255);
    // Column 208 is the centre, as 100 points are 208.3 pixels. PDF y 95 is 5 points below the
    // top, which gives row 10. It lies 45 points from the centre: outside the ellipse's half
    // height of 40, though a circle of radius 80 would have covered it.
    EXPECT_EQ(alpha_at(208, static_cast<std::uint32_t>((100 - 95) / 72.0 * 150)), 0);
  }
  {
    SCOPED_TRACE("any other start circle becomes an image over the clip box");
    ShadingPage page(shading_resources("/R " + radial("100 50 10 100 50 40")), "/R sh");
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(*images[0]->props.boundary, (StBox{0, 0, 200 * k, kPageHeight}));
    EXPECT_EQ(images[0]->props.ctm, (CtMatrix{200 * k, 0, 0, kPageHeight, 0, 0}));
    const render::ImageData image = page.image(*images[0]->resource_id);
    EXPECT_EQ(image.width, 417u);   // round(416.67)
    EXPECT_EQ(image.height, 208u);  // round(208.33)
    const auto alpha_at = [&](std::uint32_t x, std::uint32_t y) { return image.pixels[(y * image.width + x) * 4 + 3]; };
    EXPECT_EQ(alpha_at(208, 104), 0) << "inside the start circle, not extended";
    // 50 pixels at 150 per inch are 24 points, between the radii 10 and 40.
    EXPECT_EQ(alpha_at(208 + 50, 104), 255) << "between the circles";
    EXPECT_EQ(alpha_at(5, 5), 0) << "outside the end circle, not extended";
    EXPECT_EQ(page.report.images, 1u);
  }
  {
    SCOPED_TRACE("an A4 page without a clip gives 1240 x 1754 pixels; a clip 0.5 mm wide gives 4");
    // 210 mm at 150 pixels per inch is 1240.2 and 297 mm is 1753.9, each rounded to the nearest.
    // The clip of 1.4173 points is 2.95 pixels, which rounds to 3 and is raised to the minimum of
    // 4; its 100 points of height give 208.
    for (const auto& [content, width, height] :
         {std::tuple{"/R sh", 1240u, 1754u}, std::tuple{"0 0 1.4173 100 re W n /R sh", 4u, 208u}}) {
      ShadingPage page("/MediaBox [0 0 595.2756 841.8898] " + shading_resources("/R " + radial("0 0 1 0 0 50")),
                       content);
      page.run();
      const auto images = objects_of<ImageObject>(page.ctx().objects);
      ASSERT_EQ(images.size(), 1u);
      const render::ImageData image = page.image(*images[0]->resource_id);
      EXPECT_EQ(image.width, width);
      EXPECT_EQ(image.height, height);
    }
  }
}

TEST(ShadingPaint, FunctionBasedShadingsAreSampledUnderTheirCtm) {
  const std::string gray_x = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>";
  {
    SCOPED_TRACE("the unit domain under a base that flips y: V points up the page");
    // No /Matrix or /Domain is given, so the shading covers the unit square of user space, one
    // point each way, in the bottom left corner.
    ShadingPage page(shading_resources("/F << /ShadingType 1 " + gray_x + " >>"), "/F sh");
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    const StBox b = *images[0]->props.boundary;
    EXPECT_EQ(b.x, 0);
    EXPECT_NEAR(b.y, kPageHeight - k, 1e-12);
    EXPECT_NEAR(b.w, k, 1e-12);
    EXPECT_NEAR(b.h, k, 1e-12);
    const CtMatrix m = *images[0]->props.ctm;
    // With d = -k and f = k, image v 0 maps to y k, the bottom of the box, and v 1 to y 0, its
    // top. Without the flip the samples would stand upside down.
    EXPECT_EQ((std::array{m.a, m.b, m.c, m.d, m.e}), (std::array{k, 0.0, 0.0, -k, 0.0}));
    EXPECT_NEAR(m.f, k, 1e-12) << "image row 0 on the y0 edge, at the bottom of the box";
  }
  {
    SCOPED_TRACE("a one-input function is sampled along x only; without a colour space it is gray");
    ShadingPage page(shading_resources("/F << /ShadingType 1 /Matrix [100 0 0 50 0 0] " + gray_x + " >>"), "/F sh");
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    const render::ImageData image = page.image(*images[0]->resource_id);
    ASSERT_EQ(image.width, 208u);
    ASSERT_EQ(image.height, 104u);
    const auto px = [&](std::uint32_t x, std::uint32_t y) { return &image.pixels[(y * image.width + x) * 4]; };
    // The first two pointers span exactly one row, 208 * 4 bytes, which is compared with the last
    // row.
    EXPECT_TRUE(std::equal(px(0, 0), px(0, 1), px(0, 103))) << "every row alike";
    EXPECT_LT(px(0, 0)[0], 5);
    // Samples are taken at pixel centres, so the last column is x 207.5 / 208 and comes out near
    // 254. The bounds leave room for that.
    EXPECT_GT(px(207, 0)[0], 250);
    EXPECT_EQ(px(100, 50)[0], px(100, 50)[2]);
  }
  {
    SCOPED_TRACE("two inputs and a colour space");
    // The program leaves x and y on the stack and pushes 0, so red is x, green is y and blue is 0.
    // That tells the two axes apart in one image.
    ShadingPage page(shading_resources("/F << /ShadingType 1 /Matrix [100 0 0 100 0 0] /ColorSpace /DeviceRGB "
                                       "/Function 5 0 R >>"),
                     "/F sh", {{5, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }"}});
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    const render::ImageData image = page.image(*images[0]->resource_id);
    const std::uint8_t* first = &image.pixels[0];
    const std::uint8_t* last_row = &image.pixels[(image.height - 1) * image.width * 4];
    EXPECT_LT(first[0], 5) << "x near 0 in red";
    EXPECT_LT(first[1], 5) << "row 0 lies on the y0 edge: y near 0 in green";
    EXPECT_GT(last_row[1], 250);
  }
  // One shading has no function at all, the other a type 4 dictionary without a program, since a
  // calculator is a stream. Both end in the same warning at painting time.
  for (const char* function : {"", "/Function << /FunctionType 4 /Domain [0 1] >>"}) {
    SCOPED_TRACE(function);
    ShadingPage page(shading_resources(std::string("/F << /ShadingType 1 ") + function + " >>"), "/F sh");
    page.run();
    EXPECT_EQ(page.warnings(), std::vector<std::string>{"函数型渐变的 Function 不支持（Type 4 计算器等），已跳过"});
  }
}

// Samples are kept by the input they came from (by column where the
// function ignores y, and the one-input fallback always): every sample
// must still be what evaluating it alone gives, two inputs, else one, else
// none.
TEST(ShadingPaint, FunctionBasedSamplesKeptByInputAreTheEvaluatedOnes) {
  struct Row {
    const char* what;
    Obj function;
    bool rgb;
  };
  const auto ps = [](const std::string& entries, const std::string& program) {
    return Obj{5, "/FunctionType 4 " + entries, program};
  };
  const Row rows[] = {
      {"x alone", ps("/Domain [0 1 0 1] /Range [0 1]", "{ pop 3 mul }"), false},
      {"both inputs", ps("/Domain [0 1 0 1] /Range [0 1]", "{ mul }"), false},
      {"two inputs refused, one taken",
       ps("/Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup dup mul 0.5 }"), true},
      {"fails where y is near 0, then one input fails too",
       ps("/Domain [0 1 0 1] /Range [0 9]", "{ 4 mul cvi idiv }"), false},
      {"exponential, three outputs",
       {5, "<< /FunctionType 2 /C0 [1 0 0] /C1 [0 0 1] /N 3 >>"},
       true},
      {"stitching",
       {5,
        "<< /FunctionType 3 /Functions [<< /FunctionType 2 /C0 [0] /C1 [1] >> << /FunctionType 2 "
        "/C0 [1] "
        "/C1 [0] >>] /Bounds [0.5] /Encode [0 1 0 1] >>"},
       false},
      {"a straight program of three outputs, run a row at a time",
       ps("/Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
          "{ 2 copy add 90 mul sin 3 1 roll 180 mul sin exch 270 mul cos abs }"),
       true},
      {"a conditional, point by point",
       ps("/Domain [0 1 0 1] /Range [0 1]", "{ 2 copy gt { exch } if sub }"), false},
      {"sampled in two dimensions",
       {5, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
        std::string("\x00\x40\x80\xFF", 4)},
       false},
      {"sampled of 4 bits, three outputs, a reversed range",
       {5, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0.2 0.8 1 0] /Size [3 2] /BitsPerSample 4",
        std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x5A", 9)},
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string space = r.rgb ? "/DeviceRGB" : "/DeviceGray";
    ShadingPage page(shading_resources("/F << /ShadingType 1 /Matrix [20 0 0 12 0 0] /ColorSpace " +
                                       space + " /Function 5 0 R >>"),
                     "/F sh", {r.function});
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    const render::ImageData image = page.image(*images[0]->resource_id);
    // A second, independent parse of the same object: the expected colours come from evaluating
    // this function directly, not from anything the painting kept.
    const std::optional<ShadingFunction> function =
        parse_pdf_function(pdf::Primitive(pdf::PlainRef{5, 0}), page.ctx().resolver, 0);
    ASSERT_TRUE(function);
    const ShadingColorSpace color_space = r.rgb ? ShadingColorSpace{ShadingColorSpace::Rgb{}}
                                                : ShadingColorSpace{ShadingColorSpace::Gray{}};
    // A missing result, an infinity and a NaN all count as failure and send the evaluation on to
    // the next attempt. An empty result passes.
    const auto finite = [](const std::optional<std::vector<float>>& v) {
      return v && std::ranges::all_of(*v, [](float c) { return std::isfinite(c); });
    };
    std::size_t differ = 0;
    for (std::uint32_t j = 0; j < image.height; ++j) {
      const double y = (j + 0.5) / image.height;
      for (std::uint32_t i = 0; i < image.width; ++i) {
        const double both[] = {(i + 0.5) / image.width, y};
        // The order matters: both inputs first, then x alone, and last no outputs at all. A
        // calculator with /Domain [0 1] takes one input, so the pair is refused and the second
        // attempt settles it.
        std::optional<std::vector<float>> out = eval_shading_function(*function, both);
        if (!finite(out)) out = eval_shading_function(*function, std::span<const double>(both, 1));
        if (!finite(out)) out = std::vector<float>{};
        const std::uint32_t rgb = shading_color_to_rgb24(color_space, *out);
        const std::uint8_t* px = &image.pixels[(std::size_t{j} * image.width + i) * 4];
        // Differences are counted and not reported one by one, so a broken case prints a single
        // number for its 42 x 25 pixels. Alpha is not compared.
        if (px[0] != rgb24_red(rgb) || px[1] != rgb24_green(rgb) || px[2] != rgb24_blue(rgb))
          ++differ;
      }
    }
    EXPECT_EQ(differ, 0u) << "of " << image.width << " x " << image.height;
  }
}

TEST(ShadingPaint, AlphaSinkAndRasterKeys) {
  struct Row {
    const char* what;
    double fill_alpha;
    double group_alpha;
    std::optional<double> alpha;
  };
  const Row rows[] = {
      {"nearly opaque is opaque", 0.9995, 1, std::nullopt},
      {"half", 0.5, 1, 0.5},
      {"a translucent group makes the shading translucent too", 1, 0.5, 0.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // One page gives both kinds of object: the axial shading becomes a path and the radial one,
    // with a start radius of 10, an image. Each alpha is thus checked on both.
    ShadingPage page(shading_resources("/A " + axial("[true true]") + " /R " + radial("100 50 10 100 50 40")),
                     "/A sh /R sh");
    page.ctx().gstate.fill_alpha = r.fill_alpha;
    page.ctx().gstate.group_alpha = r.group_alpha;
    page.run();
    ASSERT_EQ(page.ctx().objects.size(), 2u);
    EXPECT_EQ(objects_of<PathObject>(page.ctx().objects)[0]->props.alpha, r.alpha);
    EXPECT_EQ(objects_of<ImageObject>(page.ctx().objects)[0]->props.alpha, r.alpha);
  }
  {
    SCOPED_TRACE("two sh of one shading give two image resources; a capture takes them");
    ShadingPage page(shading_resources("/R " + radial("100 50 10 100 50 40")), "/R sh /R sh");
    // While a capture is open, painted objects go to its list and the page's own list stays empty.
    // The soft mask set next does not hold them back.
    page.ctx().smask_capture.emplace();
    page.ctx().gstate.soft_mask = std::make_shared<const SoftMask>();
    page.run();
    EXPECT_TRUE(page.ctx().objects.empty());
    const auto images = objects_of<ImageObject>(page.ctx().smask_capture->captured);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NE(images[0]->resource_id, images[1]->resource_id);
    EXPECT_NE(images[0]->props.id, images[1]->props.id);
    EXPECT_EQ(page.report.images, 2u);
  }
}

// A type 4 gray mesh of one triangle spanning `x_pt` by `y_pt` points.
Obj triangle_mesh(std::uint64_t id, double x_pt, double y_pt) {
  // Each vertex is flag, x, y and gray, 8 bits apiece, and flag 0 starts a new triangle. The
  // corners are (0, 0) in black, (x_pt, 0) in mid gray and (0, y_pt) in white, because /Decode
  // maps the raw 0 to 255 onto the given spans.
  BitWriter w;
  w.put(0, 8).put(0, 8).put(0, 8).put(0, 8);
  w.put(0, 8).put(255, 8).put(0, 8).put(128, 8);
  w.put(0, 8).put(0, 8).put(255, 8).put(255, 8);
  return Obj{id,
             fmt::format("/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                         "/ColorSpace /DeviceGray /Decode [0 {} 0 {} 0 1]",
                         x_pt, y_pt),
             w.bytes()};
}

TEST(ShadingPaint, MeshShadingsBySh) {
  struct Row {
    const char* what;
    double x_pt, y_pt;
    // Sizes follow from 150 pixels per inch: 1 mm is 5.9 and gives 6, 0.5 mm is 2.95 and gives 3
    // before the minimum, 800 mm is 4724 before the maximum.
    std::uint32_t width, height;
  };
  const Row rows[] = {
      {"1 mm gives 6 pixels, 0.5 mm 3 raised to 4", 72 / 25.4, 36 / 25.4, 6, 4},
      {"800 mm are held at 4096", 800 * 72 / 25.4, 72 / 25.4, 4096, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ShadingPage page(shading_resources("/M 5 0 R"), "/M sh", {triangle_mesh(5, r.x_pt, r.y_pt)});
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 1u);
    const render::ImageData image = page.image(*images[0]->resource_id);
    EXPECT_EQ(image.width, r.width);
    EXPECT_EQ(image.height, r.height);
    // The limit of 4096 applies to the raster alone. The boundary keeps the mesh's full 800 mm,
    // which is also wider than the page, and the tolerance grows with the size.
    EXPECT_NEAR(images[0]->props.boundary->w, r.x_pt * k, 1e-6 * r.x_pt);
  }
  {
    SCOPED_TRACE("two meshes of equal pixels are two resources");
    ShadingPage page(shading_resources("/M 5 0 R"), "/M sh /M sh", {triangle_mesh(5, 72, 72)});
    page.run();
    const auto images = objects_of<ImageObject>(page.ctx().objects);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NE(images[0]->resource_id, images[1]->resource_id);
  }
  {
    SCOPED_TRACE("a lattice with trailing bits names its type once");
    BitWriter w;
    for (int i = 0; i < 4; ++i) w.put(static_cast<std::uint64_t>(i * 60), 8).put(0, 8).put(0, 8);
    // Three bits after the 96 of the four vertices cannot make another vertex. The whole mesh is
    // refused for it, rather than painted from the four complete ones.
    w.put(1, 3);
    ShadingPage page(shading_resources("/M 5 0 R"), "/M sh",
                     {{5,
                       "/ShadingType 5 /VerticesPerRow 2 /BitsPerCoordinate 8 /BitsPerComponent 8 "
                       "/ColorSpace /DeviceGray /Decode [0 255 0 255 0 1]",
                       w.bytes()}});
    page.run();
    EXPECT_EQ(page.warnings(), std::vector<std::string>{"mesh 渐变（Type 5）数据流解码失败，已跳过"});
    EXPECT_TRUE(page.ctx().objects.empty());
  }
}

TEST(ShadingPaint, ThePagesRasterBudgetEndsShadingRasters) {
  // With room left for two rasters of 417 x 208 pixels, the third and
  // later are left out with one warning.
  ShadingPage page(shading_resources("/R " + radial("0 0 1 0 0 50")), "/R sh /R sh /R sh /R sh");
  // A raster is 417 * 208 = 86736 pixels, so the count starts 173472 below the limit. The second
  // one reaches the limit exactly and is still painted, which pins down that a raster is refused
  // when it would exceed the budget.
  page.ctx().shading_pixels = kPageShadingPixelBudget - 2 * 417 * 208;
  page.run();
  EXPECT_EQ(objects_of<ImageObject>(page.ctx().objects).size(), 2u);
  EXPECT_EQ(page.warnings(), std::vector<std::string>{fmt::format(
                                 "单页渐变栅格像素超过 {}，其余栅格化渐变已跳过", kPageShadingPixelBudget)});
}

// The work of shading functions, charged before a shading is sampled:
// with room left for two paintings, the third and later are left out with
// one warning, for function-based shadings and for the vertex colours of
// meshes alike.
TEST(ShadingPaint, ThePagesWorkBudgetEndsShadingsThatEvaluateFunctions) {
  struct Row {
    const char* what;
    std::string resources;
    std::vector<Obj> objects;
  };
  const Row rows[] = {
      {"a function-based shading",
       shading_resources("/S << /ShadingType 1 /Matrix [100 0 0 50 0 0] /Function 5 0 R >>"),
       {{5, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div sin }"}}},
      {"a mesh with a function", shading_resources("/S 5 0 R"),
       {{5,
         "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/ColorSpace /DeviceGray /Decode [0 72 0 72 0 1] /Function 6 0 R",
         std::string("\x00\x00\x00\x00\x00\xFF\x00\x80\x00\x00\xFF\xFF", 12)},
        {6, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 2 mul }"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The cost of one painting is measured on a page of its own, so the test does not depend on
    // how the work is counted.
    std::uint64_t one = 0;
    {
      ShadingPage page(r.resources, "/S sh", r.objects);
      page.run();
      ASSERT_EQ(objects_of<ImageObject>(page.ctx().objects).size(), 1u);
      one = page.ctx().shading_work;
      ASSERT_GT(one, 0u);
    }
    ShadingPage page(r.resources, "/S sh /S sh /S sh /S sh", r.objects);
    // Two paintings reach the budget exactly and pass. The third would exceed it, and the fourth
    // adds no second warning.
    page.ctx().shading_work = kPageShadingWorkBudget - 2 * one;
    page.run();
    EXPECT_EQ(objects_of<ImageObject>(page.ctx().objects).size(), 2u);
    EXPECT_EQ(page.warnings(), std::vector<std::string>{fmt::format(
                                   "单页渐变函数计算量超过 {}，超出部分的渐变已跳过", kPageShadingWorkBudget)});
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::shading_paint_test
