// Text objects on a recording surface (gates, paints, synthetic bold and
// slant, matrices, glyph runs taken or declined) and a text page rendered
// to pixels with an embedded font.
#include "render/walk/draw_text.h"

#include <gtest/gtest.h>

#include "render/geometry/path_geometry.h"
#include "render/tests/ofd_fixture.h"
#include "render/tests/text_fixtures.h"
#include "render/walk/draw_object.h"
#include "render/walk/render_page.h"

namespace ofd::render::draw_text_test {
namespace {

using text_fixtures::os2_table;

// Stands in for a real surface. It notes the name of each call in order and keeps copies of paths,
// paints, stroke styles and glyph runs, so that a test can check them after drawing has ended. The
// accept_ flag is its answer to every glyph run: true takes the run as text, false makes the
// drawing code go on to outlines.
class Recorder final : public RenderTarget {
 public:
  struct Stroke {
    PathGeometry path;
    Paint paint;
    StrokeStyle style;
  };
  explicit Recorder(bool accept_runs = false) : accept_(accept_runs) {}
  std::vector<std::string> calls;
  std::vector<std::pair<PathGeometry, Paint>> fills;
  std::vector<Stroke> strokes;
  std::vector<GlyphRun> runs;

  void save_state() override { calls.push_back("save"); }
  void restore_state() override { calls.push_back("restore"); }
  void clip_path(const PathGeometry&) override { calls.push_back("clip"); }
  void fill_path(const PathGeometry& p, const Paint& paint) override {
    calls.push_back("fill");
    fills.emplace_back(p, paint);
  }
  void stroke_path(const PathGeometry& p, const Paint& paint, const StrokeStyle& s) override {
    calls.push_back("stroke");
    strokes.push_back({p, paint, s});
  }
  void draw_image(const ImageData&, const StBox&, std::optional<std::span<const std::uint8_t>>,
                  const std::optional<CtMatrix>&) override {
    calls.push_back("image");
  }
  bool draw_glyph_run(const GlyphRun& run) override {
    calls.push_back("glyphs");
    runs.push_back(run);
    runs.back().fill = nullptr;  // the paint lives only during the call
    // Reads the paint from the argument, since the pointer in the stored copy has just been
    // cleared. Only the paint of the latest run is kept.
    run_fill = run.fill ? std::optional<Paint>(*run.fill) : std::nullopt;
    return accept_;
  }
  std::optional<Paint> run_fill;

