// Gradients as shading patterns (ISO 32000-1, 8.7.3 and 8.7.4.5).
//
// A linear gradient becomes an axial shading (type 2), a radial one a
// radial shading (type 3) from a point circle at the start to the full
// circle at the end; both extend past their ends. The colour is a function
// of t in [0 1] over DeviceRGB: one exponential function (type 2, N 1) per
// pair of adjacent stops, joined by a stitching function (type 3) when
// there are more than two stops. Stop alpha is not part of the shading:
// the drawing surface applies the mean stop alpha through a transparency
// state.
//
// The shading coordinates are page points (y up); no pattern matrix is
// written, since the pattern space of a page's content is its default user
// space.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "convert/ofd2pdf/writer/pdf_writer.h"
#include "render/records/render_records.h"

namespace ofd::ofd2pdf {

// A gradient registered by a page: its "P{}" name, the paint (page
// millimetres, y down) and the height H of the page it was drawn on.
struct GradientPatternEntry {
  std::string name;
  std::variant<render::paint::Linear, render::paint::Radial> paint;
  double page_height = 0;  // mm
};

// One stop as the colour function sees it: position and colour, alpha
// dropped.
struct ColorStop {
  float pos = 0;
  float r = 0, g = 0, b = 0;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// The stops ready for the functions: channels clamped to 0..1 (positions
// are kept as they are; a NaN position counts as 0); no stops give black at
// 0 and at 1; sorted by position, equal positions in their given order;
// the first colour repeated at 0 when the first position is above 0, the
// last repeated at 1 when the last position is below 1. Always at least two.
std::vector<ColorStop> function_stops(std::span<const render::GradientStop> stops);

// One type 2 function per adjacent pair of stops, each under the next
// number, in stop order; their numbers.
std::vector<std::int32_t> write_gradient_functions(std::span<const ColorStop> stops,
                                                   PdfWriter& writer, ObjectNumbers& numbers);

// Pattern (the next number), shading (the one after) and colour functions
// (the numbers after those; for more than two stops the stitching function
// last). Returns the pattern's number.
std::int32_t write_gradient_pattern(PdfWriter& writer, ObjectNumbers& numbers,
                                    const GradientPatternEntry& entry);

}  // namespace ofd::ofd2pdf
