// Blend-group flattening, soft masks and the raster fallback: the one-page
// package drawn by the renderer, the blend of every mode and the soft-mask
// combine on synthetic rasters, the budgets, and whole pages drawn through
// the real fallback.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pdf2ofd/document/raster_fallback.h"
#include "convert/pdf2ofd/page/transparency/blend_group.h"
#include "convert/pdf2ofd/page/transparency/offscreen_raster.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"
#include "convert/pdf2ofd/tests/page_run.h"
#include "core/document/package_writer.h"
#include "render/image/image_decode.h"
#include "render/walk/render_page.h"

namespace transparency_test {

using ofd::PageObject;
using ofd::StPos;
using ofd::pdf2ofd::PixelRect;
using ofd::pdf2ofd::RasterFallback;
using ofd::pdf2ofd::RasterPort;
using ofd::pdf2ofd::RasterResources;
using ofd::pdf2ofd::RgbaImage;
using ofd::pdf2ofd::TransferTable;
using ofd::render::BlendMode;

using Rgba = std::array<std::uint8_t, 4>;

// A red 20 x 10 mm rectangle at (10, 5) mm, id `id`.
ofd::PathObject red_box(std::uint64_t id) {
  // The path commands are relative to the boundary's corner, so the shape starts at 0, 0 and still
  // lands at (10, 5) mm on the page. It covers x 10..30 and y 5..15 mm, which puts its centre at
  // (20, 10) mm, the point the raster tests sample.
  ofd::PathObject p;
  p.props.id = id;
  p.props.boundary = ofd::StBox{10, 5, 20, 10};
  p.props.fill_color = ofd::ColorFill{ofd::ColorValue{ofd::color::Rgb{255, 0, 0}}};
  p.fill = true;
  p.stroke = false;
  p.cmds = {ofd::path_cmd::MoveTo{0, 0}, ofd::path_cmd::LineTo{20, 0}, ofd::path_cmd::LineTo{20, 10},
            ofd::path_cmd::LineTo{0, 10}, ofd::path_cmd::Close{}};
  return p;
}

// Four bytes a pixel, row by row from the top: with width 3, pixel (1, 1) starts at byte (1 * 3 +
// 1) * 4 = 16. There is no bounds check here, so the caller has to keep x and y inside the image.
Rgba pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// Rasters made up by the test: every call gives a whole page of
// `backdrop` (white background asked) or `source` (transparent asked),
// sized as the real fallback sizes them; `fail_on` makes call n give none.
struct SyntheticRasters final : RasterPort {
  Rgba backdrop{255, 255, 255, 255};
  Rgba source{0, 0, 0, 0};
  // Calls count from 0, so -1 matches no call and nothing fails by default.
  int fail_on = -1;
  // One entry a call, in call order. The length of this list also serves as the call counter.
  std::vector<std::size_t> objects_drawn;
  std::vector<bool> transparent_asked;

  std::optional<RgbaImage> rasterize_via_ofd(std::vector<PageObject>& objects, double width_mm,
                                             double height_mm, float scale, bool transparent,
                                             const std::optional<RasterResources>&) override {
    // Taken before the push, so the first call is number 0. A call that is made to fail is still
    // recorded, and tests can see that it was asked for.
    const int call = static_cast<int>(objects_drawn.size());
    objects_drawn.push_back(objects.size());
    transparent_asked.push_back(transparent);
    if (call == fail_on) return std::nullopt;
    RgbaImage image;
    image.width = ofd::render::canvas_side(width_mm, scale);
    image.height = ofd::render::canvas_side(height_mm, scale);
    const Rgba fill = transparent ? source : backdrop;
    image.rgba.reserve(std::size_t{image.width} * image.height * 4);
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i)
      image.rgba.insert(image.rgba.end(), fill.begin(), fill.end());
    return image;
  }
};

// The decoded PNG of the last raster the registry holds.
RgbaImage last_raster(const ofd::pdf2ofd::ResourceRegistry& registry) {
  // A helper that returns a value cannot use the ASSERT macros, which need a void function. It
  // records the failure and hands back an image of width 0, which callers have to tolerate or
  // check for.
  EXPECT_FALSE(registry.package_files.empty());
  if (registry.package_files.empty()) return {};
  // The entry at the back is the raster wanted as long as the flattened image was the latest file
  // registered, so call this before anything else is added to the registry.
  auto decoded = ofd::render::decode_raster_image(*registry.package_files.back().second);
  EXPECT_TRUE(decoded.has_value());
  if (!decoded) return {};
  return RgbaImage{decoded->pixels, decoded->width, decoded->height};
}

// Copies the objects of one variant type in page order, so an index into the result says nothing
// about the position in the page's own list.
template <class T>
std::vector<T> of_kind(const std::vector<PageObject>& objects) {
  std::vector<T> out;
  for (const PageObject& o : objects)
    if (const auto* p = std::get_if<T>(&o.variant())) out.push_back(*p);
  return out;
}

// ---- the one-page package ---------------------------------------------------

TEST(RasterFallback, DrawsThePageAtItsSizeWhiteOrTransparent) {
  RasterFallback fallback;
  std::vector<PageObject> none;
  // 210 mm * 3.78 is 793.8 and 297 mm * 3.78 is 1122.66, so the scale is pixels a millimetre and
  // the sides round to 794 and 1123.
  auto white = fallback.rasterize_via_ofd(none, 210, 297, 3.78f, false, std::nullopt);
  ASSERT_TRUE(white.has_value());
  EXPECT_EQ(white->width, 794u);
  EXPECT_EQ(white->height, 1123u);
  EXPECT_TRUE(std::all_of(white->rgba.begin(), white->rgba.end(), [](std::uint8_t v) { return v == 255; }));
  auto clear = fallback.rasterize_via_ofd(none, 210, 297, 3.78f, true, std::nullopt);
  ASSERT_TRUE(clear.has_value());
  EXPECT_EQ(clear->width * clear->height * 4, clear->rgba.size());
  bool all_clear = true;
  // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < clear->rgba.size(); i += 4) all_clear = all_clear && clear->rgba[i] == 0;
  EXPECT_TRUE(all_clear);

  std::vector<PageObject> objects{red_box(5)};
  // A zero page side and a zero scale both give no raster. The objects are lent by reference, so
  // the check after these two calls proves that a refused call hands them back too.
  EXPECT_FALSE(fallback.rasterize_via_ofd(objects, 0, 297, 3.78f, false, std::nullopt).has_value());
  EXPECT_FALSE(fallback.rasterize_via_ofd(objects, 210, 297, 0.0f, false, std::nullopt).has_value());
  EXPECT_EQ(objects, std::vector<PageObject>{red_box(5)});
}