 private:
  bool accept_;
};

// 'A' and 'B' are squares 500 x 700 units wide in a 1000-unit em, ' ' empty.
text_fixtures::FontSpec spec_with(std::optional<text_fixtures::Buf> os2) {
  return {{{{U'A'}, 500}, {{U'B'}, 500}, {{U' '}, 500, false}}, 1000, std::move(os2)};
}

// The base object that the tests edit: red fill, blue stroke, "AB" with its baseline at (10, 20).
// At Size 4 a glyph is 500 / 1000 * 4 = 2 mm wide and 2.8 mm high, and B starts one advance, 2 mm,
// after A. Font 1 must match the key under which a test puts its font in the context.
TextObject text_ab() {
  TextObject t;
  t.font = 1;
  t.size = 4;
  t.props.fill_color = ColorFill{ColorValue{color::Rgb{255, 0, 0}}};
  t.props.stroke_color = ColorFill{ColorValue{color::Rgb{0, 0, 255}}};
  t.props.line_width = 0.5;
  TextCode c;
  c.x = 10;
  c.y = 20;
  c.text = "AB";
  t.text_codes.push_back(c);
  return t;
}

// Compared as whole strings with the output of record_debug_text, so a change in that format
// breaks these three constants.
const std::string kRed = "Solid(Rgba { r: 1.0, g: 0.0, b: 0.0, a: 1.0 })";
const std::string kBlue = "Solid(Rgba { r: 0.0, g: 0.0, b: 1.0, a: 1.0 })";
const std::string kBlack = "Solid(Rgba { r: 0.0, g: 0.0, b: 0.0, a: 1.0 })";

// Subtracts the left bound from the right one, so moving the path does not change the result; a
// path without bounds counts as 0 wide.
double path_width(const PathGeometry& p) {
  const auto b = geometry_bounds(p, std::nullopt);
  return b ? (*b)[2] - (*b)[0] : 0;
}

// One row: a font's OS/2 table, an edit to the base object and what must be drawn. The edit is a
// plain function pointer, so its lambda cannot capture anything. The defaults let a row that
// expects only a red, upright fill stop after the two counts.
struct DrawCase {
  const char* what;
  std::optional<text_fixtures::Buf> os2;
  void (*edit)(TextObject&);
  std::size_t fills;
  std::size_t strokes;
  std::string stroke_paint = "";   // debug text, when strokes
  double stroke_width = 0;         // when strokes
  bool slanted = false;
  std::string fill_paint = kRed;   // when fills
};

TEST(DrawText, GatesPaintsBoldAndSlant) {
  // The arguments are the table's version, its weight and its selection bits, where bit 0 marks
  // italic and bit 9 oblique; a fourth argument, used in one row, sets the table's length.
  const auto regular = os2_table(4, 400, 0);
  // The synthetic bold stroke is 0.03 of the Size, so 0.12 mm at Size 4. The Weight rows bracket
  // its threshold without naming it: 599 must stay plain and 700 must be bold. An explicit Stroke
  // wins over it, giving the blue 0.5 mm line instead of a second, red one.
  const DrawCase cases[] = {
      {"filled by default, not stroked", regular, [](TextObject&) {}, 2, 0},
      {"no Size: nothing", regular, [](TextObject& t) { t.size.reset(); }, 0, 0},
      {"no Font: nothing", regular, [](TextObject& t) { t.font.reset(); }, 0, 0},
      {"Visible false: nothing", regular, [](TextObject& t) { t.props.visible = false; }, 0, 0},
      {"Fill false, Stroke absent: nothing", regular, [](TextObject& t) { t.fill = false; }, 0, 0},
      {"Stroke true: filled, then stroked with the stroke colour", regular, [](TextObject& t) { t.stroke = true; },
       2, 2, kBlue, 0.5},
      {"Weight 700 on a regular font: bold stroke in the fill colour", regular,
       [](TextObject& t) { t.weight = 700; }, 2, 2, kRed, 0.03 * 4},
      {"Weight 700 with Stroke true: no bold", regular,
       [](TextObject& t) {
         t.weight = 700;
         t.stroke = true;
       },
       2, 2, kBlue, 0.5},
      {"Weight 700 on a bold font: no bold", os2_table(4, 700, 0), [](TextObject& t) { t.weight = 700; }, 2, 0},
      {"Weight 599: no bold", regular, [](TextObject& t) { t.weight = 599; }, 2, 0},
      {"Weight 700 on a font without OS/2: bold", std::nullopt, [](TextObject& t) { t.weight = 700; }, 2, 2, kRed,
       0.03 * 4},
      {"Italic on an upright font: slanted", regular, [](TextObject& t) { t.italic = true; }, 2, 0, "", 0, true},
      {"Italic on an italic font: upright", os2_table(4, 400, 1), [](TextObject& t) { t.italic = true; }, 2, 0},
      {"Italic on an oblique font (OS/2 4): upright", os2_table(4, 400, 1u << 9),
       [](TextObject& t) { t.italic = true; }, 2, 0},
      {"the oblique bit before OS/2 4 does not count", os2_table(3, 400, 1u << 9),
       [](TextObject& t) { t.italic = true; }, 2, 0, "", 0, true},
      {"an OS/2 of 60 bytes is neither italic nor oblique", os2_table(4, 400, 1, 60),
       [](TextObject& t) { t.italic = true; }, 2, 0, "", 0, true},
      {"a CTM scales the stroke width", regular,
       [](TextObject& t) {
         t.stroke = true;
         t.props.ctm = CtMatrix{2, 0, 0, 2, 10, 10};
       },
       2, 2, kBlue, 1.0},
      {"no colours: opaque black", regular,
       [](TextObject& t) {
         t.props.fill_color.reset();
         t.props.stroke_color.reset();
         t.stroke = true;
       },
       2, 2, kBlack, 0.5, false, kBlack},
      {"a space draws nothing but takes its place", regular, [](TextObject& t) { t.text_codes[0].text = "A B"; }, 2,
       0},
  };
  for (const DrawCase& c : cases) {
    SharedFont font = text_fixtures::load_text_font(spec_with(c.os2));
    ASSERT_TRUE(font) << c.what;
    RenderContext ctx;
    ctx.font_cache[1] = font;
    // A fresh object for each row, so one row's edit cannot leak into the next.
    TextObject t = text_ab();
    c.edit(t);
    Recorder rec;
    draw_text_object(ctx, rec, t, std::nullopt);
    // A gated object must not touch the surface at all, not even to save and restore its state.
    // The row ends here because the checks below index the first fill.
    if (c.fills == 0) {
      EXPECT_TRUE(rec.calls.empty()) << c.what;
      continue;
    }
    // The counts are asserted because later lines read fills[0] and walk the strokes.
    ASSERT_EQ(rec.fills.size(), c.fills) << c.what;
    ASSERT_EQ(rec.strokes.size(), c.strokes) << c.what;
    EXPECT_EQ(rec.calls.front(), "save") << c.what;
    EXPECT_EQ(rec.calls.back(), "restore") << c.what;
    EXPECT_EQ(record_debug_text(rec.fills[0].second), c.fill_paint) << c.what;
    // Each glyph is filled, then stroked, before the next.
    if (c.strokes) {
      // The recorder declines the run, so the calls begin save, glyphs, fill, stroke. If both
      // glyphs were filled first, a second fill would stand at index 3.
      EXPECT_EQ(rec.calls[3], "stroke") << c.what;
    }
    for (const auto& s : rec.strokes) {
      EXPECT_EQ(record_debug_text(s.paint), c.stroke_paint) << c.what;
      // The width is expected in page units, after the object's matrix: 0.5 under a CTM that
      // doubles becomes 1.0.
      EXPECT_NEAR(s.style.width, c.stroke_width, 1e-12) << c.what;
      EXPECT_TRUE(s.style.glyph_outline) << c.what;
    }
    // An upright A is 2 mm wide; sheared by 0.2126 over its 2.8 mm height it
    // spans 2.595 mm (times 2 under the doubling CTM).
    const double scale = t.props.ctm ? 2 : 1;
    EXPECT_NEAR(path_width(rec.fills[0].first), scale * (c.slanted ? 2 + 0.2126 * 2.8 : 2), 1e-9) << c.what;
  }
}

// Gives the object both a Boundary and a translating CTM, so that their effects can be told apart:
// glyphs take both offsets, gradient points only the CTM's.
TEST(DrawText, MatrixMovesGlyphsAndGradientButNotByTheBoundary) {
  SharedFont font = text_fixtures::load_text_font(spec_with(os2_table(4, 400, 0)));
  RenderContext ctx;
  ctx.font_cache[1] = font;
  TextObject t = text_ab();
  AxialColor axial;
  axial.start_point = {0, 0};
  axial.end_point = {10, 0};
  axial.segments = {{0, ColorValue{color::Gray{0}}}, {1, ColorValue{color::Gray{255}}}};
  t.props.fill_color = ColorFill{axial};
  t.props.boundary = StBox{5, 5, 50, 50};
  t.props.ctm = CtMatrix{1, 0, 0, 1, 10, 10};
  // With the text at the origin, the glyph positions checked below come from the Boundary, the CTM
  // and the advance alone.
  t.text_codes[0].x = 0;
  t.text_codes[0].y = 0;
  Recorder rec;
  draw_text_object(ctx, rec, t, std::nullopt);
  ASSERT_EQ(rec.fills.size(), 2u);
  const auto* linear = std::get_if<paint::Linear>(&rec.fills[0].second);
  ASSERT_TRUE(linear);
  // The start (0, 0) moves by the CTM to (10, 10). Adding the Boundary as well would give (15,
  // 15).
  EXPECT_EQ(linear->start, (Point{10, 10}));
  EXPECT_EQ(linear->end, (Point{20, 10}));
  const auto b = geometry_bounds(rec.fills[1].first, std::nullopt);
  ASSERT_TRUE(b);
  // The second fill is B. Its left edge is 5 from the Boundary, 10 from the CTM and 2 from the
  // advance of A, so 17.
  EXPECT_NEAR((*b)[0], 15 + 2, 1e-9) << "B: Boundary + translation + one advance";
  // The page's y axis points down and the square stands on the baseline, so its largest y is the
  // baseline, 5 + 10 = 15.
  EXPECT_NEAR((*b)[3], 15, 1e-9) << "the baseline";
}

TEST(DrawText, SurfaceThatTakesTheRunGetsNoOutlines) {
  SharedFont font = text_fixtures::load_text_font(spec_with(os2_table(4, 400, 0)));
  // The same object goes to a surface that takes the run and to one that declines it. The run
  // offered must be the same both times; only what follows it differs.
  for (bool accept : {true, false}) {
    RenderContext ctx;
    ctx.font_cache[1] = font;
    TextObject t = text_ab();
    t.text_codes[0].text = "A B";
    t.weight = 800;
    t.italic = true;
    t.props.ctm = CtMatrix{2, 0, 0, 2, 10, 10};
    Recorder rec(accept);
    draw_text_object(ctx, rec, t, std::nullopt);
    ASSERT_EQ(rec.runs.size(), 1u);
    const GlyphRun& run = rec.runs[0];
    EXPECT_EQ(run.glyphs.size(), 3u) << "the space is placed too";
    // The Size stays as written in the object, because the doubling is carried by the run's
    // matrix.
    EXPECT_EQ(run.font_size, 4);
    ASSERT_TRUE(run.ctm);
    // Italic on an upright font: the slant about the glyph origin, then the
    // object's matrix without its translation, so that a surface showing
    // the run as text leans it as the outlines lean.
    EXPECT_EQ(*run.ctm, (CtMatrix{2, 0, 2 * kSlant.c, 2, 0, 0}));
    EXPECT_TRUE(run.stroke) << "synthetic bold asks for a stroke";
    ASSERT_TRUE(rec.run_fill);
    EXPECT_EQ(record_debug_text(*rec.run_fill), kRed);
    // The second glyph is the space. It stands 2 mm after A at x = 12, which the matrix takes to 2
    // * 12 + 10 = 34.
    EXPECT_EQ(run.glyphs[1].x, 2 * (10 + 2) + 10) << "glyph positions carry the whole matrix";
    if (accept) {
      // The full list of calls is compared, so a stray fill or stroke after an accepted run would
      // show, which would paint the text twice.
      EXPECT_EQ(rec.calls, (std::vector<std::string>{"save", "glyphs", "restore"}));
    } else {
      EXPECT_EQ(rec.fills.size(), 2u) << "one fill per glyph with an outline";
      EXPECT_EQ(rec.strokes.size(), 2u);
    }
  }
  // No glyph at all: the run is not offered.
  RenderContext ctx;
  ctx.font_cache[1] = font;
  TextObject t = text_ab();
  t.text_codes[0].text = "";
  // This recorder accepts runs, so the missing "glyphs" entry shows that no run was offered at
  // all.
  Recorder rec(true);
  draw_text_object(ctx, rec, t, std::nullopt);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"save", "restore"}));
}

