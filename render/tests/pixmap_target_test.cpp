// The raster surface on small canvases with expected pixels: fills, strokes,
// gradients, patterns, images, clips and the record checks that run before
// Cairo.
#include "render/raster/pixmap_target.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "render/raster/cairo_bridge.h"

namespace ofd::render::pixmap_target_test {
namespace {

using Px = std::array<int, 4>;  // premultiplied R, G, B, A

// Four bytes per pixel, row by row: on a canvas 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3)
// * 4 = 92. The coordinates are not checked, so they must lie on the canvas.
Px pixel(const PixmapTarget& t, int x, int y) {
  Pixmap c = t.canvas();
  const std::size_t i = (std::size_t(y) * c.width + std::size_t(x)) * 4;
  return {c.rgba[i], c.rgba[i + 1], c.rgba[i + 2], c.rgba[i + 3]};
}

// Within `tol` of the expected pixel in every channel.
::testing::AssertionResult near(const Px& got, const Px& want, int tol = 2) {
  // The first channel out of tolerance ends the check, and the message shows both pixels whole.
  for (int i = 0; i < 4; ++i)
    if (std::abs(got[i] - want[i]) > tol)
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2]
                                           << ", " << got[3] << ") want (" << want[0] << ", "
                                           << want[1] << ", " << want[2] << ", " << want[3] << ")";
  return ::testing::AssertionSuccess();
}

// These are opaque, so their premultiplied and straight values are the same.
constexpr Px kWhite{255, 255, 255, 255};
constexpr Px kBlack{0, 0, 0, 255};
constexpr Px kRed{255, 0, 0, 255};
constexpr Px kBlue{0, 0, 255, 255};

// Both orders visit the same four corners, but with opposite winding. That matters once a path is
// combined with another one.
PathGeometry rect(double x0, double y0, double x1, double y1, bool reverse = false) {
  if (reverse)
    return {{seg::MoveTo{x0, y0}, seg::LineTo{x0, y1}, seg::LineTo{x1, y1}, seg::LineTo{x1, y0}, seg::Close{}}};
  return {{seg::MoveTo{x0, y0}, seg::LineTo{x1, y0}, seg::LineTo{x1, y1}, seg::LineTo{x0, y1}, seg::Close{}}};
}

Paint solid(float r, float g, float b, float a = 1) { return paint::Solid{{r, g, b, a}}; }

// The size is in pixels and the scale in pixels per millimetre, while drawing calls on the target
// take millimetres.
PixmapTarget make(std::uint32_t w, std::uint32_t h, float scale = 1) {
  auto t = new_pixmap_target(w, h, scale);
  EXPECT_TRUE(t);
  return std::move(*t);
}

// The current clip's coverage of every canvas pixel, row by row.
std::vector<std::uint8_t> coverage_of(PixmapTarget& t) {
  std::vector<std::uint8_t> out;
  // Entry y * width + x belongs to pixel (x, y), so two lists from canvases of the same size can
  // be compared index by index.
  for (int y = 0; y < static_cast<int>(t.height()); ++y)
    for (int x = 0; x < static_cast<int>(t.width()); ++x) out.push_back(t.clip_coverage(x, y));
  return out;
}

// At four bytes per pixel a row of 536,870,912 pixels takes 2,147,483,648 bytes, one more than a
// signed 32-bit integer holds. Both factory functions must refuse the same sizes.
TEST(PixmapTargetCreate, SizeLimits) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    bool ok;
  } cases[] = {
      {"1 x 1 works", 1, 1, true},
      {"width 0", 0, 5, false},
      {"height 0", 5, 0, false},
      {"width whose row overflows a signed 32-bit stride", 536'870'912, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(new_pixmap_target(c.w, c.h, 1).has_value(), c.ok) << c.what;
    EXPECT_EQ(new_transparent_pixmap_target(c.w, c.h, 1).has_value(), c.ok) << c.what;
  }
  // The two factories differ in what they start from: opaque white or fully transparent.
  EXPECT_EQ(pixel(*new_pixmap_target(1, 1, 1), 0, 0), kWhite);
  EXPECT_EQ(pixel(*new_transparent_pixmap_target(1, 1, 1), 0, 0), (Px{0, 0, 0, 0}));
}

TEST(PixmapTargetFill, WindingRules) {
  // Two nested squares wound the same way: the inner one is a hole only
  // under even-odd.
  PathGeometry both = rect(0, 0, 10, 10);
  PathGeometry inner = rect(3, 3, 7, 7);
  // The inner square becomes a second subpath of the same path. Two separate fills would never
  // show a hole.
  both.segs.insert(both.segs.end(), inner.segs.begin(), inner.segs.end());
  for (bool even_odd : {false, true}) {
    PixmapTarget t = make(10, 10);
    both.even_odd = even_odd;
    t.fill_path(both, solid(0, 0, 0));
    EXPECT_EQ(pixel(t, 1, 1), kBlack) << even_odd;
    // Pixel (5, 5) is wound twice: not zero, so filled under the winding rule, but even, so left
    // out under even-odd.
    EXPECT_EQ(pixel(t, 5, 5), even_odd ? kWhite : kBlack) << even_odd;
  }
  // Scale maps millimetres to pixels.
  PixmapTarget t = make(10, 10, 2);
  // Two millimetres at scale 2 are four pixels, 0 to 3, so pixel 4 is the first one outside.
  t.fill_path(rect(0, 0, 2, 2), solid(0, 0, 0));
  EXPECT_EQ(pixel(t, 3, 3), kBlack);
  EXPECT_EQ(pixel(t, 4, 4), kWhite);
}