TEST(RasterFallback, ObjectsWithAnyIdsAreDrawnAndLentBackUnchanged) {
  // Ids where a fixed page or layer id could fall (9101 was one), and the
  // registry's own counter: the package's ids lie above all of them.
  ofd::pdf2ofd::ResourceRegistry registry;
  // Puts the counter right below 9101, one of the ids tried. The loop thus has an id far under the
  // counter, and two just above it that a package id derived from the counter alone would run
  // into.
  registry.max_unit_id = 9100;
  for (std::uint64_t id : {std::uint64_t{1}, std::uint64_t{9101}, std::uint64_t{9102}}) {
    SCOPED_TRACE(id);
    RasterFallback fallback;
    std::vector<PageObject> objects{red_box(id)};
    auto image = fallback.rasterize_via_ofd(objects, 100, 50, 3.78f, false,
                                            ofd::pdf2ofd::raster_resources_of(registry));
    ASSERT_TRUE(image.has_value());
    // Pixel 76 / 3.78 is 20.1 mm and 38 / 3.78 is 10.05 mm, the middle of the red box. Pixel (10,
    // 10) is about 2.6 mm from both edges, outside the box, and must stay white.
    EXPECT_EQ(pixel_at(*image, 76, 38), (Rgba{255, 0, 0, 255}));  // (20, 10) mm
    EXPECT_EQ(pixel_at(*image, 10, 10), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(objects, std::vector<PageObject>{red_box(id)});
    // Builds the package again without drawing it, to look at the ids: the page's must lie above
    // both the object's id and the counter, and the layer's above the page's, so no two of them
    // coincide.
    const ofd::OfdPackage package =
        ofd::pdf2ofd::one_page_package(objects, 100, 50, ofd::pdf2ofd::raster_resources_of(registry));
    const auto& page = package.documents.front().root.pages.front();
    EXPECT_GT(*page.id, std::max<std::uint64_t>(id, 9100));
    EXPECT_GT(*page.layers.front().id, *page.id);
  }
}

TEST(RasterFallback, UnpackedPartsDrawTheSameAsTheWrittenArchive) {
  // The fallback reads the written parts straight back; a finished file
  // goes through the archive, is read from it and its PNG decoded. With a
  // registered image among the resources both give the same pixels.
  ofd::pdf2ofd::ResourceRegistry registry;
  std::vector<std::uint8_t> checker;
  // Alpha runs from 128 to 143, so the image is partly transparent throughout. A path that lost or
  // premultiplied alpha would give other pixels than the one that kept it.
  for (int i = 0; i < 16; ++i) checker.insert(checker.end(), {std::uint8_t(i * 16), 40, 200, std::uint8_t(128 + i)});
  auto png = ofd::render::encode_rgba_png(checker, 4, 4);
  ASSERT_TRUE(png.has_value());
  const std::uint64_t image_id = ofd::pdf2ofd::register_image_resource(registry, 77, *png, "png");
  ofd::ImageObject image;
  image.props.id = ofd::pdf2ofd::next_id(registry);
  // The image covers x 30..70 and y 10..40 mm and meets the red box only at its right edge, so a
  // pixel well inside it shows the image alone.
  image.props.boundary = ofd::StBox{30, 10, 40, 30};
  image.resource_id = image_id;
  // The image took its id above, before this call, so the two objects have different ids. The
  // unqualified next_id is found through the namespace of its argument.
  std::vector<PageObject> objects{red_box(next_id(registry)), PageObject{image}};
  const auto resources = ofd::pdf2ofd::raster_resources_of(registry);

  RasterFallback fallback;
  auto direct = fallback.rasterize_via_ofd(objects, 100, 50, 3.78f, true, resources);
  ASSERT_TRUE(direct.has_value());

  // The second route: write the archive, read it back, render the page to PNG and decode that.
  // Page size, scale and transparency have to match the direct call, or the comparison below would
  // fail for reasons that have nothing to do with the archive.
  auto bytes = ofd::write_package(ofd::pdf2ofd::one_page_package(objects, 100, 50, resources));
  ASSERT_TRUE(bytes.has_value());
  auto read = ofd::read_package(*bytes);
  ASSERT_TRUE(read.has_value());
  ofd::render::RenderOptions options;
  options.scale = 3.78f;
  options.transparent = true;
  auto page_png = ofd::render::render_page_png(*read, 0, 0, options);
  ASSERT_TRUE(page_png.has_value());
  auto decoded = ofd::render::decode_raster_image(*page_png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, direct->width);
  EXPECT_EQ(decoded->height, direct->height);
  EXPECT_TRUE(decoded->pixels == direct->rgba);
  // The image is drawn (not the white or clear page).
  EXPECT_GT(pixel_at(*direct, 200, 100)[3], 0);
}

// ---- blend groups -----------------------------------------------------------

// The PDF blend functions, on 0..1 values.
double lum(const std::array<double, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
// Pulls a colour back into 0..1 without changing its luminosity, by shrinking the distance of the
// channels from l. (1.2, 0.5, 0.5) has l = 0.71 and becomes (1, 0.586, 0.586), still 0.71. l, n
// and x are taken once from the incoming colour and must not be recomputed inside the loop. With l
// in 0..1, n < 0 and x > 1 keep the divisors above zero.
std::array<double, 3> clip_color(std::array<double, 3> c) {
  const double l = lum(c);
  const double n = std::min({c[0], c[1], c[2]});
  const double x = std::max({c[0], c[1], c[2]});
  for (double& v : c) {
    if (n < 0) v = l + (v - l) * l / (l - n);
    if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}
// The luminosity weights add up to 1, so adding d to the three channels moves the luminosity by
// exactly d. The shift may push a channel out of 0..1, which clip_color then repairs.
std::array<double, 3> set_lum(std::array<double, 3> c, double l) {
  const double d = l - lum(c);
  for (double& v : c) v += d;
  return clip_color(c);
}
double sat(const std::array<double, 3>& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}
// Stretches the channels so that the smallest becomes 0 and the largest s, the middle one keeping
// its relative place. Sorting indices instead of values keeps each result in its own channel. (60,
// 200, 140) with s = 170 gives (0, 170, 97.1), in 255ths.
std::array<double, 3> set_sat(std::array<double, 3> c, double s) {
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a] < c[b]; });
  double& lo = c[order[0]];
  double& mid = c[order[1]];
  double& hi = c[order[2]];
  if (hi > lo) {
    // mid is computed from the old lo and hi, so it has to come before both are overwritten.
    mid = (mid - lo) * s / (hi - lo);
    hi = s;
  } else {
    // The channels are equal: there is no hue to stretch, and the formula above would divide by
    // zero. The result is black, which set_lum turns into a gray.
    mid = hi = 0;
  }
  lo = 0;
  return c;
}
// One channel of a separable mode, b the backdrop and s the source. The non-separable modes need
// the three channels together; blended handles them before it gets here, so the default is not
// reached for them.
double separable(BlendMode mode, double b, double s) {
  switch (mode) {
    case BlendMode::Normal: return s;
    case BlendMode::Multiply: return b * s;
    case BlendMode::Screen: return b + s - b * s;
    case BlendMode::Overlay: return b <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case BlendMode::Darken: return std::min(b, s);
    case BlendMode::Lighten: return std::max(b, s);
    // The order of the tests matters: a black backdrop stays 0 even under a full source, and b >=
    // 1 - s catches s = 1 before the division by 1 - s.
    case BlendMode::ColorDodge: return b == 0 ? 0 : b >= 1 - s ? 1 : b / (1 - s);
    // The mirror of ColorDodge: a white backdrop stays 1, and 1 - b >= s catches s = 0 before the
    // division by s.
    case BlendMode::ColorBurn: return b == 1 ? 1 : 1 - b >= s ? 0 : 1 - (1 - b) / s;
    case BlendMode::HardLight: return s <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case BlendMode::SoftLight: {
      if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
      // The two curves meet at b = 0.25, where both give 0.5, so there is no jump between them.
      const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
      return b + (2 * s - 1) * (d - b);
    }
    case BlendMode::Difference: return std::abs(b - s);
    case BlendMode::Exclusion: return b + s - 2 * b * s;
    default: return s;
  }
}
// The expected colour for opaque layers. For Hue with backdrop (200, 100, 30) and source (60, 200,
// 140): set_sat gives (0, 170, 97.1) of luminosity 111, the backdrop's is 122.3, and the shift of
// 11.3 ends at (11.3, 181.3, 108.5).
std::array<double, 3> blended(BlendMode mode, const std::array<double, 3>& b, const std::array<double, 3>& s) {
  switch (mode) {
    case BlendMode::Hue: return set_lum(set_sat(s, sat(b)), lum(b));
    case BlendMode::Saturation: return set_lum(set_sat(b, sat(s)), lum(b));
    case BlendMode::Color: return set_lum(s, lum(b));
    case BlendMode::Luminosity: return set_lum(b, lum(s));
    default: return {separable(mode, b[0], s[0]), separable(mode, b[1], s[1]), separable(mode, b[2], s[2])};
  }
}

// One blend group of `mode` over a backdrop object, flattened with the
// synthetic rasters.
struct FlattenedPage {
  // Declared before run, so it is destroyed after it: the page is given a pointer to these
  // rasters, and tests go on flattening through it after the constructor.
  SyntheticRasters rasters;
  std::unique_ptr<page_run::PageRun> run;

  explicit FlattenedPage(const std::string& content, const std::string& mode = "Multiply",
                         Rgba backdrop = {255, 255, 255, 255}, Rgba source = {255, 0, 0, 255}) {
    // The colours have to be set before the page runs, because a group that Q or /N gs closes is
    // rasterised during run_page, not afterwards.
    rasters.backdrop = backdrop;
    rasters.source = source;
    run = page_run::run_page("/ExtGState << /M << /BM /" + mode + " >> /N << /BM /Normal >> >>", content,
                             {}, &rasters);
  }
  ofd::pdf2ofd::PageContext& ctx() { return *run->ctx; }
};

