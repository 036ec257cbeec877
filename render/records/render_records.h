// The drawing records: every value that crosses the drawing surface
// interface (records/render_target.h).
//
// Geometry is in page millimetres in page space: origin at the page's
// top-left corner, x to the right, y downwards, every object transform
// already applied. A surface maps this space to its own device space (the
// raster surface by its scale in pixels per millimetre, the PDF surface by
// 72/25.4 points per millimetre with y flipped).
//
// Each record has a fixed debug text (record_debug_text below). The PDF
// surface keys its gradient patterns on the text of a Paint, so equal texts
// must mean equal paints:
//   Solid(Rgba { r: 1.0, g: 0.0, b: 0.0, a: 1.0 })
//   Linear { start: (0.0, 0.0), end: (10.0, 0.0), stops: [GradientStop { pos: 0.0,
//     color: Rgba { .. } }, ..] }
// Records read "Name { field: value, .. }", one-value variants "Name(value)",
// pairs "(x, y)", lists "[a, b]"; floats are the shortest text that reads
// back at the field's own precision (32-bit for colours, positions and
// alpha, 64-bit for coordinates), with ".0" added to whole numbers, exponent
// form ("1e16", "1.5e-5") at magnitudes of 1e16 and more or non-zero below
// 1e-4, and "NaN", "inf", "-inf".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/color.h"
#include "core/model/page_object.h"  // completes PatternColor
#include "core/model/value_types.h"
#include "render/font/loaded_font.h"
#include "render/image/image_data.h"

namespace ofd::render {

// A colour with straight alpha; components nominally 0..1.
struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct GradientStop {
  float pos = 0;  // 0 at the gradient's start, 1 at its end; need not be sorted or in range
  Rgba color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

using Point = std::pair<double, double>;  // (x, y) in page millimetres

namespace paint {

// A plain colour; its alpha is the paint's opacity.
struct Solid {
  Rgba color;
};

// Axial gradient: pos 0 on the line through `start` perpendicular to the
// axis, pos 1 through `end`; the end colours continue beyond (pad).
struct Linear {
  Point start;
  Point end;
  std::vector<GradientStop> stops;
};

// Two-point gradient from the point `start` (pos 0, radius 0) to the circle
// of `radius` around `end` (pos 1); pad beyond the ends.
struct Radial {
  Point start;
  Point end;
  double radius = 0;
  std::vector<GradientStop> stops;
};

// An OFD pattern colour not yet turned into a tile.
struct PatternRef {
  std::shared_ptr<const PatternColor> pattern;
};

// An image tile repeated over the plane. The tile was rendered at t pixels
// per millimetre, so tile pixel (px, py) stands for cell point (px/t, py/t);
// `ctm` maps cell millimetres to page millimetres; `alpha` (0..1) is
// multiplied in. On a raster surface of scale t: device x = a*px + c*py + t*e,
// device y = b*px + d*py + t*f.
struct Pattern {
  SharedImage tile;
  CtMatrix ctm;
  float alpha = 1;
};

}  // namespace paint

// What an area or a stroke is painted with; tags 0..4 in this order.
using Paint = std::variant<paint::Solid, paint::Linear, paint::Radial, paint::PatternRef,
                           paint::Pattern>;

namespace seg {
struct MoveTo {
  double x = 0, y = 0;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
  double x = 0, y = 0;
  friend bool operator==(const LineTo&, const LineTo&) = default;
};
struct QuadTo {
  double x1 = 0, y1 = 0, x = 0, y = 0;  // control, end
  friend bool operator==(const QuadTo&, const QuadTo&) = default;
};
struct CubicTo {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;  // controls, end
  friend bool operator==(const CubicTo&, const CubicTo&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
}  // namespace seg

// One path segment; tags 0..4 in this order. Arcs never reach a surface:
// geometry/path_geometry.h turns them into cubics.
using PathSeg = std::variant<seg::MoveTo, seg::LineTo, seg::QuadTo, seg::CubicTo, seg::Close>;

struct PathGeometry {
  std::vector<PathSeg> segs;
  bool even_odd = false;  // fills and clips: false non-zero winding, true even-odd
  friend bool operator==(const PathGeometry&, const PathGeometry&) = default;
};

// Stroke parameters, defaults already filled in by the walk.
struct StrokeStyle {
  std::vector<double> dash;  // alternating dash and gap lengths in mm, from a dash; empty: solid
  double width = 0;          // mm
  double miter_limit = 0;    // miter length / width above which a miter becomes a bevel
  double dash_offset = 0;    // mm into the dash pattern where the path starts
  std::uint8_t cap = 0;      // 0 butt, 1 round, 2 square
  std::uint8_t join = 0;     // 0 miter, 1 round, 2 bevel
  // The stroke of a glyph's outline, which thickens the glyph (stroked or
  // synthetic bold text): a raster surface draws it as thin as it is,
  // where it would widen a line to one pixel.
  bool glyph_outline = false;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// One glyph of a text object, positioned.
struct PlacedGlyph {
  double x = 0, y = 0;              // glyph origin in page mm
  double scale_x = 1, scale_y = 1;  // extra factors for this glyph's outline
  SharedFont font;
  std::uint32_t glyph_id = 0;
  std::uint32_t ch = 0;  // the Unicode scalar value shown, for searchable text
  // The glyph is drawn with the text object's own resolved font, whose
  // resource names an embedded file, and that font is not one of the render
  // context's fallback or extra fonts.
  bool own_font = false;
};

// The glyphs of one text object. Glyph geometry: the outline in font units
// (y up), x times k*scale_x and y times -k*scale_y with k = font_size /
// units_per_em, mapped by ctm's linear part when present, plus (x, y).
struct GlyphRun {
  // The object's matrix with zero translation, after a synthetic slant
  // when one applies (render/walk/draw_text.h); none: the identity.
  std::optional<CtMatrix> ctm;
  std::vector<PlacedGlyph> glyphs;
  double font_size = 0;  // mm
  const Paint* fill = nullptr;  // none: not filled
  bool stroke = false;
};

std::string record_debug_text(const Rgba& value);
std::string record_debug_text(const GradientStop& value);
std::string record_debug_text(const Paint& value);
std::string record_debug_text(const PathSeg& value);
std::string record_debug_text(const PathGeometry& value);
std::string record_debug_text(const StrokeStyle& value);
std::string record_debug_text(const CtMatrix& value);

// Float forms used by every debug text above.
std::string debug_float(float value);
std::string debug_double(double value);

}  // namespace ofd::render
