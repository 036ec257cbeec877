// The numbers of a converted page cut to the precision a page can show, so
// that its file does not spell out the binary noise of the unit conversion
// ("12.699999999999989" for a 36 pt margin).
//
// Lengths in page space go to a grid of 0.001 mm (a micrometre: a twentieth
// of a pixel at 1200 dpi); coordinates inside an object whose CTM enlarges
// get a grid finer by the enlargement, so the error on the page stays within
// half a micrometre. The linear part of a CTM keeps six decimals. Where
// rounding could cut a drawing, it widens instead: a Boundary is rounded
// outward. A text code's DeltaX steps are rounded one by one, so a glyph
// keeps one written advance wherever it recurs, but never let the running
// position drift more than five micrometres from the true one: the last
// glyph of a long line sits where it did, not off by the sum of every
// rounding. Integers and numbers already on the grid are unchanged, and so
// is the page's area: its size is the source page's, exactly.
#pragma once

#include "core/model/page.h"

namespace ofd::pdf2ofd {

void round_page_numbers(OfdPage& page);

}  // namespace ofd::pdf2ofd