TEST(BlendGroup, EveryModeCompositesTheGroupOverTheBackdrop) {
  const std::array<double, 3> b{200 / 255.0, 100 / 255.0, 30 / 255.0};
  const std::array<double, 3> s{60 / 255.0, 200 / 255.0, 140 / 255.0};
  const std::vector<std::pair<std::string, BlendMode>> modes{
      {"Normal", BlendMode::Normal},         {"Multiply", BlendMode::Multiply},
      {"Screen", BlendMode::Screen},         {"Overlay", BlendMode::Overlay},
      {"Darken", BlendMode::Darken},         {"Lighten", BlendMode::Lighten},
      {"ColorDodge", BlendMode::ColorDodge}, {"ColorBurn", BlendMode::ColorBurn},
      {"HardLight", BlendMode::HardLight},   {"SoftLight", BlendMode::SoftLight},
      {"Difference", BlendMode::Difference}, {"Exclusion", BlendMode::Exclusion},
      {"Hue", BlendMode::Hue},               {"Saturation", BlendMode::Saturation},
      {"Color", BlendMode::Color},           {"Luminosity", BlendMode::Luminosity}};
  for (const auto& [name, mode] : modes) {
    SCOPED_TRACE(name);
    // The blue and red of the content do not matter for the result: the synthetic rasters answer
    // with the fixed colours b and s. The content just has to open a group over a backdrop, paint
    // in it and close it.
    FlattenedPage page("0 0 1 rg 0 0 200 100 re f q /M gs 1 0 0 rg 20 20 50 40 re f Q", name,
                       {200, 100, 30, 255}, {60, 200, 140, 255});
    ofd::pdf2ofd::PageContext& ctx = page.ctx();
    if (mode == BlendMode::Normal) {
      EXPECT_FALSE(ctx.group_start_state.has_value());  // Normal opens no group
      continue;
    }
    EXPECT_EQ(of_kind<ofd::ImageObject>(ctx.objects).size(), 1u);  // Q closed the group
    const RgbaImage raster = last_raster(ctx.resource_registry);
    // A raster of width 0 would let the pixel loops below pass without comparing anything.
    ASSERT_GT(raster.width, 0u);
    const std::array<double, 3> want = blended(mode, b, s);
    for (int c = 0; c < 3; ++c) {
      // For Multiply the channels are 200 * 60 / 255 = 47, 100 * 200 / 255 = 78 and 30 * 140 / 255
      // = 16. The tolerance of 1 leaves room for a different rounding in 8-bit arithmetic.
      const int expected = static_cast<int>(std::lround(std::clamp(want[c], 0.0, 1.0) * 255));
      for (std::uint32_t y = 0; y < raster.height; y += 7)
        for (std::uint32_t x = 0; x < raster.width; x += 7)
          ASSERT_NEAR(pixel_at(raster, x, y)[c], expected, 1) << "channel " << c;
    }
    EXPECT_EQ(pixel_at(raster, 0, 0)[3], 255);
  }
}

