// Debug texts of the drawing records: the content keys of the PDF surface.
#include "render/records/render_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ofd::render::record_debug_test {
namespace {

// One row of the float table: an input and the exact text it must give. The value is held as a
// double even for 32-bit rows, so the narrowing happens only when the row is run.
struct FloatCase {
  const char* what;
  double value;
  bool single;  // 32-bit field
  const char* text;
};

TEST(RecordDebug, FloatsReadBackAtTheirOwnPrecision) {
  const FloatCase cases[] = {
      {"whole number gets .0", 10, false, "10.0"},
      {"zero", 0, false, "0.0"},
      {"negative zero keeps its sign", -0.0, false, "-0.0"},
      {"32-bit 0.1 is not its 64-bit expansion", 0.1, true, "0.1"},
      {"64-bit 0.1", 0.1, false, "0.1"},
      {"1e-4 is still plain", 1e-4, false, "0.0001"},
      {"below 1e-4 goes to exponent form", 1.5e-5, false, "1.5e-5"},
      {"1e16 goes to exponent form", 1e16, false, "1e16"},
      {"just below 1e16 stays plain", 9999999999999998.0, false, "9999999999999998.0"},
      {"large with fraction digits", 1.25e20, false, "1.25e20"},
      {"NaN", std::nan(""), false, "NaN"},
      {"inf", std::numeric_limits<double>::infinity(), false, "inf"},
      {"-inf", -std::numeric_limits<double>::infinity(), true, "-inf"},
  };
  for (const auto& c : cases) {
    // The cast must come before formatting: 0.1 narrowed to float is about 0.10000000149, and the
    // text must still be the short "0.1" rather than those widened digits.
    const std::string text = c.single ? debug_float(static_cast<float>(c.value)) : debug_double(c.value);
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(RecordDebug, PaintTexts) {
  const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
  EXPECT_EQ(record_debug_text(Paint{paint::Solid{{1, 0, 0, 1}}}),
            "Solid(Rgba { r: 1.0, g: 0.0, b: 0.0, a: 1.0 })");
  EXPECT_EQ(record_debug_text(Paint{paint::Linear{{0, 0}, {10, 0}, {{0, black}, {1, white}}}}),
            "Linear { start: (0.0, 0.0), end: (10.0, 0.0), stops: [GradientStop { pos: 0.0, color: "
            "Rgba { r: 0.0, g: 0.0, b: 0.0, a: 1.0 } }, GradientStop { pos: 1.0, color: Rgba { r: "
            "1.0, g: 1.0, b: 1.0, a: 1.0 } }] }");
  EXPECT_EQ(record_debug_text(Paint{paint::Radial{{1, 2}, {3, 4}, 5, {}}}),
            "Radial { start: (1.0, 2.0), end: (3.0, 4.0), radius: 5.0, stops: [] }");
  // A 1 x 1 tile takes four bytes, one RGBA pixel. The expected text spells out the tile's pixels
  // and size, so the paint's text depends on what the shared pointer holds, not on its address.
  auto tile = std::make_shared<const ImageData>(new_image_data({1, 2, 3, 4}, 1, 1));
  EXPECT_EQ(record_debug_text(Paint{paint::Pattern{tile, CtMatrix{}, 0.5f}}),
            "Pattern { tile: ImageData { pixels: [1, 2, 3, 4], width: 1, height: 1 }, ctm: CtMatrix "
            "{ a: 1.0, b: 0.0, c: 0.0, d: 1.0, e: 0.0, f: 0.0 }, alpha: 0.5 }");
  auto pattern = std::make_shared<PatternColor>();
  const std::string ref = record_debug_text(Paint{paint::PatternRef{pattern}});
  // The expected text is built with debug_text, so this test need not change when the fields of
  // PatternColor do; only the wrapper around them is pinned here.
  EXPECT_EQ(ref, "PatternRef(" + debug_text(*pattern) + ")");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with this prefix.
  EXPECT_EQ(ref.rfind("PatternRef(PatternColor {", 0), 0u) << ref;
}

TEST(RecordDebug, PaintsDifferingInOneStopColourDiffer) {
  const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1}, grey{0.5f, 0.5f, 0.5f, 1};
  Paint a = paint::Linear{{0, 0}, {10, 0}, {{0, black}, {1, white}}};
  Paint b = paint::Linear{{0, 0}, {10, 0}, {{0, black}, {1, grey}}};
  // Built separately from the same values as the first paint, so equal texts show that the key
  // follows content and not object identity.
  Paint a2 = paint::Linear{{0, 0}, {10, 0}, {{0, black}, {1, white}}};
  EXPECT_NE(record_debug_text(a), record_debug_text(b));
  EXPECT_EQ(record_debug_text(a), record_debug_text(a2));
}

TEST(RecordDebug, GeometryAndStrokeTexts) {
  PathGeometry g{{seg::MoveTo{0, 0}, seg::QuadTo{1, 2, 3, 4}, seg::Close{}}, true};
  EXPECT_EQ(record_debug_text(g),
            "PathGeometry { segs: [MoveTo { x: 0.0, y: 0.0 }, QuadTo { x1: 1.0, y1: 2.0, x: 3.0, y: "
            "4.0 }, Close], even_odd: true }");
  // The initialiser stops after join, so glyph_outline keeps its default, which must print as
  // false.
  StrokeStyle s{{3, 1}, 0.5, 4, 0, 1, 2};
  EXPECT_EQ(record_debug_text(s),
            "StrokeStyle { dash: [3.0, 1.0], width: 0.5, miter_limit: 4.0, dash_offset: 0.0, cap: 1, "
            "join: 2, glyph_outline: false }");
}

}  // namespace
}  // namespace ofd::render::record_debug_test