// A colour with a component outside 0..1 or not a number is replaced as a whole by opaque black.
// It is neither clamped nor skipped, and the limits 0 and 1 themselves are valid.
TEST(PixmapTargetFill, ColourChecksRunBeforeCairo) {
  struct Case {
    const char* what;
    Rgba color;
    Px want;
  } cases[] = {
      {"r above 1 paints opaque black", {1.2f, 1, 1, 1}, kBlack},
      {"NaN component paints opaque black", {NAN, 0, 0, 1}, kBlack},
      {"negative alpha paints opaque black", {1, 1, 1, -0.5f}, kBlack},
      {"r = 1.0 is accepted", {1, 0, 0, 1}, kRed},
      {"a = 0.0 is accepted and paints nothing", {0, 0, 0, 0}, kWhite},
      {"negative zero is inside the range", {-0.0f, 0, 1, 1}, kBlue},
      {"half alpha blends", {0, 0, 0, 0.5f}, {128, 128, 128, 255}},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(4, 4);
    // The fill covers the whole canvas, so the probe sees no edge. Half-transparent black over
    // white leaves 255 * 0.5, about 128.
    t.fill_path(rect(0, 0, 4, 4), paint::Solid{c.color});
    EXPECT_TRUE(near(pixel(t, 2, 2), c.want)) << c.what;
  }
}

TEST(PixmapTargetFill, PathsWithoutGeometryPaintNothing) {
  // None of these holds a drawable segment with finite bounds, so filling and stroking must both
  // leave the canvas as it was.
  const PathGeometry cases[] = {
      {},                                          // no segment
      {{seg::Close{}, seg::Close{}}},              // closes only
      {{seg::MoveTo{1, 1}}},                       // a lone move
      {{seg::MoveTo{0, 0}, seg::LineTo{NAN, 1}}},  // bounds not finite
  };
  for (const auto& path : cases) {
    PixmapTarget t = make(4, 4);
    t.fill_path(path, solid(0, 0, 0));
    // The style's fields are dash, width, miter limit, dash offset, cap and join, in that order;
    // an optional last one marks a glyph outline.
    t.stroke_path(path, solid(0, 0, 0), StrokeStyle{{}, 2, 4, 0, 0, 0});
    EXPECT_EQ(pixel(t, 0, 0), kWhite) << record_debug_text(path);
    EXPECT_EQ(pixel(t, 1, 1), kWhite) << record_debug_text(path);
  }
  // A drawing segment without a move starts at the origin.
  PixmapTarget t = make(4, 4);
  // The missing move counts as (0, 0), so these three lines and the close enclose the whole
  // canvas.
  t.fill_path({{seg::LineTo{4, 0}, seg::LineTo{4, 4}, seg::LineTo{0, 4}, seg::Close{}}}, solid(0, 0, 0));
  EXPECT_EQ(pixel(t, 2, 2), kBlack);
}

// An open path of one line, so the stroke has two ends where caps show.
PathGeometry hline(double x0, double x1, double y) { return {{seg::MoveTo{x0, y}, seg::LineTo{x1, y}}}; }

// The line runs from x 4 to 16 at y 5. Width 4 reaches 2 to each side, rows 3 to 6, and a square
// or round cap adds 2 at each end, so pixel 3 is painted only with such a cap.
TEST(PixmapTargetStroke, WidthAndCaps) {
  struct Case {
    const char* what;
    std::uint8_t cap;
    int x, y;  // pixel probed
    Px want;
  } cases[] = {
      {"width 4 covers y 3..6", 0, 10, 3, kBlack},
      {"width 4 leaves y 2", 0, 10, 2, kWhite},
      {"butt cap ends at the end point", 0, 3, 5, kWhite},
      {"square cap extends half the width", 2, 3, 5, kBlack},
      {"square cap is square", 2, 3, 3, kBlack},
      {"round cap extends half the width", 1, 3, 5, kBlack},
      {"round cap leaves most of its corner", 1, 2, 3, {180, 180, 180, 255}},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(20, 10);
    t.stroke_path(hline(4, 16, 5), solid(0, 0, 0), StrokeStyle{{}, 4, 10, 0, c.cap, 0});
    // The wide tolerance is for the round cap: about 0.3 of pixel (2, 3) lies within 2 of the end
    // point (4, 5), which leaves roughly 175 against the 180 asked for.
    EXPECT_TRUE(near(pixel(t, c.x, c.y), c.want, 30)) << c.what;
  }
}

// A stroke with a positive width below one pixel is widened to one pixel, unless it is marked as a
// glyph outline. At 72 dpi a millimetre is about 2.83 pixels, so 0.01 mm would cover under 3
// percent of its pixel and look white.
TEST(PixmapTargetStroke, NoStrokeThinnerThanOnePixel) {
  // A horizontal line through the middle of pixel row 5, at preview scales.
  constexpr float k72 = static_cast<float>(72 / 25.4), k200 = static_cast<float>(200 / 25.4);
  struct Case {
    const char* what;
    float scale;      // pixels per millimetre
    double width;     // millimetres
    int y;            // pixel row probed at x 10
    Px want;
    // Left out in most rows, so it defaults to an ordinary stroke that gets the minimum width.
    bool glyph_outline = false;
  } cases[] = {
      {"a hairline (0.01 mm) at 72 dpi covers its pixel", k72, 0.01, 5, kBlack},
      {"a hairline at 200 dpi covers its pixel", k200, 0.01, 5, kBlack},
      {"the hairline is one pixel: the row above stays white", k72, 0.01, 4, kWhite},
      {"half a pixel is widened too", k72, 0.5 / 2.8346, 5, kBlack},
      {"width 0 is no stroke", k72, 0, 5, kWhite},
      {"a negative width is no stroke", k72, -1, 5, kWhite},
      {"three pixels stay three pixels", k72, 3 / 2.8346, 4, kBlack},
      {"a glyph outline's hairline stays a hairline", k72, 0.01, 5, kWhite, true},
      {"a glyph outline's stroke of three pixels is drawn", k72, 3 / 2.8346, 4, kBlack, true},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(20, 10, c.scale);
    // Dividing by the scale puts the line at pixel y 5.5 and makes it 20 pixels long at each
    // scale. A one-pixel stroke then fills row 5 exactly, and three pixels fill rows 4 to 6.
    t.stroke_path(hline(0, 20 / c.scale, 5.5 / c.scale), solid(0, 0, 0), StrokeStyle{{}, c.width, 10, 0, 0, 0, c.glyph_outline});
    EXPECT_TRUE(near(pixel(t, 10, c.y), c.want, 30)) << c.what;
  }
}