// One page of red "AB" (or `text`) at Size 10 from the embedded font
// "Squares", in which 'A' and 'B' are 500 x 700 squares of a 1000-unit em.
OfdPackage squares_page_package(const std::string& text = "AB") {
  using namespace render_fixtures;
  text_fixtures::FontSpec spec{{{{U'A'}, 500}, {{U'B'}, 500}}, 1000, std::nullopt, "Squares"};
  const text_fixtures::Buf font = text_fixtures::text_font(spec);
  // DeltaX sets the step from A to B to 7 mm in place of the 5 mm advance, which leaves a 2 mm gap
  // between the squares. The text is inserted as it is, so it must be valid XML content.
  const std::string page = ns("<ofd:Page") +
                           "><ofd:Content><ofd:Layer ID=\"2\">"
                           "<ofd:TextObject ID=\"3\" Boundary=\"0 0 40 20\" Font=\"4\" Size=\"10\">"
                           "<ofd:FillColor Value=\"255 0 0\"/>"
                           "<ofd:TextCode X=\"5\" Y=\"15\" DeltaX=\"7\">" + text + "</ofd:TextCode></ofd:TextObject>"
                           "</ofd:Layer></ofd:Content></ofd:Page>";
  return embedded_font_page(page, 40, 20, font, "Squares");
}