TEST(BlendGroup, TheImageCoversTheGroupsBoxWithTheClipsItBeganUnder) {
  // Page 200 x 100 pt; the group's rectangle 20 20 50 40 pt is, in page
  // millimetres, x 7.06..24.69, y 14.11..28.22.
  FlattenedPage page("0 0 1 rg 0 0 200 100 re f 0 0 100 100 re W n /M gs 1 0 0 rg 20 20 50 40 re f /N gs");
  ofd::pdf2ofd::PageContext& ctx = page.ctx();
  ASSERT_EQ(ctx.objects.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ofd::PathObject>(ctx.objects[0].variant()));  // the backdrop stays
  const auto images = of_kind<ofd::ImageObject>(ctx.objects);
  ASSERT_EQ(images.size(), 1u);
  const ofd::ImageObject& image = images.front();
  // The scale as the float it really is, widened to double. The double 3.78 is a slightly
  // different number and would fail the EXPECT_DOUBLE_EQ checks below.
  const double k = static_cast<double>(3.78f);
  // Near edges round down and far edges up, so that no partly covered pixel is cut off. PDF's y
  // grows upwards, so the top edge comes from 100 - 60 = 40 pt. In numbers: x 26.67..93.34 becomes
  // 26..94 and y 53.34..106.68 becomes 53..107, a raster of 68 x 54 pixels.
  const PixelRect want{static_cast<std::uint32_t>(std::floor(20 * 25.4 / 72 * k)),
                       static_cast<std::uint32_t>(std::floor((100 - 60) * 25.4 / 72 * k)),
                       static_cast<std::uint32_t>(std::ceil(70 * 25.4 / 72 * k)),
                       static_cast<std::uint32_t>(std::ceil((100 - 20) * 25.4 / 72 * k))};
  const ofd::StBox& box = *image.props.boundary;
  // The boundary is the pixel rectangle turned back into millimetres, not the group's exact box: x
  // is 26 / 3.78 = 6.88 mm where the rectangle itself starts at 7.06. This keeps one raster pixel
  // on one page pixel.
  EXPECT_DOUBLE_EQ(box.x, want.x0 / k);
  EXPECT_DOUBLE_EQ(box.y, want.y0 / k);
  EXPECT_DOUBLE_EQ(box.w, (want.x1 - want.x0) / k);
  EXPECT_DOUBLE_EQ(box.h, (want.y1 - want.y0) / k);
  ASSERT_EQ(image.props.clips.size(), 1u);  // the clip in force when the group began
  EXPECT_FALSE(image.props.clips[0].trans_flag) << "in the Boundary's space, not the CTM's";
  // An image fills the unit square, so this matrix scales it to the full width and height of its
  // boundary, with no offset because the boundary already places it.
  EXPECT_EQ(image.props.ctm, (ofd::CtMatrix{box.w, 0, 0, box.h, 0, 0}));
  EXPECT_FALSE(image.props.alpha.has_value());
  const RgbaImage raster = last_raster(ctx.resource_registry);
  EXPECT_EQ(raster.width, want.x1 - want.x0);
  EXPECT_EQ(raster.height, want.y1 - want.y0);
  // Backdrop on white, group on transparent; the backdrop lent with its
  // one object, the group with its one.
  EXPECT_EQ(page.rasters.transparent_asked, (std::vector<bool>{false, true}));
  // The backdrop raster is asked for first, then the group's. Their object counts add up to the 2
  // that rerender_total must show, while flatten_count counts the group once.
  EXPECT_EQ(page.rasters.objects_drawn, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(ctx.flatten_count, 1u);
  EXPECT_EQ(ctx.rerender_total, 2u);
  EXPECT_EQ(ctx.report.images, 1u);
  EXPECT_TRUE(ctx.report.warnings.empty());
}

TEST(BlendGroup, BudgetsLeaveTheGroupAsPaintedWithOneWarning) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Opens a group, paints one rectangle in it and closes it again, so repeating the string gives
  // separate groups, not one large one.
  const std::string group = "/M gs 0 0 10 10 re f /N gs ";
  struct Case {
    std::string name;
    std::string content;
    // Called after the content has run and before the flattening below. The cases that use it
    // leave their group open, so the changed counters and page size decide what happens to it.
    std::function<void(ofd::pdf2ofd::PageContext&)> before_end;  // then the page ends
    std::size_t images;
    std::size_t paths;
    std::string warning;  // empty: none
  };
  // The pairs sit on both sides of a limit. Objects drawn are backdrop plus group, so 383 + 1 =
  // 384 pass and 384 + 1 = 385 do not. With 4095 already spent, the 2 objects of the next case
  // would pass 4096. The pixel cases need two rasters of 794 x 1123, and reaching the budget
  // exactly is still allowed. The 24 groups re-draw 1 + 2 + ... + 24 = 300 objects, well under the
  // page's limit.
  const std::vector<Case> cases{
      {"24 groups flatten", repeat(group, 24), nullptr, 24, 0, ""},
      {"the 25th does not", repeat(group, 25), nullptr, 24, 1,
       "单页混合模式扁平化次数超限，其余按普通透明度合成"},
      {"384 objects drawn", repeat("0 0 1 1 re f ", 383) + "/M gs 0 0 10 10 re f", nullptr, 1, 383, ""},
      {"385 are too many", repeat("0 0 1 1 re f ", 384) + "/M gs 0 0 10 10 re f", nullptr, 0, 385,
       "混合模式扁平化需重算的内容过多，按普通透明度合成"},
      {"the page's 4096 re-drawn objects", "0 0 1 1 re f /M gs 0 0 10 10 re f",
       [](auto& ctx) { ctx.rerender_total = 4095; }, 0, 2,
       "混合模式扁平化需重算的内容过多，按普通透明度合成"},
      {"the pixel budget on an A4 page, just enough", "/M gs 0 0 10 10 re f",
       [](auto& ctx) {
         ctx.page_width = 210;
         ctx.page_height = 297;
         ctx.offscreen_pixels = 67'108'864 - 2 * 794 * 1123;
       },
       1, 0, ""},
      {"one pixel short", "/M gs 0 0 10 10 re f",
       [](auto& ctx) {
         ctx.page_width = 210;
         ctx.page_height = 297;
         ctx.offscreen_pixels = 67'108'864 - 2 * 794 * 1123 + 1;
       },
       0, 1, "单页离屏栅格化像素超预算，按普通透明度合成"},
      {"a group inside a soft-mask capture", "/M gs 0 0 10 10 re f",
       [](auto& ctx) { ctx.smask_capture.emplace(); }, 0, 1,
       "混合模式位于图案/软掩码组内，按普通透明度合成"},
      {"a group that painted nothing", "/M gs", nullptr, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlattenedPage page(c.content);
    ofd::pdf2ofd::PageContext& ctx = page.ctx();
    if (c.before_end) c.before_end(ctx);
    // Stands for the end of the page: it flattens a group that the content left open. Where /N gs
    // has closed the last one, it must change nothing.
    ofd::pdf2ofd::flatten_blend_group(ctx);
    // The capture was put there by the case itself to make the group look nested. It holds no
    // content of the page, so it is dropped and not applied.
    if (ctx.smask_capture) ctx.smask_capture.reset();
    EXPECT_EQ(of_kind<ofd::ImageObject>(ctx.objects).size(), c.images);
    EXPECT_EQ(of_kind<ofd::PathObject>(ctx.objects).size(), c.paths);
    std::vector<std::string> want;
    if (!c.warning.empty()) want.push_back(c.warning);
    EXPECT_EQ(page.run->warnings(), want);
  }
}

TEST(BlendGroup, PixelsAreChargedAtTheRasterSize) {
  FlattenedPage page("/M gs 0 0 10 10 re f");
  ofd::pdf2ofd::PageContext& ctx = page.ctx();
  ctx.page_width = 210;
  ctx.page_height = 297;
  ofd::pdf2ofd::flatten_blend_group(ctx);
  // Two rasters, backdrop and one layer: 2 * 794 * 1123 = 1783324.
  EXPECT_EQ(ctx.offscreen_pixels, 1'783'324u);
  EXPECT_EQ(ctx.flatten_count, 1u);
}

TEST(BlendGroup, AFailedRasterPutsTheGroupBackWithAWarning) {
  // Call 0 is the backdrop's raster and call 1 the first layer's, so the group has to be restored
  // both before and after some of the work has succeeded.
  for (int fail_on : {0, 1}) {
    SCOPED_TRACE(fail_on);
    SyntheticRasters rasters;
    rasters.fail_on = fail_on;
    auto run = page_run::run_page("/ExtGState << /M << /BM /Screen >> >>",
                                  "0 0 1 rg 0 0 200 100 re f /M gs 1 0 0 rg 0 0 10 10 re f 0 g 0 0 5 5 re f",
                                  {}, &rasters);
    ofd::pdf2ofd::flatten_blend_group(*run->ctx);
    const auto paths = run->paths();
    // Blue, red and black: the backdrop and the group's two objects. The black square painted last
    // must still be last, or it would disappear under the red one.
    ASSERT_EQ(paths.size(), 3u);  // in their order
    EXPECT_EQ(*paths[2].props.fill_color, ofd::ColorFill{ofd::ColorValue{ofd::color::Gray{0}}});
    EXPECT_EQ(run->warnings(), std::vector<std::string>{"混合模式扁平化栅格化失败，按普通透明度合成"});
  }
}

// A page (200 x 100 pt, blue) that runs form 5 with `group` as its /Group,
// drawn through the real fallback; the form paints red over x 0..100 pt,
// then (kRedThenMultipliedGreen) green over x 50..150 pt under Multiply;
// `after` is page content after the form.
struct GroupFormPage {
  // Outlives run, which is handed a pointer to it, because members are destroyed in reverse order.
  RasterFallback fallback;
  std::unique_ptr<page_run::PageRun> run;

  GroupFormPage(const std::string& group, const std::string& form_content,
                const std::string& after = "") {
    run =
        page_run::run_page("/XObject << /Fm 5 0 R >>", "0 0 1 rg 0 0 200 100 re f /Fm Do " + after,
                           {{5,
                             "/Type /XObject /Subtype /Form /BBox [0 0 200 100] " + group +
                                 " /Resources << /ExtGState << /M << /BM /Multiply >> "
                                 "/L << /BM /SoftLight >> >> >>",
                             form_content}},
                           &fallback);
    // Closes a group still open at the end of the page. When the form is an isolated group, its
    // own end has already done this.
    if (run->ctx) ofd::pdf2ofd::flatten_blend_group(*run->ctx);
  }
  // The colour of the flattened image at x pt on the line y = 50 pt.
  Rgba image_at(double x_pt) const {
    const auto images = of_kind<ofd::ImageObject>(run->ctx->objects);
    EXPECT_EQ(images.size(), 1u);
    if (images.empty()) return {};
    const ofd::StBox& box = *images.front().props.boundary;
    const RgbaImage raster = last_raster(run->registry);
    const double k = static_cast<double>(3.78f);
    // Points to millimetres, minus the image's left edge, times pixels a millimetre. x_pt has to
    // lie within the image, since a negative value has no meaning as an unsigned pixel. On this
    // page y = 50 pt is the middle of the 100 pt height, so it needs no flip.
    const auto px = static_cast<std::uint32_t>((x_pt * 25.4 / 72 - box.x) * k);
    const auto py = static_cast<std::uint32_t>((50 * 25.4 / 72 - box.y) * k);
    EXPECT_LT(px, raster.width);
    EXPECT_LT(py, raster.height);
    if (px >= raster.width || py >= raster.height) return {};
    return pixel_at(raster, px, py);
  }
};

// The fill as the page run is expected to store it, for comparing the objects that stay vector
// paths.
const ofd::ColorFill kRed{ofd::ColorValue{ofd::color::Rgb{255, 0, 0}}};
constexpr const char* kRedThenGreen = "1 0 0 rg 0 0 100 100 re f 0 1 0 rg 50 0 100 100 re f";
const std::string kRedThenMultipliedGreen =
    "1 0 0 rg 0 0 100 100 re f /M gs 0 1 0 rg 50 0 100 100 re f";

TEST(BlendGroup, InsideAnIsolatedGroupTheBackdropIsWhatTheGroupPainted) {
  GroupFormPage page("/Group << /S /Transparency /I true >>", kRedThenMultipliedGreen);
  const auto paths = page.run->paths();
  // Only the multiplied green turns into an image. The red was painted before /M gs and serves as
  // its backdrop, so it must remain a path of its own.
  ASSERT_EQ(paths.size(), 2u);  // the page's blue and the form's red stay
  EXPECT_EQ(*paths[1].props.fill_color, kRed);
  // Multiply works by channel: (255, 0, 0) times (0, 255, 0) leaves nothing in any of the three,
  // hence opaque black.
  EXPECT_EQ(page.image_at(75), (Rgba{0, 0, 0, 255}));  // green x red
  EXPECT_EQ(page.image_at(125),
            (Rgba{0, 255, 0, 255}));  // green over nothing: green, not green x blue
  EXPECT_TRUE(page.run->warnings().empty());
}

TEST(BlendGroup, ANonIsolatedGroupBlendsWithThePage) {
  // The empty string is a plain form without /Group. It has to behave like a group that is not
  // isolated: the blue page shows through as backdrop at 125 pt.
  for (const std::string group :
       {"/Group << /S /Transparency >>", "/Group << /S /Transparency /I false >>", ""}) {
    SCOPED_TRACE(group);
    GroupFormPage page(group, kRedThenMultipliedGreen);
    EXPECT_EQ(page.image_at(75), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(page.image_at(125), (Rgba{0, 0, 0, 255}));  // green x blue
  }
}

TEST(BlendGroup, AGroupOpenedFirstInAnIsolatedGroupStartsFromItsFirstLayer) {
  {
    SCOPED_TRACE(
        "one object: SoftLight over the empty backdrop is the object itself, not washed out on "
        "white");
    // SoftLight over white is white whatever the source: with b = 1 both branches of the formula
    // give 1. Blending this red with a white backdrop would erase it, so the colour check below
    // tells the two behaviours apart.
    GroupFormPage page("/Group << /S /Transparency /I true >>", "/L gs 1 0 0 rg 0 0 100 100 re f");
    // With nothing beneath it, the single layer needs no blending and stays a vector path, without
    // a raster. The group must still be closed, or later content would join it.
    EXPECT_TRUE(of_kind<ofd::ImageObject>(page.run->ctx->objects).empty());
    const auto paths = page.run->paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(*paths[1].props.fill_color, kRed);
    EXPECT_FALSE(page.run->ctx->group_start_state.has_value());
  }
  {
    SCOPED_TRACE("two overlapping objects: the second blends over the first only");
    GroupFormPage page("/Group << /S /Transparency /I true >>",
                       "/M gs " + std::string(kRedThenGreen));
    // Both form objects went into the image this time. The first layer is taken as it is, red at
    // 25 pt; the second multiplies with it to black at 75 pt and stands alone as green at 125 pt.
    EXPECT_EQ(page.run->paths().size(), 1u);  // the page's blue
    EXPECT_EQ(page.image_at(25), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(page.image_at(75), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(page.image_at(125), (Rgba{0, 255, 0, 255}));
  }
}

TEST(BlendGroup, EachLayerBlendsOverTheLayersBeforeIt) {
  // Yellow, then cyan over half of it, both Multiply on the white page:
  // where they overlap, cyan x yellow.
  RasterFallback fallback;
  // The page paints nothing before the group, so the backdrop is the white page, and Multiply with
  // white leaves a colour as it is.
  auto run = page_run::run_page("/ExtGState << /M << /BM /Multiply >> >>",
                                "/M gs 1 1 0 rg 0 0 100 100 re f 0 1 1 rg 50 0 100 100 re f", {},
                                &fallback);
  ofd::pdf2ofd::flatten_blend_group(*run->ctx);
  ASSERT_EQ(of_kind<ofd::ImageObject>(run->ctx->objects).size(), 1u);
  const RgbaImage raster = last_raster(run->registry);
  // About 1.33 pixels a point, so 25 pt is pixel 33. The group starts at the page's left edge, so
  // the image's pixels can be addressed without subtracting its boundary.
  const double k = static_cast<double>(3.78f) * 25.4 / 72;  // pixels a point
  EXPECT_EQ(pixel_at(raster, static_cast<std::uint32_t>(25 * k), 20), (Rgba{255, 255, 0, 255}));
  // Yellow (1, 1, 0) times cyan (0, 1, 1) is (0, 1, 0). Drawing the group as one flat layer would
  // show plain cyan here instead.
  EXPECT_EQ(pixel_at(raster, static_cast<std::uint32_t>(75 * k), 20), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(raster, static_cast<std::uint32_t>(125 * k), 20), (Rgba{0, 255, 255, 255}));
}

TEST(BlendGroup, LayersAreRunsOfObjectsApartWithinTheBudget) {
  const std::string overlapping = "0 0 10 10 re f ";
  const std::string apart = "0 0 10 10 re f 20 0 10 10 re f 40 0 10 10 re f ";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string name;
    std::string group;
    std::uint64_t rasters_left;      // 0: as many as the page has
    std::vector<std::size_t> drawn;  // objects drawn per raster, the backdrop's first
  };
  // The first number is the backdrop's raster, 0 because nothing was painted before the group.
  // Objects that do not overlap share a layer, as their order cannot show. Ten overlapping objects
  // fill seven layers of one and an eighth with the last three. With budget for three rasters, one
  // goes to the backdrop and the two layers left take 1 and 2 objects.
  const std::vector<Case> cases{
      {"objects apart: one layer", apart, 0, {0, 3}},
      {"each overlapping the one before", repeat(overlapping, 3), 0, {0, 1, 1, 1}},
      {"apart, then one over them", apart + "0 0 50 10 re f", 0, {0, 3, 1}},
      {"kMaxBlendLayers layers, the last holding the rest",
       repeat(overlapping, 10),
       0,
       {0, 1, 1, 1, 1, 1, 1, 1, 3}},
      {"as many layers as the pixel budget leaves", repeat(overlapping, 3), 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticRasters rasters;
    auto run = page_run::run_page("/ExtGState << /M << /BM /Screen >> >>", "/M gs " + c.group, {},
                                  &rasters);
    ofd::pdf2ofd::PageContext& ctx = *run->ctx;
    const std::uint64_t page = std::uint64_t{ofd::render::canvas_side(ctx.page_width, 3.78f)} *
                               ofd::render::canvas_side(ctx.page_height, 3.78f);
    // The budget is tested at the page's size rounded up, the charge made
    // at the raster's.
    const double scale = static_cast<double>(3.78f);
    // The sides are 266.7 and 133.4 pixels. The test rounds both up, 267 x 134, while the raster
    // is 267 x 133, so the two products differ and must not be exchanged.
    const auto tested = static_cast<std::uint64_t>(std::ceil(ctx.page_width * scale) *
                                                   std::ceil(ctx.page_height * scale));
    // Leaves room for exactly rasters_left rasters by the measure the budget check uses.
    // Subtracting the smaller raster size would leave too little and cost a layer.
    if (c.rasters_left > 0)
      ctx.offscreen_pixels = ofd::pdf2ofd::kOffscreenPixelBudget - c.rasters_left * tested;
    const std::uint64_t before = ctx.offscreen_pixels;
    ofd::pdf2ofd::flatten_blend_group(ctx);
    EXPECT_EQ(rasters.objects_drawn, c.drawn);
    EXPECT_EQ(ctx.offscreen_pixels - before, c.drawn.size() * page) << "each raster charged";
    EXPECT_EQ(of_kind<ofd::ImageObject>(ctx.objects).size(), 1u);
  }
}

TEST(BlendGroup, TheIsolatedGroupsEndClosesAGroupOpenedInside) {
  // The form leaves Multiply on; the page's later white square is not in
  // the group.
  GroupFormPage page("/Group << /S /Transparency /I true >>", kRedThenMultipliedGreen,
                     "1 g 0 0 10 10 re f");
  // In order: the page's blue, the form's red, the flattened green, the white square. Had the
  // group stayed open past the form, the square would be inside the image and the list one
  // shorter.
  ASSERT_EQ(page.run->ctx->objects.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<ofd::ImageObject>(page.run->ctx->objects[2].variant()));
  EXPECT_TRUE(std::holds_alternative<ofd::PathObject>(page.run->ctx->objects[3].variant()));
  // A start left behind here would make later groups take their backdrop from the wrong object.
  EXPECT_TRUE(page.run->ctx->isolated_group_starts.empty());
}

// ---- soft masks: the combine ------------------------------------------------

TEST(SoftMaskCombine, AlphaAndLuminosityMasksWithBackdropAndTransferTables) {
  // Both tables map a mask value in 0..255 to another: inverted turns 100 into 155, halved turns
  // 255 into 127.
  TransferTable inverted{};
  TransferTable halved{};
  for (int j = 0; j < 256; ++j) {
    inverted[j] = static_cast<std::uint8_t>(255 - j);
    halved[j] = static_cast<std::uint8_t>(j / 2);
  }
  struct Case {
    std::string name;
    Rgba mask;
    Rgba content;
    bool alpha;
    double backdrop;
    std::vector<TransferTable> tables;
    std::uint8_t out_alpha;
    // An empty box sets no limit: pixels count as inside, so the transfer table applies to them.
    // The default lets the rows without a box leave it out.
    std::vector<StPos> group_box = {};
  };
  // Quads in pixels of the 3 x 2 raster: one about all of it, one beside it.
  const std::vector<StPos> around{{-1, -1}, {4, -1}, {4, 3}, {-1, 3}};
  const std::vector<StPos> beside{{10, 0}, {12, 0}, {12, 2}, {10, 2}};
  // A diamond with no side parallel to the axes. The centres of the two pixels tested, (1.5, 0.5)
  // and (1.5, 1.5), lie inside it.
  const std::vector<StPos> turned{{1.5, -5}, {8, 1}, {1.5, 7}, {-5, 1}};
  // The value is the mask colour's luminosity weighted by its alpha, plus the backdrop for the
  // uncovered rest. Red gives 0.3 * 255 = 76.5, rounded to 77. Gray 128 at alpha 128 over backdrop
  // 1 gives 0.502 * 0.502 + 0.498 = 0.75, so 191; the mask's colours are therefore not
  // premultiplied. The result then scales the content's alpha.
  const std::vector<Case> cases{
      {"luminosity: white keeps the content's alpha", {255, 255, 255, 255}, {10, 20, 30, 200}, false, 0, {}, 200},
      {"luminosity: black hides", {0, 0, 0, 255}, {10, 20, 30, 200}, false, 0, {}, 0},
      {"luminosity: 0.3 R + 0.59 G + 0.11 B", {255, 0, 0, 255}, {10, 20, 30, 255}, false, 0, {}, 77},
      {"luminosity: unpainted takes the backdrop", {0, 0, 0, 0}, {10, 20, 30, 255}, false, 1, {}, 255},
      {"luminosity: unpainted, no backdrop", {0, 0, 0, 0}, {10, 20, 30, 255}, false, 0, {}, 0},
      {"luminosity: half-covered gray over backdrop 1", {128, 128, 128, 128}, {1, 2, 3, 255}, false, 1, {}, 191},
      {"luminosity: backdrop clamped to 1", {0, 0, 0, 0}, {1, 2, 3, 255}, false, 7, {}, 255},
      {"luminosity: one table for all three", {255, 255, 255, 255}, {1, 2, 3, 255}, false, 0, {inverted}, 0},
      {"luminosity: the table maps the value over the backdrop", {0, 0, 0, 0}, {1, 2, 3, 255}, false, 0,
       {inverted}, 255},
      {"luminosity: only the first table counts", {255, 255, 255, 255}, {1, 2, 3, 255}, false, 0,
       {halved, inverted}, 127},
      {"alpha: the mask's alpha", {0, 0, 0, 100}, {1, 2, 3, 255}, true, 0, {}, 100},
      {"alpha: fully transparent takes the backdrop", {9, 9, 9, 0}, {1, 2, 3, 255}, true, 0.5, {}, 128},
      {"alpha: through the first table", {0, 0, 0, 100}, {1, 2, 3, 255}, true, 0, {inverted}, 155},
      {"alpha: the mask's colour does not count", {255, 255, 255, 60}, {1, 2, 3, 255}, true, 0, {}, 60},
      {"luminosity: outside the group's box the backdrop passes untransferred", {0, 0, 0, 0},
       {1, 2, 3, 255}, false, 1, {inverted}, 255, beside},
      {"luminosity: outside the box the mask's pixels do not count", {0, 0, 0, 255}, {1, 2, 3, 255},
       false, 1, {}, 255, beside},
      {"luminosity: inside the box the table maps the backdrop", {0, 0, 0, 0}, {1, 2, 3, 255}, false, 1,
       {inverted}, 0, around},
      {"luminosity: inside a turned box", {0, 0, 0, 0}, {1, 2, 3, 255}, false, 1, {inverted}, 0, turned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 3 x 2 raster; the rect is its middle column, both rows.
    std::vector<std::uint8_t> mask, content;
    for (int i = 0; i < 6; ++i) {
      mask.insert(mask.end(), c.mask.begin(), c.mask.end());
      content.insert(content.end(), c.content.begin(), c.content.end());
    }
    // 3 is the width of the two rasters in pixels. The rect's far edges are exclusive, so 1, 0, 2,
    // 2 is one column of two rows, 8 bytes out.
    const auto out = ofd::pdf2ofd::combine_soft_mask(mask, content, 3, PixelRect{1, 0, 2, 2}, c.alpha,
                                                     c.backdrop, c.tables, c.group_box);
    ASSERT_EQ(out.size(), 8u);
    for (int p = 0; p < 2; ++p) {
      // The mask changes alpha alone; the content's colour passes through, even where the alpha
      // becomes 0.
      EXPECT_EQ(out[p * 4 + 0], c.content[0]);
      EXPECT_EQ(out[p * 4 + 1], c.content[1]);
      EXPECT_EQ(out[p * 4 + 2], c.content[2]);
      EXPECT_EQ(out[p * 4 + 3], c.out_alpha);
    }
  }
}

TEST(SoftMaskCombine, TakesEachPixelsOwnMaskValueAndCountsMissingPixelsAsZero) {
  // Mask: left column white, right black; content opaque green.
  std::vector<std::uint8_t> mask{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  std::vector<std::uint8_t> content(16, 255);
  const auto out = ofd::pdf2ofd::combine_soft_mask(mask, content, 2, PixelRect{0, 0, 2, 2}, false, 0, {});
  ASSERT_EQ(out.size(), 16u);
  // Alpha of the four pixels in row order. White, black, white, black must come out in the same
  // places, which a mix-up of rows and columns would not give.
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(out[11], 255);
  EXPECT_EQ(out[15], 0);
  // A rect past the end of the rasters: all zero there.
  const auto beyond = ofd::pdf2ofd::combine_soft_mask(mask, content, 2, PixelRect{0, 1, 2, 3}, false, 0, {});
  // The rect covers rows 1 and 2 of a raster that has rows 0 and 1. The output keeps the rect's
  // full size: 8 bytes from row 1, then 8 zero bytes for the missing row.
  ASSERT_EQ(beyond.size(), 16u);
  EXPECT_TRUE(std::all_of(beyond.begin() + 8, beyond.end(), [](std::uint8_t v) { return v == 0; }));
}

// ---- soft masks: whole pages through the real fallback ----------------------

// The page's content under a soft mask of group 5 (a form over the whole
// page), its SMask entries `smask` and the group's `group_resources` and
// `group_content`; the page ends.
struct MaskedPage {
  RasterFallback fallback;
  std::unique_ptr<page_run::PageRun> run;

  // `s_entries`: more entries of the page's ExtGState /S beside its SMask;
  // `page_ext_gstates`: more ExtGState resources of the page; `group`: the
  // mask group form's /Group.
  MaskedPage(const std::string& smask, const std::string& group_content, const std::string& content,
             const std::string& group_resources = "", const std::string& s_entries = "",
             const std::string& page_ext_gstates = "",
             const std::vector<pdf2ofd_fixtures::Obj>& more = {},
             const std::string& group = "<< /S /Transparency /I true >>") {
    // Object 5 is the mask's group, and the /SMask built below refers to it by that number.
    // Objects passed in `more` must use other numbers.
    std::vector<pdf2ofd_fixtures::Obj> objects{
        {5,
         "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group " + group + " /Resources << " +
             group_resources + " >>",
         group_content}};
    objects.insert(objects.end(), more.begin(), more.end());
    run = page_run::run_page("/ExtGState << /S << " + s_entries + " /SMask << " + smask +
                                 " /G 5 0 R >> >> " + page_ext_gstates + " >>",
                             content, objects, &fallback);
    // The end of the page: a blend group left open is flattened first, then a mask still in force
    // is applied. Most contents here end their mask with Q, and for them the second call must find
    // nothing to do.
    if (run->ctx) {
      ofd::pdf2ofd::flatten_blend_group(*run->ctx);
      ofd::pdf2ofd::apply_soft_mask(*run->ctx);
    }
  }
  ofd::pdf2ofd::PageContext& ctx() { return *run->ctx; }
};

// The alpha of the last raster at (x, y) mm of the page, its image at
// `boundary`.
std::uint8_t alpha_at_mm(const MaskedPage& page, double x, double y) {
  // Works for pages that end with exactly one image. The position is in page millimetres from the
  // top left corner and has to lie within the image's boundary.
  const auto images = of_kind<ofd::ImageObject>(page.run->ctx->objects);
  EXPECT_EQ(images.size(), 1u);
  if (images.empty()) return 0;
  const ofd::StBox& box = *images.front().props.boundary;
  const RgbaImage raster = last_raster(page.run->registry);
  const double k = static_cast<double>(3.78f);
  const auto px = static_cast<std::uint32_t>((x - box.x) * k);
  const auto py = static_cast<std::uint32_t>((y - box.y) * k);
  EXPECT_LT(px, raster.width);
  EXPECT_LT(py, raster.height);
  if (px >= raster.width || py >= raster.height) return 0;
  return pixel_at(raster, px, py)[3];
}

// The page is 200 x 100 pt: 70.56 x 35.28 mm. The content is a red
// rectangle 20 10 160 80 pt; masks paint the left half (x < 100 pt,
// 35.28 mm) or all of it.
const std::string kMaskedContent = "q /S gs 1 0 0 rg 20 10 160 80 re f Q";
const std::string kLeftHalfWhite = "1 g 0 0 100 100 re f";

TEST(SoftMask, LuminosityMaskOverTheContent) {
  {
    SCOPED_TRACE("white over all: the content keeps its alpha");
    MaskedPage page("/S /Luminosity", "1 g 0 0 200 100 re f", kMaskedContent);
    EXPECT_EQ(alpha_at_mm(page, 20, 17), 255);
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 255);
    // The masked content is replaced by its raster; a path left behind would show unmasked beneath
    // it.
    EXPECT_TRUE(page.run->paths().empty());
    EXPECT_EQ(page.ctx().report.images, 1u);
  }
  {
    SCOPED_TRACE("white over the left half: the right half is masked away");
    MaskedPage page("/S /Luminosity", kLeftHalfWhite, kMaskedContent);
    EXPECT_EQ(alpha_at_mm(page, 20, 17), 255);
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 0);
  }
  {
    SCOPED_TRACE("/BC [1]: the unpainted half keeps full alpha");
    // Gray 0.5 gives about 128 on the left. The right half takes the backdrop luminosity 1, so it
    // shows the content in full where a black backdrop would hide it.
    MaskedPage page("/S /Luminosity /BC [1]", "0.5 g 0 0 100 100 re f", kMaskedContent);
    EXPECT_NEAR(alpha_at_mm(page, 20, 17), 128, 1);
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 255);
  }
  {
    SCOPED_TRACE("an inverting transfer function");
    // This function computes 1 - x: painted white becomes 0, and the unpainted half, black by
    // default, becomes 1. The two samples are the reverse of the plain mask's.
    MaskedPage page("/S /Luminosity /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
                    kLeftHalfWhite, kMaskedContent);
    EXPECT_EQ(alpha_at_mm(page, 20, 17), 0);
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 255);
  }
  {
    // The mask is set 100 pt to the right: its group's box starts at the
    // page's middle, the content's left part lies outside it.
    SCOPED_TRACE("outside the group's box the backdrop, not the transfer function, decides");
    // The shifted group box starts at 100 pt, 35.3 mm, and its white covers 100..150 pt, up to
    // 52.9 mm. The content, drawn with the same shift, spans 20..180 pt. The samples at 20, 40 and
    // 60 mm therefore fall outside the box, on the white, and inside the box beyond the white.
    MaskedPage page("/S /Luminosity /BC [1] /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
                    "1 g 0 0 50 100 re f", "q 1 0 0 1 100 0 cm /S gs 1 0 0 rg -80 10 160 80 re f Q");
    EXPECT_EQ(alpha_at_mm(page, 20, 17), 255);  // outside: the backdrop 1
    EXPECT_EQ(alpha_at_mm(page, 40, 17), 0);    // painted white, inverted
    EXPECT_EQ(alpha_at_mm(page, 60, 17), 0);    // unpainted: the backdrop inverted
  }
}

TEST(SoftMask, AlphaMaskTakesTheGroupsCoverage) {
  MaskedPage page("/S /Alpha", "q /H gs 0 g 0 0 100 100 re f Q", kMaskedContent,
                  "/ExtGState << /H << /ca 0.5 >> >>");
  // The group paints black at half alpha. By luminosity it would hide everything; as an alpha mask
  // its coverage of 0.5 counts, about 128 of 255.
  EXPECT_NEAR(alpha_at_mm(page, 20, 17), 128, 1);
  EXPECT_EQ(alpha_at_mm(page, 50, 17), 0);  // no /BC: transparent mask hides
}

TEST(SoftMask, TheGroupRunsWithItsOwnNamedResourcesAndStartsAsATransparencyGroup) {
  const std::string invert = "/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
  {
    SCOPED_TRACE("the group's own ExtGState /TR turns its white black: both halves hidden");
    MaskedPage page("/S /Luminosity", "/T gs " + kLeftHalfWhite, kMaskedContent,
                    "/ExtGState << /T << " + invert + " >> >>");
    // The left half is painted white and inverted to black by the group's own state. The right
    // half is unpainted and takes the black backdrop, which this function does not touch as it
    // belongs to the painting, not to the mask.
    EXPECT_EQ(alpha_at_mm(page, 20, 17), 0);
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 0);
  }
  {
    SCOPED_TRACE("a gradient of the group's own /Shading: the mask grows from left to right");
    MaskedPage page("/S /Luminosity", "/Sh0 sh", kMaskedContent,
                    "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] "
                    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                    "/Extend [true true] >> >>");
    // x 20 mm is 56.7 pt (0.28 of the way), x 60 mm 170 pt (0.85).
    EXPECT_NEAR(alpha_at_mm(page, 20, 17), 72, 4);
    // The gray grows from 0 to 1 over 200 pt, so the alphas are 0.283 * 255 = 72 and 0.85 * 255 =
    // 217. The tolerance of 4 allows for steps in how the gradient is drawn.
    EXPECT_NEAR(alpha_at_mm(page, 60, 17), 217, 4);
  }
  {
    SCOPED_TRACE("the fill alpha set with the mask thins the content, not the mask");
    MaskedPage page("/S /Luminosity", kLeftHalfWhite, kMaskedContent, "", "/ca 0.5");
    // The alpha 0.5 counts once. If the mask's group started with it as well, the value would be
    // 0.5 * 0.5, about 64.
    EXPECT_NEAR(alpha_at_mm(page, 20, 17), 128, 1);
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 0);
  }
}

