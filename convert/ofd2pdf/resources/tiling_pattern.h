// OFD pattern fills as coloured tiling patterns (ISO 32000-1, 8.7.3).
//
// The walk renders a pattern's cell into an image; the drawing surface
// registers that image and a TilingPatternEntry whose matrix maps the cell
// (w x h pattern units, y flipped) onto the page. The pattern's content
// draws the cell image over its whole cell, upside down because the
// matrix reverses the page's y axis.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "convert/ofd2pdf/writer/pdf_writer.h"

namespace ofd::ofd2pdf {

struct TilingPatternEntry {
  std::string name;        // "P{}"
  std::string image_name;  // the cell image's "Im{}"
  float width = 0;         // cell width w in pattern units
  float height = 0;        // cell height h
  std::array<float, 6> matrix{};  // pattern space to page space
};

// The one-line content "q w 0 0 -h 0 h cm /Image Do Q", w, -h and h with
// exactly four decimals.
std::string tiling_pattern_content(const TilingPatternEntry& entry);

// The pattern stream under the next number (returned): Type Pattern,
// PatternType 1, PaintType 1, TilingType 1, BBox [0 0 w h], XStep w,
// YStep h, Matrix, Resources << /XObject << /Image image >> >>; the
// content uncompressed.
std::int32_t write_tiling_pattern(PdfWriter& writer, ObjectNumbers& numbers,
                                  const TilingPatternEntry& entry, PdfRef image);

}  // namespace ofd::ofd2pdf
