// Substitute appearances of annotations without a usable appearance
// stream, and the small value readers they share: the DA parser, the
// colour conversion, field values and inherited field entries.
//
// Most cases run with an identity base matrix, so that the figures of a
// path are the PDF units of the annotation; one case runs on a real page
// frame to see the mapping to page millimetres.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/read_file.h"
#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "convert/pdf2ofd/tests/annotation_fixtures.h"

namespace ofd::pdf2ofd {
namespace annotation_records_test {
namespace {

// The tests write an annotation as PDF dictionary text, read it on a page with a registry of its
// own, convert it and compare the resulting paths as one-line strings. object_text builds that
// line from shape_text and color_text, and both numbers and colours are reduced to short text
// first, so an expected value can be read and edited by hand. Further tests feed the same
// conversion damaged entries and opacities, and check the parsers for DA strings, colours and
// inherited field values directly. Object ids start after 1000 on a new page, so conversions
// sharing a page also share the id count. The constant turns points into millimetres: 10 pt is
// 3.528 mm.
constexpr double kMm = 25.4 / 72;

using Page = annotation_fixtures::AnnotPage;
using annotation_fixtures::rect_of;

// Four significant digits are enough to tell the expected figures apart and hide floating-point
// noise: 38.807 prints as 38.81 and 17.5 stays 17.5. Differences beyond the fourth digit are
// invisible to any test that compares through this text, so 100.04 also reads as 100.
std::string number_text(double v) {
  // Without this step a rounding residue would print as something like 1e-17, and a negative zero
  // as "-0", and neither would match the "0" in an expected string.
  if (std::abs(v) < 5e-5) v = 0;
  return fmt::format("{:.4g}", v);
}

// Names the kind of colour as well as its components, so a gray black ("gray 0") and an RGB black
// ("rgb 0 0 0") stay different. The substitutes use both: a check box frame is gray 0, its check
// mark rgb 0 0 0.
std::string color_text(const std::optional<ColorFill>& fill) {
  if (!fill) return "none";
  const auto* value = std::get_if<ColorValue>(&*fill);
  // A fill can hold something other than a plain colour value; it gets a word of its own so that
  // the comparison fails readably.
  if (value == nullptr) return "shading";
  if (const auto* g = std::get_if<color::Gray>(value)) return fmt::format("gray {}", g->value);
  if (const auto* c = std::get_if<color::Rgb>(value)) return fmt::format("rgb {} {} {}", c->r, c->g, c->b);
  if (const auto* c = std::get_if<color::Cmyk>(value))
    return fmt::format("cmyk {} {} {} {}", c->c, c->m, c->y, c->k);
  // Reached for a colour value in none of the three spaces above. No expected string contains this
  // word, so such a colour shows up as a mismatch.
  return "other";
}

// The path with its points made absolute again (Boundary origin added):
// "M x,y L x,y C x,y x,y x,y Z".
std::string shape_text(const PathObject& p) {
  // Path points are stored relative to the Boundary origin. An underline from 0,0 with a 0.5 mm
  // stroke has its Boundary at -0.25,-0.25 and its first point at 0.25,0.25; the sum gives back
  // 0,0. Without the sum, the expected shapes would shift with the stroke width. A path with no
  // Boundary is printed with its points as stored.
  const double ox = p.props.boundary ? p.props.boundary->x : 0;
  const double oy = p.props.boundary ? p.props.boundary->y : 0;
  std::string out;
  const auto point = [&](double x, double y) { return number_text(x + ox) + "," + number_text(y + oy); };
  for (const PathCmd& cmd : p.cmds) {
    // The separator goes before each command but the first, so the text has no leading or trailing
    // space to upset an exact comparison.
    if (!out.empty()) out += ' ';
    // A command holds one alternative at a time, so at most one of these independent tests adds
    // text for it.
    if (const auto* m = std::get_if<path_cmd::MoveTo>(&cmd)) out += "M" + point(m->x, m->y);
    if (const auto* l = std::get_if<path_cmd::LineTo>(&cmd)) out += "L" + point(l->x, l->y);
    if (const auto* c = std::get_if<path_cmd::CubicTo>(&cmd))
      out += "C" + point(c->x1, c->y1) + " " + point(c->x2, c->y2) + " " + point(c->x3, c->y3);
    // The points of a quadratic curve are left out: no expected shape contains a Q, so its
    // presence alone is enough to fail the comparison.
    if (std::holds_alternative<path_cmd::QuadTo>(cmd)) out += "Q";
    if (std::holds_alternative<path_cmd::Close>(cmd)) out += "Z";
  }
  return out;
}

// Everything a substitute path object carries, as one line: its shape, the
// stroke (colour, width in mm, dash in mm) or "-", the fill (colour and
// alpha) or "-".
std::string object_text(const PageObject& object) {
  // A text or other object gives a fixed phrase that matches no expected line, so the table test
  // reports a difference instead of dereferencing a null pointer.
  const auto* p = std::get_if<PathObject>(&object.variant());
  if (p == nullptr) return "not a path";
  const GraphicProps& g = p->props;
  std::string stroke = "-";
  // An absent stroke flag prints like false here; the table test checks separately that the flag
  // is present.
  if (p->stroke.value_or(false)) {
    // A stroke without a width prints as "w-1", so a forgotten property is visible in the failure
    // text. The dash offset below uses the same -1 marker.
    stroke = color_text(g.stroke_color) + " w" + number_text(g.line_width.value_or(-1));
    // The dash is added only when a pattern is set, so "a dash of zeros is no dash" can be checked
    // simply by its line ending after the width. A pattern [3 2] in points reads as "dash 1.058
    // 0.7056 @0".
    if (g.dash_pattern) {
      stroke += " dash";
      for (const double d : *g.dash_pattern) stroke += " " + number_text(d);
      stroke += " @" + number_text(g.dash_offset.value_or(-1));
    }
  }
  std::string fill = "-";
  if (p->fill.value_or(false)) {
    // Alpha follows the fill colour directly, as in "a0.4"; a filled path that carries no alpha
    // reads "anone". The alpha of an unfilled path is not shown here, which is why the table test
    // looks at it separately.
    fill = color_text(g.fill_color) + " a" + (g.alpha ? number_text(*g.alpha) : std::string("none"));
  }
  return shape_text(*p) + " | stroke " + stroke + " | fill " + fill;
}

// One row: a label for the failure trace, the dictionary, and the expected lines in drawing order.
// An empty list demands that no group comes back at all. That differs from an object with "stroke
// - | fill -", which is still created and takes an id, as for a square whose border width is 0.
struct SubstituteCase {
  const char* what;
  const char* annot;
  std::vector<std::string> objects;  // the geometry group; empty: no groups at all
};

// Rectangle [0 0 100 50] unless the case says otherwise. Widths in mm:
// 1 pt = 0.3528, 2 pt = 0.7056, 3 pt = 1.058.
const SubstituteCase kSubstituteCases[] = {
    {"underline with /C red, no width: 0.5 mm",
     "<< /Subtype /Underline /Rect [0 0 100 50] /C [1 0 0] >>",
     {"M0,0 L100,0 | stroke rgb 255 0 0 w0.5 | fill -"}},
    {"four numbers in /C are no colour: the default red",
     "<< /Subtype /Underline /Rect [0 0 100 50] /C [0 0 0 1] >>",
     {"M0,0 L100,0 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"squiggly without quads draws the bottom edge as underline does",
     "<< /Subtype /Squiggly /Rect [0 0 100 50] /Border [0 0 3] >>",
     {"M0,0 L100,0 | stroke rgb 220 40 40 w1.058 | fill -"}},
    {"strike-out without quads at 35 % of the height",
     "<< /Subtype /StrikeOut /Rect [0 0 100 50] >>",
     {"M0,17.5 L100,17.5 | stroke rgb 220 40 40 w0.5 | fill -"}},
    // With quads, every marked line (the box of its quad) gets its own
    // line, a fourteenth of the first line's height wide (1 pt for 14);
    // an incomplete last group is dropped.
    {"underline under each line, whatever the border says",
     "<< /Subtype /Underline /Rect [0 0 100 50] /Border [0 0 3] "
     "/QuadPoints [0 14 50 14 0 0 50 0 10 40 90 40 10 26 90 26 1 2 3 4] >>",
     {"M0,0 L50,0 M10,26 L90,26 | stroke rgb 220 40 40 w0.3528 | fill -"}},
    {"strike-out through the middle of each line",
     "<< /Subtype /StrikeOut /Rect [0 0 100 50] /QuadPoints [0 14 50 14 0 0 50 0] >>",
     {"M0,7 L50,7 | stroke rgb 220 40 40 w0.3528 | fill -"}},
    {"squiggly: a zigzag along the bottom, rising and stepping a seventh of the height",
     "<< /Subtype /Squiggly /Rect [0 0 100 50] /QuadPoints [0 14 7 14 0 0 7 0] >>",
     {"M0,0.5 L2,2.5 L4,0.5 L6,2.5 | stroke rgb 220 40 40 w0.3528 | fill -"}},
    {"a first line without height gives the usual width",
     "<< /Subtype /Underline /Rect [0 0 100 50] /QuadPoints [0 5 50 5 0 5 50 5] >>",
     {"M0,5 L50,5 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"highlight without quads: the rectangle, yellow at 0.4",
     "<< /Subtype /Highlight /Rect [0 0 100 50] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke - | fill rgb 255 255 0 a0.4"}},
    {"highlight: 16 quad numbers give two closed quadrilaterals in one path, each gone round "
     "(the usual upper-left, upper-right, lower-left, lower-right order would cross itself)",
     "<< /Subtype /Highlight /Rect [0 0 100 50] /C [0 0 1] "
     "/QuadPoints [0 10 50 10 0 0 50 0 50 40 90 40 50 30 90 30] >>",
     {"M0,10 L50,10 L50,0 L0,0 Z M50,40 L90,40 L90,30 L50,30 Z | stroke - | fill rgb 0 0 255 a0.4"}},
    {"highlight: quads given round in either direction stay as they are; crossed diagonals are uncrossed",
     "<< /Subtype /Highlight /Rect [0 0 100 50] "
     "/QuadPoints [0 0 50 0 50 10 0 10 0 20 0 30 50 30 50 20 0 40 50 50 50 40 0 50] >>",
     {"M0,0 L50,0 L50,10 L0,10 Z M0,20 L0,30 L50,30 L50,20 Z M0,40 L50,40 L50,50 L0,50 Z "
      "| stroke - | fill rgb 255 255 0 a0.4"}},
    {"highlight: an incomplete last group of quad numbers is dropped",
     "<< /Subtype /Highlight /Rect [0 0 100 50] /QuadPoints [0 10 50 10 0 0 50 0 7 7 7 7] >>",
     {"M0,10 L50,10 L50,0 L0,0 Z | stroke - | fill rgb 255 255 0 a0.4"}},
    {"highlight: fewer than eight quad numbers give the rectangle",
     "<< /Subtype /Highlight /Rect [0 0 100 50] /QuadPoints [1 2 3 4 5 6 7] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke - | fill rgb 255 255 0 a0.4"}},
    {"square with /Border 2: inset by 1, black, 2 pt wide, not filled",
     "<< /Subtype /Square /Rect [0 0 100 50] /Border [0 0 2] >>",
     {"M1,1 L99,1 L99,49 L1,49 Z | stroke gray 0 w0.7056 | fill -"}},
    {"square with /IC gray: filled gray 127 (truncated) at alpha 1",
     "<< /Subtype /Square /Rect [0 0 100 50] /Border [0 0 2] /IC [0.5] >>",
     {"M1,1 L99,1 L99,49 L1,49 Z | stroke gray 0 w0.7056 | fill gray 127 a1"}},
    {"square with /IC of four numbers: cmyk fill, /C red stroke",
     "<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /IC [0 0 0 1] >>",
     {"M0.5,0.5 L99.5,0.5 L99.5,49.5 L0.5,49.5 Z | stroke rgb 255 0 0 w0.3528 | fill cmyk 0 0 0 255 a1"}},
    {"square with /BS /W 0 and no /IC: an object neither stroked nor filled",
     "<< /Subtype /Square /Rect [0 0 100 50] /BS << /W 0 >> /Border [0 0 2] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke - | fill -"}},
    {"BS replaces /Border, and its dash is taken in mm with offset 0",
     "<< /Subtype /Stamp /Rect [0 0 100 50] /Border [0 0 1] /BS << /W 3 /D [3 2] >> >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 220 40 40 w1.058 dash 1.058 0.7056 @0 | fill -"}},
    {"a dash without numbers is no dash",
     "<< /Subtype /Stamp /Rect [0 0 100 50] /BS << /D [/x] >> >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"an odd dash repeats, as PDF dashes do",
     "<< /Subtype /Stamp /Rect [0 0 100 50] /BS << /D [3] >> >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 220 40 40 w0.5 dash 1.058 1.058 @0 | fill -"}},
    {"a dash of zeros is no dash",
     "<< /Subtype /Stamp /Rect [0 0 100 50] /BS << /D [0 0] >> >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"circle [0 0 1 1] without width: the inset leaves nothing",
     "<< /Subtype /Circle /Rect [0 0 1 1] >>", {}},
    {"circle: four cubics through the inset rectangle's edge midpoints",
     "<< /Subtype /Circle /Rect [0 0 100 50] /BS << /W 0 >> /IC [1 1 0] >>",
     {"M100,25 C100,38.81 77.61,50 50,50 C22.39,50 0,38.81 0,25 C0,11.19 22.39,0 50,0 "
      "C77.61,0 100,11.19 100,25 Z | stroke - | fill rgb 255 255 0 a1"}},
    {"text note: its rectangle, stroked",
     "<< /Subtype /Text /Rect [0 0 100 50] /C [0.5] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke gray 127 w0.5 | fill -"}},
    {"watermark with a zero /Border: neither stroked nor filled",
     "<< /Subtype /Watermark /Rect [0 0 100 50] /Border [0 0 0] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke - | fill -"}},
    {"a /Border third entry that is no number counts as absent",
     "<< /Subtype /Text /Rect [0 0 100 50] /Border [0 0 /x] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"caret: a polyline of three points",
     "<< /Subtype /Caret /Rect [0 0 100 50] >>",
     {"M10,0 L50,40 L90,0 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"file attachment on 30 x 30: a 17-point circle of radius 10, filled",
     "<< /Subtype /FileAttachment /Rect [0 0 30 30] >>",
     {"M25,15 L24.24,18.83 L22.07,22.07 L18.83,24.24 L15,25 L11.17,24.24 L7.929,22.07 "
      "L5.761,18.83 L5,15 L5.761,11.17 L7.929,7.929 L11.17,5.761 L15,5 L18.83,5.761 "
      "L22.07,7.929 L24.24,11.17 L25,15 Z | stroke - | fill rgb 255 255 0 a0.4"}},
    {"file attachment 3 wide: the radius is the minimum 1.5, not 1",
     "<< /Subtype /FileAttachment /Rect [0 0 3 3] /C [0] >>",
     {"M3,1.5 L2.886,2.074 L2.561,2.561 L2.074,2.886 L1.5,3 L0.926,2.886 L0.4393,2.561 "
      "L0.1142,2.074 L0,1.5 L0.1142,0.926 L0.4393,0.4393 L0.926,0.1142 L1.5,0 L2.074,0.1142 "
      "L2.561,0.4393 L2.886,0.926 L3,1.5 Z | stroke - | fill gray 0 a0.4"}},
    {"ink: each array a polyline of its own; a lone number and a non-array are skipped",
     "<< /Subtype /Ink /Rect [0 0 100 50] /InkList [[0 0 10 10 20] 5 [5 5 6 6]] >>",
     {"M0,0 L10,10 M5,5 L6,6 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"ink without a usable list draws nothing",
     "<< /Subtype /Ink /Rect [0 0 100 50] /InkList [[7]] >>", {}},
    {"line from /L", "<< /Subtype /Line /Rect [0 0 100 50] /L [1 2 3 4] >>",
     {"M1,2 L3,4 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"line with three numbers draws nothing",
     "<< /Subtype /Line /Rect [0 0 100 50] /L [1 2 3] >>", {}},
    {"polygon without vertices: the rectangle",
     "<< /Subtype /Polygon /Rect [0 0 100 50] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"polygon with three vertex numbers: one point, closed",
     "<< /Subtype /Polygon /Rect [0 0 100 50] /Vertices [1 2 3] >>",
     {"M1,2 Z | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"polyline with three vertex numbers: one point, open",
     "<< /Subtype /PolyLine /Rect [0 0 100 50] /Vertices [1 2 3] >>",
     {"M1,2 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"polygon through its vertices",
     "<< /Subtype /Polygon /Rect [0 0 100 50] /Vertices [0 0 10 0 10 10] >>",
     {"M0,0 L10,0 L10,10 Z | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"polygon with /IC and a zero border: filled as a square is, not stroked",
     "<< /Subtype /Polygon /Rect [0 0 100 50] /Vertices [0 0 10 0 10 10] /IC [0 1 0] /Border [0 0 0] >>",
     {"M0,0 L10,0 L10,10 Z | stroke - | fill rgb 0 255 0 a1"}},
    {"polyline with /IC: open and unfilled",
     "<< /Subtype /PolyLine /Rect [0 0 100 50] /Vertices [0 0 10 0 10 10] /IC [0 1 0] >>",
     {"M0,0 L10,0 L10,10 | stroke rgb 220 40 40 w0.5 | fill -"}},
    {"free text without contents: its rectangle, black without /C",
     "<< /Subtype /FreeText /Rect [0 0 100 50] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke gray 0 w0.5 | fill -"}},
    {"free text with /C: its frame in that colour", "<< /Subtype /FreeText /Rect [0 0 100 50] /C [0 0 1] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke rgb 0 0 255 w0.5 | fill -"}},
    {"free text whose border has width 0: its rectangle unpainted",
     "<< /Subtype /FreeText /Rect [0 0 100 50] /Border [0 0 0] >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke - | fill -"}},
    {"free text of no width draws nothing", "<< /Subtype /FreeText /Rect [10 0 10 50] >>", {}},
    {"popup has no rule", "<< /Subtype /Popup /Rect [0 0 100 50] >>", {}},
    {"link has no rule", "<< /Subtype /Link /Rect [0 0 100 50] /C [1 0 0] >>", {}},
    {"subtypes are case-sensitive", "<< /Subtype /square /Rect [0 0 100 50] >>", {}},

    // Widgets.
    {"check box on: black 1 pt rectangle inside the field and a black 1.2 mm check mark",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /AS /Yes >>",
     {"M0.5,0.5 L99.5,0.5 L99.5,49.5 L0.5,49.5 Z | stroke gray 0 w0.3528 | fill -",
      "M22,26 L42,14 L80,39 | stroke rgb 0 0 0 w1.2 | fill -"}},
    {"check box off: only the rectangle",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /AS /Off >>",
     {"M0.5,0.5 L99.5,0.5 L99.5,49.5 L0.5,49.5 Z | stroke gray 0 w0.3528 | fill -"}},
    {"a caption makes a widget button-like; BS /W sets its width, /Border does not",
     "<< /Subtype /Widget /Rect [0 0 100 50] /MK << /CA (x) >> /BS << /W 2 >> /Border [0 0 5] /AS /On >>",
     {"M1,1 L99,1 L99,49 L1,49 Z | stroke gray 0 w0.7056 | fill -",
      "M22,26 L42,14 L80,39 | stroke rgb 0 0 0 w1.2 | fill -"}},
    {"radio button off: a black circle",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /Ff 32768 /AS /Off >>",
     {"M99.5,25 C99.5,38.53 77.34,49.5 50,49.5 C22.66,49.5 0.5,38.53 0.5,25 C0.5,11.47 22.66,0.5 50,0.5 "
      "C77.34,0.5 99.5,11.47 99.5,25 Z | stroke gray 0 w0.3528 | fill -"}},
    {"radio button on: the circle and a black dot of half its size",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /Ff 49152 /AS /1 /MK << /BC [0 0 1] >> >>",
     {"M99.5,25 C99.5,38.53 77.34,49.5 50,49.5 C22.66,49.5 0.5,38.53 0.5,25 C0.5,11.47 22.66,0.5 50,0.5 "
      "C77.34,0.5 99.5,11.47 99.5,25 Z | stroke rgb 0 0 255 w0.3528 | fill -",
      "M75,25 C75,31.9 63.81,37.5 50,37.5 C36.19,37.5 25,31.9 25,25 C25,18.1 36.19,12.5 50,12.5 "
      "C63.81,12.5 75,18.1 75,25 Z | stroke - | fill rgb 0 0 0 a1"}},
    {"a push button without border colour or background draws nothing (a hot spot)",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /Ff 65536 /MK << /IF << >> >> >>", {}},
    {"a push button with a border colour: its rectangle, even with the radio bit",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /Ff 98304 /MK << /BC [0] /CA (Go) >> >>",
     {"M0.5,0.5 L99.5,0.5 L99.5,49.5 L0.5,49.5 Z | stroke gray 0 w0.3528 | fill -"}},
    {"a button with a background is filled and, without BC, not stroked",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Btn /MK << /BG [1 1 0] >> >>",
     {"M0,0 L100,0 L100,50 L0,50 Z | stroke - | fill rgb 255 255 0 a1"}},
    {"a text field with BC and BG: both",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Tx /MK << /BC [0 0 1] /BG [0.5] >> >>",
     {"M0.5,0.5 L99.5,0.5 L99.5,49.5 L0.5,49.5 Z | stroke rgb 0 0 255 w0.3528 | fill gray 127 a1"}},
    {"a border as wide as the field is not moved inside it",
     "<< /Subtype /Widget /Rect [0 0 100 2] /FT /Tx /BS << /W 2 >> /MK << /BC [0] >> >>",
     {"M0,0 L100,0 L100,2 L0,2 Z | stroke gray 0 w0.7056 | fill -"}},
    {"a text field without border, background or value draws nothing",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Tx >>", {}},
    {"list box: rows of 12.5 from the top, /I [1] is y 25 to 37.5",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /Ff 0 /DA (/Helv 10 Tf 0 g) "
     "/Opt [(a) (b) (c) (d)] /I [1] >>",
     {"M0,37.5 L100,37.5 L100,25 L0,25 Z | stroke - | fill gray 191 a1"}},
    {"list box scrolled by /TI 2: option 3 in the second place, option 1 above the top not drawn",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /DA (/Helv 10 Tf 0 g) "
     "/Opt [(a) (b) (c) (d)] /I [1 3] /TI 2 >>",
     {"M0,37.5 L100,37.5 L100,25 L0,25 Z | stroke - | fill gray 191 a1"}},
    {"list box: an index past the options draws nothing",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /DA (/Helv 10 Tf 0 g) "
     "/Opt [(a) (b) (c) (d)] /I [7] >>", {}},
    {"list box: without /I the value selects by display text; default size 12, rows of 15",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /V (B) /Opt [(A) [(x) (B)]] >>",
     {"M0,35 L100,35 L100,20 L0,20 Z | stroke - | fill gray 191 a1"}},
    {"list box: a repeated index draws twice; a row reaching below the field is not cut",
     "<< /Subtype /Widget /Rect [0 0 100 20] /FT /Ch /DA (/Helv 10 Tf 0 g) "
     "/Opt [(a) (b) (c)] /I [1 1 2] >>",
     {"M0,7.5 L100,7.5 L100,-5 L0,-5 Z M0,7.5 L100,7.5 L100,-5 L0,-5 Z | stroke - | fill gray 191 a1"}},
    {"list box with size 0: rows of h / n",
     "<< /Subtype /Widget /Rect [0 0 100 60] /FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [(a) (b) (c)] /I [2] >>",
     {"M0,20 L100,20 L100,0 L0,0 Z | stroke - | fill gray 191 a1"}},
    {"list box: /I with no numbers falls back to the value",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /I [/x] /V /b /Opt [(a) (b)] >>",
     {"M0,35 L100,35 L100,20 L0,20 Z | stroke - | fill gray 191 a1"}},
    {"list box without options draws no rows",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /I [0] /Opt 5 >>", {}},
    {"a negative index is row 0",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /Opt [(a)] /I [-3] >>",
     {"M0,50 L100,50 L100,35 L0,35 Z | stroke - | fill gray 191 a1"}},
    {"combo box without value: nothing, even with /I",
     "<< /Subtype /Widget /Rect [0 0 100 50] /FT /Ch /Ff 131072 /Opt [(a)] /I [0] >>", {}},
};

// Runs each row on its own page and compares the whole list of object lines, so an extra object, a
// missing one or a changed order fails as well. Coordinates stay in PDF units under the identity
// matrix while widths are in millimetres, hence a square with a 2 pt border is inset by 1 but
// stroked at 0.7056.
TEST(AnnotationRecords, SubstituteAppearanceOfEverySubtype) {
  for (const SubstituteCase& c : kSubstituteCases) {
    SCOPED_TRACE(c.what);
    // The page must be new for each row: ids count up in its registry, and the checks below expect
    // the first object to be 1001.
    Page page;
    const pdf::Annot annot = page.annot(c.annot);
    // The subtype is passed separately from the annotation; here it is the one the dictionary was
    // read with, which is how the lower-case "square" row shows that the match is case-sensitive.
    const std::vector<PageObjectGroup> groups =
        convert_annotation(page.ctx, annot, annot.subtype.text(), rect_of(annot));
    // Nothing may be drawn, so there is no object to examine and the row ends here.
    if (c.objects.empty()) {
      EXPECT_TRUE(groups.empty());
      continue;
    }
    // Must hold before groups[0] is read. It asks for exactly one group: these rows are about
    // geometry, while field text arrives in a second group. A failure here ends the whole test, so
    // later rows are not run.
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> got;
    // Order matters because later objects paint over earlier ones: a check box gives its frame
    // first and the check mark second, a radio button its circle and then the dot.
    for (const PageObject& o : groups[0]) got.push_back(object_text(o));
    EXPECT_EQ(got, c.objects);
    // Each object has a new id, in order, and only the properties named.
    std::uint64_t id = 1000;
    // The second pass checks what object_text leaves out or prints with a default, such as ids,
    // flags that are absent rather than false, and clips.
    for (const PageObject& o : groups[0]) {
      const auto* p = std::get_if<PathObject>(&o.variant());
      ASSERT_NE(p, nullptr);
      // Ids must run without a gap: a check box that is on gives 1001 for the frame and 1002 for
      // the mark. An object without an id also fails, since an empty optional equals no number.
      EXPECT_EQ(p->props.id, ++id);
      // Both flags have to be written even when false. An OFD path is stroked by default, so
      // leaving the stroke flag out would outline a shape that should only be filled.
      EXPECT_TRUE(p->fill.has_value());
      EXPECT_TRUE(p->stroke.has_value());
      // No fill rule, cap, join, mitre limit or matrix is set. The points already include the base
      // matrix, so a further matrix on the object would transform them twice.
      EXPECT_FALSE(p->rule.has_value());
      EXPECT_FALSE(p->props.cap || p->props.join || p->props.miter_limit || p->props.ctm);
      // An unfilled path carries no alpha in these rows because none of them gives the annotation
      // an opacity; a /CA below 1 does put an alpha on a path that is only stroked.
      if (!*p->fill) {
        EXPECT_FALSE(p->props.alpha.has_value());
      }
      // The width goes with the stroke: a path that is not stroked must not keep one.
      if (!*p->stroke) {
        EXPECT_FALSE(p->props.line_width.has_value());
      }
      EXPECT_TRUE(p->props.clips.empty());
    }
    // The registry stops at the last id handed out, so the conversion spent no id on an object it
    // then left out.
    EXPECT_EQ(page.registry.max_unit_id, id);
    EXPECT_TRUE(page.report.warnings.empty());
  }
}

// Checks the mapping with numbers: the bottom edge of the rectangle, y = 20, is the line drawn,
// and it lands 80 pt from the top of the page, at 28.22 mm.
TEST(AnnotationRecords, PointsAreMappedToPageMillimetres) {
  // On a 200 x 100 point page the base matrix flips y: (x, y) goes to
  // (x, 100 - y) points, in millimetres.
  Page page;
  // Replaces the identity matrix set by the constructor, so it has to come before the conversion,
  // which maps the points.
  page.real_frame();
  const pdf::Annot annot = page.annot("<< /Subtype /Underline /Rect [10 20 110 70] >>");
  const auto groups = convert_annotation(page.ctx, annot, "Underline", rect_of(annot));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 1u);
  const auto& p = std::get<PathObject>(groups[0][0].variant());
  ASSERT_TRUE(p.props.boundary);
  // The stroked line's flat box grows by half its width (0.5 mm) each way.
  ASSERT_EQ(p.props.line_width, 0.5);
  // The left edge is 10 pt, or 3.528 mm, less the margin: 3.278.
  EXPECT_NEAR(p.props.boundary->x, 10 * kMm - 0.25, 1e-9);
  EXPECT_NEAR(p.props.boundary->y, 80 * kMm - 0.25, 1e-9);
  EXPECT_NEAR(p.props.boundary->w, 100 * kMm + 0.5, 1e-9);
  // A horizontal line has no height of its own, so the whole height of the box is the stroke
  // width.
  EXPECT_NEAR(p.props.boundary->h, 0.5, 1e-9);
  // Adding the Boundary origin cancels the margin, so the points come back as the bare line:
  // M3.528,28.22 L38.81,28.22.
  EXPECT_EQ(shape_text(p), fmt::format("M{},{} L{},{}", number_text(10 * kMm), number_text(80 * kMm),
                                       number_text(110 * kMm), number_text(80 * kMm)));
}

// The rectangle is passed in directly, which lets values reach the conversion that the dictionary,
// having no /Rect, does not supply. A rectangle outline is tried with NaN and a single line with
// infinity; in both cases the result is an empty list, not a group with nothing in it.
TEST(AnnotationRecords, PathsWithoutAFinitePointGiveNoObject) {
  Page page;
  const pdf::Annot annot = page.annot("<< /Subtype /Text >>");
  const float nan = std::nanf("");
  EXPECT_TRUE(convert_annotation(page.ctx, annot, "Text", AnnotRect{nan, nan, nan, nan}).empty());
  const float inf = INFINITY;
  EXPECT_TRUE(convert_annotation(page.ctx, annot, "Underline", AnnotRect{inf, inf, inf, inf}).empty());
  // The count is still at its starting value, so an object is given its id only once it is known
  // to have finite points.
  EXPECT_EQ(page.registry.max_unit_id, 1000u);
}

// Both annotations are converted on one page, which is fine here because only their text is
// compared and not their ids.
TEST(AnnotationRecords, ReferencedEntriesAreFollowedOnce) {
  // /BS, /IC and /Vertices given by reference read as given in place.
  Page page("1 0 obj << /W 2 >> endobj 2 0 obj [0.5] endobj 3 0 obj [0 0 10 0] endobj");
  const pdf::Annot square = page.annot("<< /Subtype /Square /Rect [0 0 100 50] /BS 1 0 R /IC 2 0 R >>");
  auto groups = convert_annotation(page.ctx, square, "Square", rect_of(square));
  ASSERT_EQ(groups.size(), 1u);
  // Both references show in the result. The width of 2 from object 1 gives the inset of 1 and the
  // 0.7056 mm stroke; without it the square would be inset by 0.5. The 0.5 from object 2 becomes
  // gray 127, since 127.5 is cut and not rounded.
  EXPECT_EQ(object_text(groups[0][0]), "M1,1 L99,1 L99,49 L1,49 Z | stroke gray 0 w0.7056 | fill gray 127 a1");
  const pdf::Annot line = page.annot("<< /Subtype /PolyLine /Rect [0 0 100 50] /Vertices 3 0 R >>");
  groups = convert_annotation(page.ctx, line, "PolyLine", rect_of(line));
  ASSERT_EQ(groups.size(), 1u);
  // Four numbers make two points, and a polyline is left open, so there is no Z.
  EXPECT_EQ(object_text(groups[0][0]), "M0,0 L10,0 | stroke rgb 220 40 40 w0.5 | fill -");
}

// Crosses 17 subtypes with 7 sets of entries. The test fixes no particular drawing, only
// conditions that must hold for whatever comes out, so a new subtype or a new kind of damage can
// be added to either list without working out expected shapes.
TEST(AnnotationRecords, EntriesOfTheWrongKindNeverBreakADrawing) {
  // Every subtype with rules, each with entries of the wrong kind, empty or
  // odd-length arrays and a junk DA: whatever is drawn, every object has a
  // finite Boundary and its own id, and the list-box highlight copes too.
  const char* subtypes[] = {"Ink", "Line", "Text", "Stamp", "Watermark", "Caret", "FileAttachment",
                            "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
                            "Squiggly", "StrikeOut", "FreeText", "Widget"};
  // Each set mixes several faults: too few or too many numbers, entries of another type, indexes
  // outside the 32-bit range, a font size near the largest double, negative widths and dashes, and
  // quads whose coordinates are close to the largest float.
  const char* junk[] = {
      "/QuadPoints [] /Vertices (x) /InkList [[] [1] (x)] /L [] /C [] /IC [1 2] /BS 5 /Border [0]",
      "/QuadPoints [1 2 3 4 5 6 7 8 9] /Vertices [1] /InkList 3 /C [1 2] /IC [/a /b /c] /BS << /W /x /D 4 >>",
      "/DA (1 2 3 Tf rg k g / Tf) /Q (x) /Contents (t) /Opt [1 [2]] /I [(x)] /V [1 2] /Ff /x /FT 3 /MK << >>",
      "/FT /Ch /Opt [] /I [-1 99999999999.5] /DA 7 /Q -99999999999.5 /AS /On /MK << /BC [] /BG [1 2 3 4 5] /CA (x) >>",
      "/FT /Ch /Opt [(a) [(b)] [1 (c)]] /V (c) /DA (/F 1e308 Tf) /Border [0 0 -3] /BS << /D [-1 0] >>",
      "/FT /Btn /AS /Off /Parent 1 0 R /C [0.5 0.5 0.5] /IC [0.1]",
      "/QuadPoints [0 1 3e38 1 0 0 3e38 0 -3e38 3e38 3e38 -3e38 0 0 0 0]",  // lines far too long to zigzag
  };
  for (const char* subtype : subtypes) {
    for (const char* entries : junk) {
      SCOPED_TRACE(fmt::format("{} {}", subtype, entries));
      // Object 1 names itself as its parent. A widget that refers to it makes the search for
      // inherited entries go round in a ring, and the test finishes only if that search ends by
      // itself.
      Page page("1 0 obj << /Parent 1 0 R >> endobj");
      const pdf::Annot annot =
          page.annot(fmt::format("<< /Subtype /{} /Rect [0 0 40 20] {} >>", subtype, entries));
      std::uint64_t id = 1000;
      // The range expression returns its list by value, and the loop keeps that list alive until
      // the last group has been visited.
      for (const PageObjectGroup& group : convert_annotation(page.ctx, annot, subtype, rect_of(annot))) {
        for (const PageObject& o : group) {
          const auto* p = std::get_if<PathObject>(&o.variant());
          // No fallback face is set on this page and paths are all that is expected, even for
          // subtypes that can carry text. With a usable font, a free text gives a TextObject as
          // well, and this line would then have to allow it.
          ASSERT_NE(p, nullptr);
          ASSERT_TRUE(p->props.boundary);
          EXPECT_TRUE(std::isfinite(p->props.boundary->x) && std::isfinite(p->props.boundary->w));
          // Ids must rise across groups but may skip, which is looser than the table test; what
          // matters here is that no two objects share one.
          EXPECT_GT(*p->props.id, id);
          id = *p->props.id;
        }
      }
      // Called for all subtypes, not just widgets, and after the conversion, so it has to cope
      // with an annotation that is no list box. All selected rows go into a single path, so a
      // result holds exactly one object however many rows are selected.
      if (std::optional<PageObjectGroup> rows = highlight_list_selection(page.ctx, annot, rect_of(annot))) {
        EXPECT_EQ(rows->size(), 1u);
      }
    }
  }
}

// Expected values follow from one product: a highlight is painted at 0.4, and with /CA 0.5 it
// comes out at 0.2. A value above 1 counts as 1, and one at or below 0 gives no drawing.
TEST(AnnotationRecords, MarkupOpacityIsPaintedIntoTheSubstitute) {
  // /CA of a markup annotation multiplies the opacity of every object its
  // substitute draws; widgets and watermarks are painted opaque whatever
  // they say; a clear annotation draws nothing and spends no id.
  struct Case {
    const char* what;
    const char* annot;
    // An empty optional means that the object has no alpha at all, which is how an opaque stroked
    // path is written. An opaque filled path carries an explicit 1, as the widget row shows, so
    // the two cannot be swapped.
    std::vector<std::optional<double>> alphas;  // per object of the first group; empty: no groups
  } const cases[] = {
      {"polygon filled with its interior colour",
       "<< /Subtype /Polygon /Rect [0 0 100 50] /CA 0.5 /IC [0 1 0] /Vertices [0 0 100 0 50 50] >>",
       {0.5}},
      {"a stroked square", "<< /Subtype /Square /Rect [0 0 100 50] /CA 0.5 >>", {0.5}},
      {"a highlight's own translucency times /CA",
       "<< /Subtype /Highlight /Rect [0 0 100 50] /CA 0.5 >>",
       {0.2}},
      {"given by reference",
       "<< /Subtype /Ink /Rect [0 0 100 50] /CA 1 0 R /InkList [[0 0 10 10]] >>",
       {0.25}},
      {"above 1 is opaque", "<< /Subtype /Square /Rect [0 0 100 50] /CA 1.5 >>", {std::nullopt}},
      {"not a number is opaque",
       "<< /Subtype /Square /Rect [0 0 100 50] /CA (x) >>",
       {std::nullopt}},
      {"a widget is opaque",
       "<< /Subtype /Widget /Rect [0 0 100 50] /CA 0.5 /MK << /BG [1] >> >>",
       {1.0}},
      {"a watermark is opaque",
       "<< /Subtype /Watermark /Rect [0 0 100 50] /CA 0.5 >>",
       {std::nullopt}},
      {"clear", "<< /Subtype /Square /Rect [0 0 100 50] /CA 0 /IC [1 0 0] >>", {}},
      {"below 0 is clear", "<< /Subtype /Circle /Rect [0 0 100 50] /CA -1 >>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Object 1 is the opacity that the ink row refers to; the other rows do not use it.
    Page page("1 0 obj 0.25 endobj");
    const pdf::Annot annot = page.annot(c.annot);
    const std::vector<PageObjectGroup> groups =
        convert_annotation(page.ctx, annot, annot.subtype.text(), rect_of(annot));
    // Here the id count is checked too: a square with /CA 0 must be dropped before an id is taken,
    // although its interior colour would otherwise give it something to paint.
    if (c.alphas.empty()) {
      EXPECT_TRUE(groups.empty());
      EXPECT_EQ(page.registry.max_unit_id, 1000u);
      continue;
    }
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), c.alphas.size());
    for (std::size_t i = 0; i < c.alphas.size(); ++i) {
      const std::optional<double>& alpha = std::get<PathObject>(groups[0][i].variant()).props.alpha;
      // Presence is compared first. Once the two agree, a missing alpha needs no further check,
      // and a present one can be read on both sides.
      ASSERT_EQ(alpha.has_value(), c.alphas[i].has_value()) << i;
      if (alpha) {
        // The tolerance allows for the rounding of a product such as 0.4 times 0.5.
        EXPECT_NEAR(*alpha, *c.alphas[i], 1e-9) << i;
      }
    }
  }
}

// The opacity has to be applied to the text separately from the frame, because the two are
// different objects in different groups.
TEST(AnnotationRecords, MarkupOpacityReachesTheTextOfAFreeText) {
  Page page;
  const auto bytes = base::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // Text can only be drawn with a real font, so without this one the test is skipped and not
  // failed.
  if (!bytes) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::vector<std::uint8_t> font(bytes->begin(), bytes->end());
  // The registry gets both the opened face and the bytes it was made from, and both have to come
  // from the same font file. This must be done before the conversion, which looks for a font while
  // it lays out the contents.
  page.registry.fallback_face = owned_face_from_bytes(font);
  page.registry.fallback_font_bytes = base::share_bytes(font);
  const pdf::Annot annot = page.annot(
      "<< /Subtype /FreeText /Rect [0 0 100 50] /CA 0.5 /Contents (note) /DA (/Helv 10 Tf 0 g) >>");
  const std::vector<PageObjectGroup> groups =
      convert_annotation(page.ctx, annot, "FreeText", rect_of(annot));
  // The first group is the frame and the second the text. A single group would mean that the
  // contents were not drawn, and then there would be no text opacity to examine.
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[1].size(), 1u);
  const auto* text = std::get_if<TextObject>(&groups[1][0].variant());
  ASSERT_NE(text, nullptr);
  const std::optional<double> alpha = text->props.alpha;
  ASSERT_TRUE(alpha.has_value());
  EXPECT_NEAR(*alpha, 0.5, 1e-9);
}

// What is expected from one DA string. No font name and an empty one are different results: "5.
// Tf" has no name, while "/ 5 Tf" has a name of no characters. A size of 0 covers both a size that
// was never given and one that could not be read.
struct DaCase {
  const char* da;
  std::optional<std::string> font;
  double size;
  std::string color;  // "none", "gray N", "rgb R G B"
};

// The rows fix how much disorder is tolerated. A later Tf without a usable size keeps the earlier
// one, so "5 Tf -1 -2 Tf" stays at 5. The last complete colour operator wins, and one with too few
// operands, such as "1 2 rg", changes nothing. CMYK comes out as RGB: k = 0.5 alone gives 127 in
// each component. "inf", "nan" and "0x10" are not numbers, whereas 1e999 is one and ends up at the
// top of the range, 255.
const DaCase kDaCases[] = {
    {"/Helv 12 Tf 0 g", "Helv", 12, "gray 0"},
    {"0.2 0.4 0.6 rg /F1 9 Tf", "F1", 9, "rgb 51 102 153"},
    {"/F1 Tf", "F1", 0, "none"},
    {"1 0 0 0 k", std::nullopt, 0, "rgb 0 255 255"},
    {"0 0 0 0.5 k", std::nullopt, 0, "rgb 127 127 127"},
    {"", std::nullopt, 0, "none"},
    {"/ 5 Tf", "", 5, "none"},
    {"/A /B 3 Tf", "A", 3, "none"},
    {"3 -1 Tf", std::nullopt, 3, "none"},
    {"-1 4 Tf", std::nullopt, 4, "none"},
    {"5 Tf -1 -2 Tf", std::nullopt, 5, "none"},
    {"7 /F Tf", "F", 0, "none"},
    {"/F\t8\nTf\r\f2 g", "F", 8, "gray 255"},
    {"+.5 Tf", std::nullopt, 0.5, "none"},
    {"5. Tf", std::nullopt, 5, "none"},
    {"1e1 Tf", std::nullopt, 10, "none"},
    {"1.2.3 Tf - Tf e5 Tf 0x10 Tf", std::nullopt, 0, "none"},
    {"1 2 rg", std::nullopt, 0, "none"},
    {"1 0 0 rg 9 junk g", std::nullopt, 0, "gray 255"},
    {"/Helv 12 Tf 0 0 1 rg 0.5 g", "Helv", 12, "gray 127"},
    {"1 2 3 4 0 0 1 rg 0.5 0.5 0.5 -1 k", std::nullopt, 0, "rgb 127 127 127"},
    {"\x01\x02 12 Tf \x7f Tf", std::nullopt, 12, "none"},
    {"inf Tf nan Tf 2 g", std::nullopt, 0, "gray 255"},
    {"1e999 rg 1e999 1e-999 0.5 rg", std::nullopt, 0, "rgb 255 0 127"},
};

TEST(AnnotationRecords, DefaultAppearanceStrings) {
  for (const DaCase& c : kDaCases) {
    SCOPED_TRACE(c.da);
    const DefaultAppearance da = parse_default_appearance(c.da);
    EXPECT_EQ(da.font_name, c.font);
    // Compared exactly and not within a tolerance: the sizes in the table, 0.5 among them, can be
    // represented without error.
    EXPECT_EQ(da.font_size, c.size);
    std::optional<ColorFill> fill;
    // The parsed colour is wrapped because color_text takes an optional fill; a string without a
    // colour leaves the fill empty and reads "none".
    if (da.fill_color) fill = ColorFill(*da.fill_color);
    EXPECT_EQ(color_text(fill), c.color);
  }
  // This text is the same as the first row of the table, so that row also shows what the default
  // parses to: Helv, size 12, black.
  EXPECT_EQ(default_appearance(), "/Helv 12 Tf 0 g");
  // A NUL byte belongs to its token.
  const DefaultAppearance nul = parse_default_appearance(std::string_view("/F\0x 3 Tf", 9));
  EXPECT_EQ(nul.font_name, std::string("F\0x", 3));
  EXPECT_EQ(nul.font_size, 3);
}

// Components are limited to 0 to 1, multiplied by 255 and cut to a whole number.
TEST(AnnotationRecords, ColourArrays) {
  const auto text = [](pdf::Color c) {
    std::optional<ColorFill> fill;
    if (auto v = color_array_to_color_value(c)) fill = ColorFill(*v);
    return color_text(fill);
  };
  EXPECT_EQ(text(pdf::Color{pdf::Color::Gray{0.5f}}), "gray 127");
  // 1.5 is limited to 255 and -1 to 0; 0.999 gives 254.7, which is cut to 254.
  EXPECT_EQ(text(pdf::Color{pdf::Color::Rgb{1.5f, -1, 0.999f}}), "rgb 255 0 254");
  // CMYK stays CMYK here, unlike in a DA string, where it is turned into RGB.
  EXPECT_EQ(text(pdf::Color{pdf::Color::Cmyk{0, 0.25f, 0.5f, 1}}), "cmyk 0 63 127 255");
  EXPECT_EQ(text(pdf::Color{pdf::Color::Other{}}), "none");
  // Two components match no colour space, so the array gives no colour instead of a guess from the
  // first number.
  EXPECT_EQ(text(pdf::Color{pdf::Color::Other{{pdf::Primitive::integer(1), pdf::Primitive::integer(0)}}}), "none");
  // NaN has to be caught on purpose: converting it to an integer is undefined in C++. It counts as
  // 0.
  EXPECT_EQ(text(pdf::Color{pdf::Color::Gray{std::nanf("")}}), "gray 0");
}

// The nearest entry decides: the search starts at the widget and climbs through /Parent until the
// key is found.
TEST(AnnotationRecords, FieldValuesAndInheritedEntries) {
  // Field 10 is the widget's parent, 11 its grandparent; 20 and 21 point at
  // each other; 30 is no dictionary.
  Page page(
      "10 0 obj << /Parent 11 0 R /V [(a) /b 3 (c)] >> endobj "
      "11 0 obj << /DA (/Helv 20 Tf 0 g) /V (never) /Ff 12 0 R >> endobj "
      "12 0 obj 131072 endobj "
      "20 0 obj << /Parent 21 0 R >> endobj 21 0 obj << /Parent 20 0 R >> endobj "
      "30 0 obj 7 endobj");
  const pdf::Annot widget = page.annot("<< /Subtype /Widget /Rect [0 0 1 1] /Parent 10 0 R /T (w) >>");
  // The value comes from field 10 and hides the "never" of field 11. Strings and names in the
  // array are joined by a space and the number is passed over, so [(a) /b 3 (c)] reads "a b c".
  EXPECT_EQ(annotation_text_value(page.resolver, widget), "a b c");
  // Neither the widget nor its parent has a /DA, so this one is found two steps up.
  const auto da = inherited_field_entry(page.resolver, widget, "DA");
  ASSERT_TRUE(da && da->get_if<pdf::PdfString>());
  EXPECT_EQ(da->get_if<pdf::PdfString>()->as_chars(), "/Helv 20 Tf 0 g");
  // A referenced value is followed.
  const auto ff = inherited_field_entry(page.resolver, widget, "Ff");
  // Field 11 holds only a reference to object 12; what comes back is the number behind it, so a
  // caller can test for an integer straight away.
  ASSERT_TRUE(ff && ff->get_if<std::int32_t>());
  EXPECT_EQ(*ff->get_if<std::int32_t>(), 131072);
  // The field's own entry wins.
  const pdf::Annot own = page.annot("<< /Subtype /Widget /Rect [0 0 1 1] /Parent 10 0 R /V /Paris >>");
  EXPECT_EQ(annotation_text_value(page.resolver, own), "Paris");
  // A key that is found nowhere on the chain gives an empty result.
  EXPECT_FALSE(inherited_field_entry(page.resolver, widget, "Opt"));

  // A /Parent ring ends; a parent that is no dictionary or does not exist
  // gives none.
  for (const char* parent : {"20 0 R", "30 0 R", "99 0 R"}) {
    SCOPED_TRACE(parent);
    const pdf::Annot a = page.annot(fmt::format("<< /Subtype /Widget /Rect [0 0 1 1] /Parent {} >>", parent));
    // For these parents the search has to end with nothing found: 20 and 21 point at each other,
    // 30 is the number 7, and 99 is not defined.
    EXPECT_FALSE(inherited_field_entry(page.resolver, a, "V"));
    // Text lookup reports a missing value as an empty string, so a caller cannot tell it from a
    // value that is present but empty.
    EXPECT_EQ(annotation_text_value(page.resolver, a), "");
  }

  // Values of other kinds give the empty text.
  for (const char* v : {"3", "<< /V (x) >>", "[1 2]", "true"}) {
    SCOPED_TRACE(v);
    const pdf::Annot a = page.annot(fmt::format("<< /Subtype /Widget /Rect [0 0 1 1] /V {} >>", v));
    EXPECT_EQ(annotation_text_value(page.resolver, a), "");
  }
}

// Places the value once on the last ancestor that is searched and once on the next, which pins the
// limit from both sides.
TEST(AnnotationRecords, AncestorsAreSearchedUpToTheTenth) {
  // A chain of fields 1 -> 2 -> ... -> 12 where only field `holder` has /V.
  for (const int holder : {10, 11}) {
    SCOPED_TRACE(holder);
    std::string objects;
    // The chain is longer than both holders need, so with the value on field 11 it is the limit
    // that ends the search and not the end of the chain. Field 12 names a parent 13 that is not
    // defined.
    for (int i = 1; i <= 12; ++i) {
      objects += fmt::format("{} 0 obj << /Parent {} 0 R {} >> endobj ", i, i + 1,
                             i == holder ? "/V (found)" : "");
    }
    Page page(objects);
    const pdf::Annot widget = page.annot("<< /Subtype /Widget /Rect [0 0 1 1] /Parent 1 0 R >>");
    // Field 1 is the first ancestor, so field 10 is the tenth and is still read; the value on
    // field 11 is out of reach and gives the empty text.
    EXPECT_EQ(annotation_text_value(page.resolver, widget), holder <= 10 ? "found" : "");
  }
}

}  // namespace
}  // namespace annotation_records_test
}  // namespace ofd::pdf2ofd
