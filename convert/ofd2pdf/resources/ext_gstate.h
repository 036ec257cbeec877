// Transparency states: the graphics state parameter dictionaries behind
// the page operator "gs" (ISO 32000-1, 8.4.5), which carry nothing but the
// constant fill and stroke alpha.
#pragma once

#include <cstdint>

#include "convert/ofd2pdf/writer/pdf_writer.h"

namespace ofd::ofd2pdf {

// Fill alpha (ca) and stroke alpha (CA), 0..1. The drawing surface
// quantises alpha to q / 255, so both are normally that value.
struct AlphaState {
  float fill = 1;
  float stroke = 1;
  friend bool operator==(const AlphaState&, const AlphaState&) = default;
};

// << /Type /ExtGState /ca fill /CA stroke >> under the next number, which
// is returned.
std::int32_t write_ext_gstate(PdfWriter& writer, ObjectNumbers& numbers, const AlphaState& state);

}  // namespace ofd::ofd2pdf
