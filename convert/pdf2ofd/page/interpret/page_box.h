// The OFD page a PDF page becomes: its box, rotation, the base matrix from
// PDF default user space to page millimetres, and the page size.
//
// Box: the media box (own, else inherited); none, or one without area
// (zero or negative width or height once its corners are in order, or a
// corner not finite), gives US Letter, 612 x 792 points. The crop box (the
// page's own /CropBox, else the nearest ancestor's) cut to the media box
// is the page box when that leaves some area; else the media box. Corners
// written in reverse order (x1 < x0 or y1 < y0) are put in order first,
// so a page never gets a negative or zero size. Widths are taken in single precision, as the file holds
// the corners, and widened: w = (x1 - x0) · k, h = (y1 - y0) · k with
// k = 25.4 / 72 millimetres per point.
//
// Rotation: /Rotate mod 360 into 0..359 (-90 is 270, 450 is 90); 90, 180
// and 270 turn the page clockwise, every other value counts as 0. The base
// matrix maps (x, y) for
//   r = 0    to (k·(x - x0), h - k·(y - y0))       page size (w, h)
//   r = 90   to (k·(y - y0), k·(x - x0))           page size (h, w)
//   r = 180  to (w - k·(x - x0), k·(y - y0))       page size (w, h)
//   r = 270  to (h - k·(y - y0), w - k·(x - x0))   page size (h, w)
// so the page area is (0, 0, page width, page height) with y downwards.
#pragma once

#include <cstdint>

#include "core/model/value_types.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/page/page.h"

namespace ofd::pdf2ofd {

struct PageFrame {
  CtMatrix base_ctm;   // PDF default user space (points) -> page millimetres
  double width = 0;    // page width in millimetres
  double height = 0;   // page height in millimetres
  int rotation = 0;    // 0, 90, 180 or 270
};

// The box a page is converted with, corners in order (see above).
pdf::Rectangle effective_page_box(const pdf::Page& page);

// The frame of a box and a /Rotate value.
PageFrame page_frame(const pdf::Rectangle& box, std::int32_t rotate);

}  // namespace ofd::pdf2ofd