TEST(SoftMask, MasksThatCannotBeDrawnLeaveTheContentUnmasked) {
  struct Case {
    std::string name;
    std::string smask;
    std::string group_content;
    std::string content;
    std::size_t paths;   // unmasked objects left
    std::size_t images;  // rasters placed
    std::vector<std::string> warnings;
  };
  // Nine full-page rectangles, more objects than a mask group may hold here. The mask is then
  // given up as a whole and not drawn in part.
  const std::string nine = [] {
    std::string s;
    for (int i = 0; i < 9; ++i) s += "1 g 0 0 200 100 re f ";
    return s;
  }();
  // Three rows give the mask up and keep the paths, two of them without a warning. The empty
  // groups are real masks: over a black backdrop the content vanishes, with no raster placed, and
  // over /BC [1] it is fully visible and still goes through a raster.
  const std::vector<Case> cases{
      {"a /G that does not resolve", "/S /Luminosity", "", "q /X gs 1 0 0 rg 20 10 160 80 re f Q", 1, 0,
       {"软掩码组 9 0 R 无法解析，按无掩码基线渲染"}},
      {"two masked objects", "/S /Luminosity", kLeftHalfWhite,
       "q /S gs 1 0 0 rg 20 10 80 80 re f 100 10 80 80 re f Q", 2, 0, {}},
      {"nine mask objects", "/S /Luminosity", nine, kMaskedContent, 1, 0, {}},
      {"an empty group hides everything without a backdrop", "/S /Luminosity", "", kMaskedContent, 0, 0, {}},
      {"an empty group with /BC [1] masks by the backdrop", "/S /Luminosity /BC [1]", "", kMaskedContent, 0, 1, {}},
  };
  for (const Case& c : cases) {
    // The page gets both masks, /S on group 5 and /X on the missing object, and the content of the
    // case chooses which one it sets.
    SCOPED_TRACE(c.name);
    // /X: a mask whose /G (object 9) is missing.
    MaskedPage page(c.smask, c.group_content, c.content, "", "",
                    "/X << /SMask << /S /Luminosity /G 9 0 R >> >>");
    EXPECT_EQ(page.run->paths().size(), c.paths);
    EXPECT_EQ(of_kind<ofd::ImageObject>(page.ctx().objects).size(), c.images);
    EXPECT_EQ(page.run->warnings(), c.warnings);
  }
}