TEST(DrawText, TextPageRendersItsEmbeddedGlyphs) {
  // At Size 10 'A' is a 5 x 7 mm square; 'B' follows 5 mm further. Drawn at
  // baseline y = 15 from x = 5, in red.
  const OfdPackage pkg = squares_page_package();
  RenderOptions options;
  // The pixel lookup below multiplies millimetres by the same 4, so the two must change together.
  options.scale = 4;
  auto target = render_page_pixmap(pkg, 0, 0, options);
  ASSERT_TRUE(target.has_value()) << target.error();
  const Pixmap c = target->canvas();
  auto at = [&](double x_mm, double y_mm) {
    // Row times width plus column gives the pixel, and each pixel takes four bytes. The point
    // (7.5, 12) is column 30 of row 48.
    const std::size_t i = (static_cast<std::size_t>(y_mm * 4) * c.width + static_cast<std::size_t>(x_mm * 4)) * 4;
    return std::array<int, 3>{c.rgba[i], c.rgba[i + 1], c.rgba[i + 2]};
  };
  const std::array<int, 3> red{255, 0, 0}, white{255, 255, 255};
  // A covers x from 5 to 10 and B, one DeltaX on, from 12 to 17; both reach from y = 8 to the
  // baseline at 15. Each probe lies at least 1 mm from an edge, so smoothing along the outlines
  // cannot affect it.
  struct Probe {
    const char* what;
    double x, y;
    std::array<int, 3> want;
  } probes[] = {
      {"inside A", 7.5, 12}, {"inside B, one DeltaX further", 14.5, 12},
      {"between A and B", 11, 12}, {"above A", 7.5, 7}, {"below the baseline", 7.5, 16},
      {"after B", 18, 12},
  };
  // The probes above leave their colour unset. The first two lie inside glyphs and the rest on
  // blank paper, so a new probe needs its place in this order and a longer loop.
  probes[0].want = red;
  probes[1].want = red;
  for (int i = 2; i < 6; ++i) probes[i].want = white;
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.want) << p.what;
}