TEST(PixmapTargetStroke, JoinsAndMiterLimit) {
  // A right angle at (10, 10) from the left, then downwards; width 6, so the
  // outer corner of a miter is (13, 7), of a bevel the diagonal through
  // (13, 10) and (10, 7).
  const PathGeometry corner{{seg::MoveTo{2, 10}, seg::LineTo{10, 10}, seg::LineTo{10, 18}}};
  // A right-angle miter is 1.41 times as long as the stroke is wide. A limit of 10 keeps it, a
  // limit of 1.2 turns it into a bevel.
  struct Case {
    const char* what;
    std::uint8_t join;
    double miter_limit;
    Px corner_pixel;  // pixel (12, 7)
  } cases[] = {
      {"miter fills the corner", 0, 10, kBlack},
      {"bevel cuts the corner", 2, 10, kWhite},
      {"round cuts the corner", 1, 10, kWhite},
      {"a miter over its limit becomes a bevel", 0, 1.2, kWhite},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(20, 20);
    t.stroke_path(corner, solid(0, 0, 0), StrokeStyle{{}, 6, c.miter_limit, 0, 0, c.join});
    // The round join has radius 3 around (10, 10), and the near corner of pixel (12, 7) is 2.83
    // away, so it is touched slightly. The tolerance of 40 lets that pass as white.
    EXPECT_TRUE(near(pixel(t, 12, 7), c.corner_pixel, 40)) << c.what;
    // This pixel lies on the straight arm, away from the join, and shows that the stroke was drawn
    // at all.
    EXPECT_EQ(pixel(t, 5, 10), kBlack) << c.what;
  }
}

// A dash list is used only if it has an even count, no negative length, a sum above zero and a
// finite offset; the other lists here fall back to a solid line. With offset 2 the pattern starts
// two units in: pixel 0 ends the dash, pixel 1 is the gap and pixels 2 to 4 are the next dash.
TEST(PixmapTargetStroke, DashRules) {
  // Line along y = 5 from x = 0; pixel 3 lies in the first gap of (3, 1).
  struct Case {
    const char* what;
    std::vector<double> dash;
    double offset;
    Px at1, at3;
  } cases[] = {
      {"solid", {}, 0, kBlack, kBlack},
      {"(3) alone strokes solid", {3}, 0, kBlack, kBlack},
      {"(3, 1) dashes", {3, 1}, 0, kBlack, kWhite},
      {"(3, -1) strokes solid", {3, -1}, 0, kBlack, kBlack},
      {"(0, 0) has no length: solid", {0, 0}, 0, kBlack, kBlack},
      {"odd count (3, 1, 2): solid", {3, 1, 2}, 0, kBlack, kBlack},
      {"offset shifts the pattern", {3, 1}, 2, kWhite, kBlack},
      {"NaN offset: solid", {3, 1}, NAN, kBlack, kBlack},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(20, 10);
    // Width 2 around y = 5 covers rows 4 and 5 fully, so the probed row shows the dashes without
    // partial coverage.
    t.stroke_path(hline(0, 20, 5), solid(0, 0, 0), StrokeStyle{c.dash, 2, 10, c.offset, 0, 0});
    EXPECT_TRUE(near(pixel(t, 1, 5), c.at1)) << c.what;
    EXPECT_TRUE(near(pixel(t, 3, 5), c.at3)) << c.what;
  }
  // Dashes scale with the surface like the width: (1.5, 0.5) mm at 2 px/mm.
  PixmapTarget t = make(40, 20, 2);
  // In pixels this is (3, 1) again, with the line at y = 10, so pixels 1 and 3 give the same
  // answer as the plain case above.
  t.stroke_path(hline(0, 20, 5), solid(0, 0, 0), StrokeStyle{{1.5, 0.5}, 1, 10, 0, 0, 0});
  EXPECT_TRUE(near(pixel(t, 1, 10), kBlack));
  EXPECT_TRUE(near(pixel(t, 3, 10), kWhite));
}

GradientStop stop(float pos, Rgba c) { return {pos, c}; }
// Straight colours with components from 0 to 1, unlike the premultiplied byte pixels above.
constexpr Rgba kR{1, 0, 0, 1}, kB{0, 0, 1, 1}, kK{0, 0, 0, 1}, kW{1, 1, 1, 1};