TEST(SoftMask, AGroupMasksWhetherIsolatedOrNot) {
  // A mask group is composited over the mask's backdrop, not the page, so
  // /I changes nothing; a group dictionary carrying /BM is no mask (its
  // content shows unmasked, reported once per page).
  const struct {
    const char* what;
    std::string group;
    bool masked;
  } cases[] = {
      {"isolated", "<< /S /Transparency /I true >>", true},
      {"/I absent", "<< /S /Transparency >>", true},
      {"/I false, knockout false, as Adobe's library writes it", "<< /S /Transparency /I false /K false "
                                                                  "/CS /DeviceRGB >>", true},
      {"with a blend mode", "<< /S /Transparency /I true /BM /Multiply >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Unmasked, the content twice: still one warning.
    const std::string content = c.masked ? kMaskedContent : kMaskedContent + " " + kMaskedContent;
    MaskedPage page("/S /Luminosity /BC [0 0 0]", kLeftHalfWhite, content, "", "", "", {}, c.group);
    if (c.masked) {
      EXPECT_EQ(alpha_at_mm(page, 20, 17), 255);
      EXPECT_EQ(alpha_at_mm(page, 50, 17), 0);
      EXPECT_EQ(page.run->warnings(), std::vector<std::string>{});
    } else {
      // Both copies of the content stay as paths, one for each time the mask was set, while the
      // list below holds a single warning.
      EXPECT_EQ(page.run->paths().size(), 2u);
      EXPECT_EQ(page.run->warnings(), std::vector<std::string>{"软掩码组带混合模式，按无掩码基线渲染"});
    }
  }
}

// CMYK zeros mean no ink, so the default backdrop is white there and black in the other spaces.
// Cyan ink takes out red and leaves 0.59 + 0.11 = 0.7. A component count of 0 stands for an
// unknown space, where the length of /BC decides: four values are read as CMYK, while two match no
// space and give black.
TEST(SoftMaskBackdrop, LuminosityOfTheBackdropInTheGroupsSpace) {
  const struct {
    const char* what;
    std::optional<std::vector<double>> bc;
    std::size_t components;
    double want;
  } cases[] = {
      {"no /BC in a gray space: black", std::nullopt, 1, 0},
      {"no /BC in an RGB space: black", std::nullopt, 3, 0},
      {"no /BC in a CMYK space: zeros are white", std::nullopt, 4, 1},
      {"no /BC, no space: black", std::nullopt, 0, 0},
      {"gray", std::vector<double>{0.25}, 1, 0.25},
      {"RGB blue", std::vector<double>{0, 0, 1}, 3, 0.11},
      {"RGB white", std::vector<double>{1, 1, 1}, 3, 1},
      {"CMYK black", std::vector<double>{0, 0, 0, 1}, 4, 0},
      {"CMYK cyan", std::vector<double>{1, 0, 0, 0}, 4, 0.7},
      {"no space: /BC's length decides", std::vector<double>{0, 0, 0, 1}, 0, 0},
      {"too few components: the rest are 0", std::vector<double>{1}, 3, 0.3},
      {"components clamped", std::vector<double>{7}, 1, 1},
      {"a space of two components", std::vector<double>{1, 1}, 0, 0},
  };
  for (const auto& c : cases) {
    // The floating-point weights do not sum exactly, hence the tiny tolerance. The row's text goes
    // into the message, as this loop has no trace of its own.
    EXPECT_NEAR(ofd::pdf2ofd::backdrop_luminosity(c.bc, c.components), c.want, 1e-9) << c.what;
  }
}

TEST(SoftMask, TheBackdropIsBlackOrWhiteAsTheGroupsSpaceSays) {
  const struct {
    const char* what;
    std::string group;
    std::string group_content;
    std::uint8_t unpainted;  // alpha at 50 mm, where the group paints nothing
  } cases[] = {
      {"a CMYK group without /BC: its backdrop is white", "<< /S /Transparency /CS /DeviceCMYK >>",
       kLeftHalfWhite, 255},
      {"a CMYK group that paints nothing shows the content", "<< /S /Transparency /CS /DeviceCMYK >>", "",
       255},
      {"an RGB group without /BC: its backdrop is black", "<< /S /Transparency /CS /DeviceRGB >>",
       kLeftHalfWhite, 0},
      {"an ICC group of four components", "<< /S /Transparency /CS [/ICCBased 6 0 R] >>", kLeftHalfWhite,
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Object 6 is the profile stream that the ICC row refers to. Its body is not a usable profile,
    // so the count of four has to come from its /N entry.
    MaskedPage page("/S /Luminosity", c.group_content, kMaskedContent, "", "", "",
                    {{6, "/N 4", "0"}}, c.group);
    // Where the group paints nothing, the backdrop alone decides: white keeps the content at 255,
    // black hides it.
    EXPECT_EQ(alpha_at_mm(page, 50, 17), c.unpainted);
  }
  {
    SCOPED_TRACE("an alpha mask's group starts transparent in a CMYK space too");
    MaskedPage page("/S /Alpha", kLeftHalfWhite, kMaskedContent, "", "", "", {},
                    "<< /S /Transparency /CS /DeviceCMYK >>");
    EXPECT_EQ(alpha_at_mm(page, 20, 17), 255);
    // The white CMYK backdrop belongs to luminosity masks. If it counted here too, the unpainted
    // half would show the content at 255.
    EXPECT_EQ(alpha_at_mm(page, 50, 17), 0);
  }
}

TEST(SoftMask, TheImageTakesThePlaceWhereTheMaskedContentBegan) {
  MaskedPage page("/S /Luminosity", kLeftHalfWhite,
                  "0 g 0 0 5 5 re f q /S gs 1 0 0 rg 20 10 160 80 re f Q 0 0 1 rg 0 0 5 5 re f");
  const auto& objects = page.ctx().objects;
  // The black square was painted before the mask and the blue one after it. Appending the image at
  // the end would draw it over the blue square, so it has to go in between them.
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<ofd::PathObject>(objects[0].variant()));
  EXPECT_TRUE(std::holds_alternative<ofd::ImageObject>(objects[1].variant()));
  EXPECT_TRUE(std::holds_alternative<ofd::PathObject>(objects[2].variant()));
}

TEST(SoftMask, TheImageKeepsNoClipOfTheStateTheMaskEndsIn) {
  // The mask ends at /N (SMask /None) inside a clip of 1 pt that the
  // masked content was not painted under: the image is not clipped by it.
  MaskedPage page("/S /Luminosity", "1 g 0 0 200 100 re f",
                  "q /S gs 1 0 0 rg 20 10 160 80 re f 0 0 1 1 re W n /N gs Q", "", "",
                  "/N << /SMask /None >>");
  // The mask is applied while the 1 pt clip is in force. Taking over the current clips would cut
  // the image down to that corner, and the sample in the middle of the page would no longer be
  // visible.
  const auto images = of_kind<ofd::ImageObject>(page.ctx().objects);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images.front().props.clips.empty());
  EXPECT_EQ(alpha_at_mm(page, 35, 17), 255);
}