TEST(DrawText, CharactersNoFontShowsAreCollectedWhenAsked) {
  // U+0378 and U+0379 are unassigned: no font has them. The blank, the
  // tab and the zero-width space show no ink and are not collected; 'A' is
  // in the embedded font.
  const OfdPackage pkg = squares_page_package("A\u0378 \t\u200B\u0379A");
  RenderOptions options;
  // The renderer adds to this set through the shared pointer, so it gathers characters across
  // calls that use the same options.
  options.uncovered_chars = std::make_shared<std::set<std::uint32_t>>();
  // Drawing the page twice must leave the set unchanged after the first pass.
  for (int pass = 0; pass < 2; ++pass) {
    Recorder rec(false);
    ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, rec).has_value());
  }
  EXPECT_EQ(*options.uncovered_chars, (std::set<std::uint32_t>{0x378, 0x379})) << "each once over both pages";
  // A null set switches collecting off, and the page with its uncovered characters must still
  // render.
  options.uncovered_chars.reset();
  Recorder rec(false);
  EXPECT_TRUE(render_page_to_target(pkg, 0, 0, options, rec).has_value()) << "not collected: nothing to note";
}

TEST(DrawText, FontCacheOfTheOptionsLoadsAnEmbeddedFontOncePerJob) {
  // With the caller's cache, later pages draw with the font the first page
  // loaded; without it, each page loads its own.
  const OfdPackage pkg = squares_page_package();
  for (const bool shared : {true, false}) {
    RenderOptions options;
    options.draw_annotations = false;
    if (shared) options.font_cache = std::make_shared<PartFontCache>();
    Recorder first(true), second(true);
    // Two separate calls stand for two pages of one job; the options are all they share.
    ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, first).has_value());
    ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, second).has_value());
    ASSERT_EQ(first.runs.size(), 1u);
    ASSERT_EQ(second.runs.size(), 1u);
    // Checked before the first glyph is read below.
    ASSERT_FALSE(first.runs[0].glyphs.empty());
    const SharedFont& a = first.runs[0].glyphs[0].font;
    const SharedFont& b = second.runs[0].glyphs[0].font;
    ASSERT_TRUE(a && b);
    // Compares the font handles, not the contents. The recorded runs still hold both fonts, so a
    // freed font's address cannot be reused and pass for a cache hit.
    EXPECT_EQ(a == b, shared) << (shared ? "cache given" : "no cache");
    // Holds in both rounds: even two separately loaded fonts must point at the same bytes in the
    // package.
    EXPECT_EQ(a->data->data(), b->data->data()) << "both read the package's part, not copies";
  }
}

}  // namespace
}  // namespace ofd::render::draw_text_test