// Stop lists are put in order before use: positions are sorted and held within 0..1, and a bad
// colour turns black as it does for solid paint.
TEST(PixmapTargetGradient, StopsAreCheckedSortedAndClamped) {
  struct Case {
    const char* what;
    std::vector<GradientStop> stops;
    Px left, right;  // pixels 0 and 99 of a 100 px ramp
  } cases[] = {
      {"no stops paint black", {}, kBlack, kBlack},
      {"one stop paints its colour everywhere", {stop(0.3f, kR)}, kRed, kRed},
      {"two stops ramp", {stop(0, kK), stop(1, kW)}, kBlack, kWhite},
      {"0.8 then 0.2 are applied sorted", {stop(0.8f, kW), stop(0.2f, kK)}, kBlack, kWhite},
      {"a stop at 1.5 sits at 1.0", {stop(0, kR), stop(1.5f, kB)}, kRed, kBlue},
      {"an invalid stop colour is black", {stop(0, {2, 0, 0, 1}), stop(1, kW)}, kBlack, kWhite},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(100, 2);
    t.fill_path(rect(0, 0, 100, 2), paint::Linear{{0, 0}, {100, 0}, c.stops});
    // Pixel centres sit half a pixel inside the ramp, so pixel 0 is already 0.5 percent along, a
    // step of about 1 that the tolerance of 6 absorbs.
    EXPECT_TRUE(near(pixel(t, 0, 1), c.left, 6)) << c.what;
    EXPECT_TRUE(near(pixel(t, 99, 1), c.right, 6)) << c.what;
  }
  // Sorting shows in the middle: black until 20, white from 80.
  PixmapTarget t = make(100, 2);
  // The ramp between 0.2 and 0.8 is 60 pixels long. Pixel 50 has its centre at 50.5, so it is 30.5
  // / 60 along, about 130, close to the expected 128.
  t.fill_path(rect(0, 0, 100, 2), paint::Linear{{0, 0}, {100, 0}, {stop(0.8f, kW), stop(0.2f, kK)}});
  EXPECT_TRUE(near(pixel(t, 10, 1), kBlack, 6));
  EXPECT_TRUE(near(pixel(t, 50, 1), {128, 128, 128, 255}, 8));
  EXPECT_TRUE(near(pixel(t, 90, 1), kWhite, 6));

  // A position that is not a number becomes 0, and a lone stop comes back as two.
  EXPECT_EQ(device_stops({stop(NAN, kR)}).front().pos, 0.0f);
  EXPECT_EQ(device_stops({stop(NAN, kR)}).size(), 2u);
}

// Pixel (10, 19) has its centre about 9.5 from the middle of a circle of radius 10, so it is
// nearly but not fully blue. The centre pixel is likewise a little off pure red, hence the
// tolerance of 30. A radius of zero or less gives no ramp, and black is painted.
TEST(PixmapTargetGradient, Radial) {
  struct Case {
    const char* what;
    double radius;
    Px centre, edge;  // pixel (10, 10) and (10, 19)
  } cases[] = {
      {"red centre, blue rim", 10, kRed, {26, 0, 229, 255}},
      {"radius 0 paints opaque black", 0, kBlack, kBlack},
      {"negative radius paints opaque black", -3, kBlack, kBlack},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(20, 20);
    t.fill_path(rect(0, 0, 20, 20), paint::Radial{{10, 10}, {10, 10}, c.radius, {stop(0, kR), stop(1, kB)}});
    EXPECT_TRUE(near(pixel(t, 10, 10), c.centre, 30)) << c.what;
    EXPECT_TRUE(near(pixel(t, 10, 19), c.edge, 30)) << c.what;
  }
}

// The colours differ along both axes, so a shift by one pixel in either direction swaps red and
// blue.
SharedImage checker_tile() {
  // 2 x 2: red blue / blue red.
  return std::make_shared<const ImageData>(new_image_data(
      {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255}, 2, 2));
}

// Pixel (2, 0) equals (0, 0) because the tile is two wide, and (1, 1) shows the second row. Alpha
// is capped at 1, while NaN drops the paint altogether instead of turning black as a solid colour
// does.
TEST(PixmapTargetPattern, TilesRepeatUnderTheirMatrix) {
  struct Case {
    const char* what;
    CtMatrix ctm;
    float alpha;
    Px p00, p10, p20, p11;
  } cases[] = {
      {"identity repeats the tile", {}, 1, kRed, kBlue, kRed, kRed},
      {"alpha above 1 is full opacity", {}, 2, kRed, kBlue, kRed, kRed},
      {"half alpha blends over white", {}, 0.5f, {255, 128, 128, 255}, {128, 128, 255, 255},
       {255, 128, 128, 255}, {255, 128, 128, 255}},
      {"NaN alpha paints nothing", {}, NAN, kWhite, kWhite, kWhite, kWhite},
      {"translation is in millimetres", {1, 0, 0, 1, 1, 0}, 1, kBlue, kRed, kBlue, kBlue},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(8, 8);
    t.fill_path(rect(0, 0, 8, 8), paint::Pattern{checker_tile(), c.ctm, c.alpha});
    EXPECT_TRUE(near(pixel(t, 0, 0), c.p00, 3)) << c.what;
    EXPECT_TRUE(near(pixel(t, 1, 0), c.p10, 3)) << c.what;
    EXPECT_TRUE(near(pixel(t, 2, 0), c.p20, 3)) << c.what;
    EXPECT_TRUE(near(pixel(t, 1, 1), c.p11, 3)) << c.what;
  }
  // On a surface of scale 2 the translation moves by 2 pixels per mm.
  PixmapTarget t = make(8, 8, 2);
  // Half a millimetre at scale 2 is one pixel, so the columns swap: pixel 0 shows the blue that
  // wraps round from the neighbouring tile.
  t.fill_path(rect(0, 0, 4, 4), paint::Pattern{checker_tile(), {1, 0, 0, 1, 0.5, 0}, 1});
  EXPECT_TRUE(near(pixel(t, 0, 0), kBlue, 3));
  EXPECT_TRUE(near(pixel(t, 1, 0), kRed, 3));
}