TEST(SoftMask, ThePixelBudgetWarnsForEveryMask) {
  SyntheticRasters rasters;
  // Opaque, so the raster standing for the masked content has something to show and an image is
  // placed. The form has no /Group entry here and still serves as the mask.
  rasters.source = {255, 0, 0, 255};
  auto run = page_run::run_page(
      "/ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> >>", "q /S gs 0 0 10 10 re f Q",
      {{5, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]", "1 g 0 0 200 100 re f"}}, &rasters);
  ofd::pdf2ofd::PageContext& ctx = *run->ctx;
  ofd::pdf2ofd::apply_soft_mask(ctx);
  ASSERT_EQ(of_kind<ofd::ImageObject>(ctx.objects).size(), 1u);
  // Two rasters of the page (70.56 x 35.28 mm: 267 x 133 pixels) charged,
  // the budget tested with the sides rounded up (267 x 134).
  EXPECT_EQ(ctx.offscreen_pixels, 2u * 267 * 133);
  // One pixel more than leaves room for two rasters: 2 * 267 * 134 = 71556 by the rounded-up
  // measure the check uses.
  ctx.offscreen_pixels = 67'108'864 - 2 * 267 * 134 + 1;
  // The captures are built by hand because the page has already ended. A fresh one is needed for
  // both rounds, as applying a mask ends its capture.
  for (int i = 0; i < 2; ++i) {
    ofd::pdf2ofd::SoftMaskCapture capture;
    capture.mask.group = ofd::pdf::PlainRef{5, 0};
    capture.captured.push_back(PageObject{red_box(100 + i)});
    // Both captures claim to begin at the front of the page, so their boxes go back in there,
    // before the image placed earlier.
    capture.start_index = 0;
    ctx.smask_capture = std::move(capture);
    ofd::pdf2ofd::apply_soft_mask(ctx);
  }
  ASSERT_EQ(ctx.objects.size(), 3u);
  EXPECT_EQ(of_kind<ofd::PathObject>(ctx.objects).size(), 2u);  // unmasked, each where it began
  // The same text twice: this warning is not merged into one per page, unlike the one for a mask
  // group with a blend mode.
  EXPECT_EQ(run->warnings(), std::vector<std::string>(2, "软掩码栅格化像素超预算，按无掩码基线渲染"));
}

}  // namespace transparency_test