// One half gets a pattern that has not been turned into a tile, the other a tile without pixels.
// Both paint black, so the object stays visible.
TEST(PixmapTargetPattern, UntiledOrEmptyPatternsPaintBlack) {
  PixmapTarget t = make(4, 4);
  t.fill_path(rect(0, 0, 2, 4), paint::PatternRef{std::make_shared<PatternColor>()});
  t.fill_path(rect(2, 0, 4, 4), paint::Pattern{std::make_shared<const ImageData>(empty_image_data()), {}, 1});
  EXPECT_EQ(pixel(t, 0, 0), kBlack);
  EXPECT_EQ(pixel(t, 3, 0), kBlack);
}

// Red on the left and blue on the right show which way round an image was placed.
ImageData two_by_one() { return new_image_data({255, 0, 0, 255, 0, 0, 255, 255}, 2, 1); }

ImageData pixel_checker(std::uint32_t n) {
  std::vector<std::uint8_t> px;
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) {
      // Pixel (0, 0) is black, and the colour changes with each step in x or y.
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      px.insert(px.end(), {v, v, v, 255});
    }
  return new_image_data(std::move(px), n, n);
}

// A matrix maps the unit square: (x, y) goes to (a x + c y + e, b x + d y + f). With {4, 0, 0, 3,
// 2, 4} that is the box from (2, 4) to (6, 7). With {0, 2, -2, 0, 4, 0} the image's x axis points
// down the page, so the red half lands above the blue one, in columns 2 and 3. A zero determinant
// or a negative width draws nothing.
TEST(PixmapTargetImage, Placement) {
  struct Case {
    const char* what;
    StBox rect;
    std::optional<CtMatrix> ctm;
    // Pixel positions with the expected colour, inside the image and just outside its edges.
    std::vector<std::pair<std::pair<int, int>, Px>> probes;
  } cases[] = {
      {"no matrix fills rect", {2, 2, 4, 2}, std::nullopt,
       {{{2, 2}, kRed}, {{3, 3}, kRed}, {{4, 2}, kBlue}, {{5, 3}, kBlue}, {{1, 2}, kWhite}, {{6, 2}, kWhite}}},
      {"identity fills rect", {0, 0, 2, 1}, CtMatrix{}, {{{0, 0}, kRed}, {{1, 0}, kBlue}, {{0, 1}, kWhite}}},
      {"axis-aligned matrix is a box, rect unused", {0, 0, 1, 1}, CtMatrix{4, 0, 0, 3, 2, 4},
       {{{2, 4}, kRed}, {{3, 6}, kRed}, {{4, 4}, kBlue}, {{5, 6}, kBlue}, {{0, 0}, kWhite}, {{2, 7}, kWhite}}},
      {"rotation maps the unit square", {0, 0, 8, 8}, CtMatrix{0, 2, -2, 0, 4, 0},
       {{{3, 0}, kRed}, {{3, 1}, kBlue}, {{2, 1}, kBlue}, {{1, 0}, kWhite}, {{5, 0}, kWhite}}},
      {"negative width draws nothing", {4, 4, -2, 2}, std::nullopt, {{{3, 4}, kWhite}, {{4, 4}, kWhite}}},
      {"singular matrix draws nothing", {0, 0, 8, 8}, CtMatrix{1, 1, 1, 1, 0, 0}, {{{0, 0}, kWhite}, {{1, 1}, kWhite}}},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(8, 8);
    t.draw_image(two_by_one(), c.rect, std::nullopt, c.ctm);
    for (const auto& [xy, want] : c.probes)
      EXPECT_TRUE(near(pixel(t, xy.first, xy.second), want)) << c.what << " at " << xy.first << "," << xy.second;
  }
}

// A reduced image goes into its Cairo surface a row at a time: the same
// words as the reduction's premultiplied pixmap, for opaque and partly
// transparent pixels.
TEST(PixmapTargetImage, ReducedSurfaceHoldsTheReductionsPixmap) {
  std::vector<std::uint8_t> px(31 * 23 * 4);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < px.size(); ++i) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The byte is
    // taken from the upper bits because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    px[i] = static_cast<std::uint8_t>(seed >> 16);
    // Byte 3 of each pixel is alpha, and i / (31 * 4) is the row, so the even rows become opaque
    // while the odd ones keep their random alpha.
    if (i % 4 == 3 && (i / (31 * 4)) % 2 == 0) px[i] = 255;  // every other row opaque
  }
  const ImageData image = new_image_data(std::move(px), 31, 23);
  // The sizes shrink the height alone, the width alone, both to a single pixel, and both by ratios
  // that do not divide evenly.
  for (const auto& [w, h] : {std::pair{31u, 22u}, {10u, 23u}, {1u, 1u}, {16u, 9u}}) {
    const detail::CairoSurface direct = detail::cairo_from_reduced_image(image, w, h);
    const detail::CairoSurface copied = detail::cairo_from_pixmap(*image_pixmap(resample_image(image, w, h)));
    ASSERT_TRUE(direct && copied) << w << "x" << h;
    // Both surfaces are read back through the same conversion, so a difference can come only from
    // how they were filled.
    EXPECT_EQ(detail::pixmap_from_cairo(direct.get()).rgba, detail::pixmap_from_cairo(copied.get()).rgba)
        << w << "x" << h;
  }
  // One pixel needs four bytes and gets three. Like the request wider than the source below, this
  // must give an empty surface.
  EXPECT_FALSE(detail::cairo_from_reduced_image(new_image_data({1, 2, 3}, 1, 1), 1, 1)) << "short buffer";
  EXPECT_FALSE(detail::cairo_from_reduced_image(image, 32, 1)) << "wider than the image";
}

TEST(PixmapTargetImage, ShrinksByBoxFilterAndEnlargesByNearest) {
  // 100 x 100 one-pixel checker into a 10 mm box at 2 px/mm: reduced to
  // 20 x 20 first, so every pixel is a 5 x 5 block's grey (12 or 13 white
  // of 25), not aliased black or white.
  PixmapTarget small = make(20, 20, 2);
  // Twelve white pixels of 25 average to 122 and thirteen to 133, both within 6 of 127.
  small.draw_image(pixel_checker(100), {0, 0, 10, 10}, std::nullopt, std::nullopt);
  for (int x : {0, 7, 13, 19}) EXPECT_TRUE(near(pixel(small, x, x), {127, 127, 127, 255}, 6)) << x;
  // Rotated by 45 degrees: reduced to the pixels its own axes span (20).
  PixmapTarget rotated = make(40, 40, 2);
  const double r = 10 / std::sqrt(2.0);
  // Each axis of the matrix is 10 mm long, 20 pixels, although the corners span about 28. The
  // square's middle falls at pixel (20, 14), the one probed.
  rotated.draw_image(pixel_checker(100), {}, std::nullopt, CtMatrix{r, r, -r, r, 10, 0});
  EXPECT_TRUE(near(pixel(rotated, 20, 14), {127, 127, 127, 255}, 6));
  // A quarter turn: 16 one-pixel rows of alternate black and white laid
  // across 16 canvas columns stay sharp. Reduced by the corners' box (16
  // wide, 4 high), the rows were cut to 4 and drawn grey.
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) rows.insert(rows.end(), {std::uint8_t(y % 2 ? 255 : 0), 0, 0, 255});
  PixmapTarget turned = make(16, 4, 1);
  // This matrix sends image y to canvas x over 16 pixels and image x to canvas y over 4. Each
  // image pixel meets one canvas pixel, so nothing may be averaged.
  turned.draw_image(new_image_data(std::move(rows), 4, 16), {}, std::nullopt, CtMatrix{0, 4, 16, 0, 0, 0});
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(turned, x, 2)[0], x % 2 ? 255 : 0) << x;
  // 2 x 2 checker into a 100 mm box at 1 px/mm: sharp nearest-neighbour edge.
  PixmapTarget big = make(100, 100, 1);
  // Each image pixel covers 50 canvas pixels, so the colour must switch between columns 49 and 50
  // with no grey between them.
  big.draw_image(pixel_checker(2), {0, 0, 100, 100}, std::nullopt, std::nullopt);
  EXPECT_EQ(pixel(big, 49, 10), kBlack);
  EXPECT_EQ(pixel(big, 50, 10), kWhite);
  EXPECT_EQ(pixel(big, 50, 60), kBlack);
  // Straight alpha in the image blends over the canvas.
  PixmapTarget half = make(2, 1);
  // Alpha 128 of 255 in black leaves 127 of the white, and the second pixel with alpha 0 leaves
  // the canvas untouched.
  half.draw_image(new_image_data({0, 0, 0, 128, 0, 0, 0, 0}, 2, 1), {0, 0, 2, 1}, std::nullopt, std::nullopt);
  EXPECT_TRUE(near(pixel(half, 0, 0), {127, 127, 127, 255}));
  EXPECT_EQ(pixel(half, 1, 0), kWhite);
}

TEST(PixmapTargetClip, NestedClipsTakeThePerPixelMinimum) {
  PixmapTarget t = make(10, 10);
  t.clip_path(rect(0, 0, 5.5, 10));   // pixel column 5 half covered
  // Shapes that share an edge would get lighter with each repeated clip if coverage were
  // multiplied. Half and three quarters give half, 128, under the minimum.
  t.clip_path(rect(0, 0, 5.75, 10));  // column 5 three quarters covered
  ASSERT_TRUE(t.current_clip());
  EXPECT_NEAR(t.clip_coverage(5, 5), 128, 4) << "minimum, not the product 96";
  EXPECT_EQ(t.clip_coverage(4, 5), 255);
  EXPECT_EQ(t.clip_coverage(6, 5), 0);
  // A position off the canvas counts as fully clipped, so callers may ask for it.
  EXPECT_EQ(t.clip_coverage(-1, 5), 0);
  t.fill_path(rect(0, 0, 10, 10), solid(0, 0, 0));
  EXPECT_EQ(pixel(t, 2, 2), kBlack);
  // The clip lets about half of the black through, which leaves 127 of the white.
  EXPECT_TRUE(near(pixel(t, 5, 2), {127, 127, 127, 255}, 4));
  EXPECT_EQ(pixel(t, 7, 2), kWhite);
}

TEST(PixmapTargetClip, CrossedClipsLeaveTheirIntersection) {
  PixmapTarget t = make(10, 10);
  t.clip_path(rect(0, 0, 5, 10));
  // The reversed winding matters: merged into one winding fill, the two rectangles would cancel
  // out where they overlap. Kept as separate masks they leave the square from 0 to 5.
  t.clip_path(rect(0, 0, 10, 5, /*reverse=*/true));
  t.fill_path(rect(0, 0, 10, 10), solid(0, 0, 0));
  // Width 2 around y = 2 covers rows 1 and 2, so pixel (1, 1) turns red while (2, 4) keeps the
  // black of the fill.
  t.stroke_path(hline(0, 10, 2), solid(1, 0, 0), StrokeStyle{{}, 2, 10, 0, 0, 0});
  EXPECT_EQ(pixel(t, 1, 1), kRed);
  EXPECT_EQ(pixel(t, 7, 1), kWhite);
  EXPECT_EQ(pixel(t, 1, 7), kWhite);
  EXPECT_EQ(pixel(t, 2, 4), kBlack);
  t.draw_image(two_by_one(), {0, 0, 10, 10}, std::nullopt, std::nullopt);
  EXPECT_EQ(pixel(t, 2, 4), kRed);
  EXPECT_EQ(pixel(t, 6, 4), kWhite) << "the blue half lies outside the clip";
}

// Clips form a stack with the saved states. A nested clip must build a mask of its own: the outer
// one is still held by the saved state and has to come back unchanged.
TEST(PixmapTargetClip, RestoreBringsBackTheOuterClip) {
  PixmapTarget t = make(10, 10);
  t.save_state();
  t.clip_path(rect(0, 0, 6, 10));
  auto outer = t.current_clip();
  const std::vector<std::uint8_t> outer_coverage = coverage_of(t);
  t.save_state();
  t.clip_path(rect(0, 0, 10, 3));
  EXPECT_NE(t.current_clip(), outer);
  EXPECT_NE(coverage_of(t), outer_coverage);
  t.restore_state();
  // The very same mask object is back, not an equal copy, and its coverage is compared as well in
  // case it was written to in between.
  EXPECT_EQ(t.current_clip(), outer);
  EXPECT_EQ(coverage_of(t), outer_coverage) << "the inner clip did not change the outer mask";
  t.restore_state();
  EXPECT_FALSE(t.current_clip());
  // Unbalanced restore: no clip at all.
  t.clip_path(rect(0, 0, 1, 1));
  // Both saves have been used up, so there is no state to go back to. The clip set just before is
  // dropped, and the fill below reaches the far corner.
  t.restore_state();
  EXPECT_FALSE(t.current_clip());
  t.fill_path(rect(0, 0, 10, 10), solid(0, 0, 0));
  EXPECT_EQ(pixel(t, 9, 9), kBlack);
}

// A circle of radius r around (cx, cy) from four cubic quarters.
PathGeometry circle(double cx, double cy, double r) {
  // Each handle is 0.5523 of the radius long, the usual length that keeps a cubic close to a
  // quarter circle.
  const double k = 0.5523 * r;
  return {{seg::MoveTo{cx + r, cy}, seg::CubicTo{cx + r, cy + k, cx + k, cy + r, cx, cy + r},
           seg::CubicTo{cx - k, cy + r, cx - r, cy + k, cx - r, cy}, seg::CubicTo{cx - r, cy - k, cx - k, cy - r, cx, cy - r},
           seg::CubicTo{cx + k, cy - r, cx + r, cy - k, cx + r, cy}, seg::Close{}}};
}

TEST(PixmapTargetClip, TiledCoverageMatchesThePathsOwnFill) {
  // A circle (anti-aliased edges crossing many 64-pixel tiles) inside a
  // slanted band, on a canvas of 5 x 4 tiles. The coverage must be the
  // per-pixel minimum of each path's own fill, whatever order its tiles
  // are computed in: small draws first (tile by tile), or all at once.
  const PathGeometry round = circle(150, 120, 100.3);
  const PathGeometry band{{seg::MoveTo{0, 40.5}, seg::LineTo{300, 140.25}, seg::LineTo{300, 230.7},
                           seg::LineTo{0, 130.2}, seg::Close{}}};
  // Black on white turns coverage into 255 minus the red channel, so a plain fill without a clip
  // yields the reference values.
  auto own_fill = [](const PathGeometry& path) {
    PixmapTarget t = make(300, 240);
    t.fill_path(path, solid(0, 0, 0));
    std::vector<int> coverage;
    const Pixmap c = t.canvas();
    for (std::size_t i = 0; i < c.rgba.size(); i += 4) coverage.push_back(255 - c.rgba[i]);
    return coverage;
  };
  const std::vector<int> a = own_fill(round), b = own_fill(band);
  PixmapTarget lazy = make(300, 240);
  lazy.clip_path(round);
  lazy.clip_path(band);
  // Twelve 6 x 6 squares run diagonally across the canvas, so tiles of the mask are needed in
  // scattered order before coverage_of asks for the rest.
  for (int i = 0; i < 12; ++i) lazy.fill_path(rect(i * 25 + 3, i * 19 + 2, i * 25 + 9, i * 19 + 8), solid(1, 0, 0));
  PixmapTarget whole = make(300, 240);
  whole.clip_path(round);
  whole.clip_path(band);
  const std::vector<std::uint8_t> at_once = coverage_of(whole);
  EXPECT_EQ(coverage_of(lazy), at_once) << "the order tiles are computed in changes nothing";
  int off = 0;
  // Differences of 1 are allowed for rounding; the comparison adds 1 for each pixel beyond that,
  // so off is a count, not a sum of errors.
  for (std::size_t i = 0; i < at_once.size(); ++i) off += std::abs(at_once[i] - std::min(a[i], b[i])) > 1;
  EXPECT_EQ(off, 0) << "pixels whose coverage is not the smaller of the two paths' own";
}

// The counter rises with each mask pixel worked out, which makes the cost of a clip visible to the
// test.
TEST(PixmapTargetClip, MaskIsComputedOnlyWhereDrawingNeedsIt) {
  // A page-sized clip on a 1000 x 1400 canvas around one small fill: the
  // tiles of that fill are computed, not the page.
  PixmapTarget t = make(1000, 1400);
  t.clip_path(rect(0.4, 0.4, 999.6, 1399.6));
  t.fill_path(rect(700, 1000, 730, 1012), solid(0, 0, 0));
  EXPECT_EQ(pixel(t, 710, 1005), kBlack);
  // Counting 64-pixel tiles from the canvas corner, x 700 to 730 crosses the edge at 704 and y
  // 1000 to 1012 stays in one row. The limit of 16,384 is small beside the 1,400,000 pixels of the
  // canvas.
  EXPECT_LE(t.clip_pixels_computed(), 4u * 64 * 64) << "at most the four tiles around the fill";
  // A fill outside an inner clip's box needs none of its tiles.
  t.clip_path(rect(10, 10, 50, 50));
  // Read after the inner clip is set, so that the fill alone could raise it.
  const std::uint64_t before = t.clip_pixels_computed();
  t.fill_path(rect(900, 900, 950, 950), solid(1, 0, 0));
  EXPECT_EQ(t.clip_pixels_computed(), before);
  EXPECT_EQ(pixel(t, 920, 920), kWhite);
}

TEST(PixmapTargetClip, ObjectsWithTheSameClipShareOneMask) {
  PixmapTarget t = make(200, 100);
  // Draws the way a page object does: save, clip, paint a blue strip 20 wide, restore. The mask is
  // fetched before the restore, which puts the outer clip back.
  auto object = [&](const PathGeometry& clip, double x) {
    t.save_state();
    t.clip_path(clip);
    auto mask = t.current_clip();
    t.fill_path(rect(x, 10, x + 20, 90), solid(0, 0, 1));
    t.restore_state();
    return mask;
  };
  const PathGeometry page = rect(0.5, 0.5, 199.5, 99.5);
  auto first = object(page, 10);
  const std::uint64_t computed = t.clip_pixels_computed();
  // The strip from 12 to 32 needs the same tiles as the one from 10 to 30, so a reused mask has
  // nothing left to compute.
  auto second = object(page, 12);
  EXPECT_EQ(first, second) << "the same path over the same outer clip";
  EXPECT_EQ(t.clip_pixels_computed(), computed) << "its tiles computed once";
  EXPECT_NE(object(rect(0.5, 0.5, 199.5, 99.25), 10), first) << "another path";
  // The same path inside another outer clip is another mask: reusing the
  // first would draw outside the outer clip.
  t.save_state();
  // A mask depends on the clip around it as well as on its own path. This one ends at x = 100, so
  // the strip from 150 to 170 must not show.
  t.clip_path(rect(0, 0, 100, 100));
  auto inner = object(page, 150);
  t.restore_state();
  EXPECT_NE(inner, first);
  EXPECT_EQ(pixel(t, 160, 50), kWhite) << "outside the outer clip";
  // And the page clip again at the top level is the first mask, still.
  EXPECT_EQ(object(page, 160), first);
  EXPECT_EQ(pixel(t, 165, 50), kBlue);
}

// A path without a drawable segment is ignored, while one that draws but encloses no area clips
// everything away. Mixing the two up would either hide whole objects or show what should be
// hidden.
TEST(PixmapTargetClip, DegenerateClipPaths) {
  struct Case {
    const char* what;
    PathGeometry path;
    bool clipped;  // a clip mask exists afterwards
    Px after_fill;
  } cases[] = {
      {"empty path leaves the clip unchanged", {}, false, kBlack},
      {"closes only leave the clip unchanged", {{seg::Close{}}}, false, kBlack},
      {"a lone move is ignored", {{seg::MoveTo{2, 2}}}, false, kBlack},
      {"a line encloses nothing: everything clipped away", {{seg::MoveTo{0, 0}, seg::LineTo{9, 9}}}, true, kWhite},
      {"even-odd hole clips", [] {
         PathGeometry p = rect(0, 0, 10, 10);
         PathGeometry in = rect(2, 2, 8, 8);
         p.segs.insert(p.segs.end(), in.segs.begin(), in.segs.end());
         p.even_odd = true;
         return p;
       }(), true, kWhite},
  };
  for (const auto& c : cases) {
    PixmapTarget t = make(10, 10);
    t.clip_path(c.path);
    // The existence of a mask is checked apart from the pixel, because a clip that hides nothing
    // would look the same as no clip.
    EXPECT_EQ(t.current_clip() != nullptr, c.clipped) << c.what;
    t.fill_path(rect(0, 0, 10, 10), solid(0, 0, 0));
    EXPECT_EQ(pixel(t, 5, 5), c.after_fill) << c.what;
  }
}

TEST(PixmapTarget, NeverDrawsTextItself) {
  PixmapTarget t = make(2, 2);
  GlyphRun run;
  run.glyphs.push_back(PlacedGlyph{});
  // The run holds one glyph, so it is not refused for being empty. The false result tells the
  // caller that nothing was drawn, and the canvas stays white.
  EXPECT_FALSE(t.draw_glyph_run(run));
  EXPECT_EQ(pixel(t, 0, 0), kWhite);
}

TEST(PixmapTarget, CanvasImageUnpremultiplies) {
  auto t = new_transparent_pixmap_target(2, 1, 1);
  ASSERT_TRUE(t);
  t->fill_path(rect(0, 0, 1, 1), solid(1, 0, 0, 0.5f));
  // Half-transparent red is stored as about (128, 0, 0, 128). The image divides by alpha again,
  // which brings red back to 255 and leaves alpha at 128. Byte 7 is the alpha of the second pixel,
  // which was not painted.
  ImageData img = t->canvas_image();
  EXPECT_NEAR(img.pixels[0], 255, 2);
  EXPECT_NEAR(img.pixels[3], 128, 1);
  EXPECT_EQ(img.pixels[7], 0);
}

}  // namespace
}  // namespace ofd::render::pixmap_target_test
