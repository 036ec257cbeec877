// The colour operators: g, rg, k, sc, scn and their stroking forms G, RG,
// K, SC, SCN on one paint side.
//
// run_color_operator, in this order:
//   1. the side's DeviceColor from the operands (parse_color_operands);
//   2. with CIE parameters on the side (a CalRGB or CalGray space), Gray
//      and Rgb colours go through cie_to_rgb; this runs for g and rg too,
//      which do not reset the space;
//   3. the graphics state's transfer functions on the DeviceColor;
//   4. set_color: the side's converted colour and pattern from the
//      operands as its space reads them.
// set_color:
//   - a refused side (a malformed tint Domain, color_space.h) paints sc and
//     scn black;
//   - with an Indexed copy, sc/scn whose operands are all numbers (at least
//     one) look up the first: Rgb of its entry; a failed lookup falls
//     through, leaving the index read as a gray level;
//   - device forms, or no special space: the DeviceColor counts;
//   - a pattern space: a first name operand chooses the pattern, with the
//     remaining numbers as its colour; numbers alone replace the colour of
//     the pattern already chosen; anything else clears it;
//   - a tint space: the operands, all numbers, through the tint transform;
//     when that fails, no converted colour (the DeviceColor counts).
// Indexed indices, pattern components and tints are read from the operands
// themselves: CIE conversion and transfer functions never touch them.
#pragma once

#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/state/paint_side.h"
#include "pdf/object/content_op.h"

namespace ofd::pdf2ofd {

void run_color_operator(PageContext& ctx, const pdf::ContentColor& color, PaintSide side);

// Gray, Rgb and Cmyk operands as they are (widened); sc/scn operands by
// count when all are numbers: 1 Gray, 3 Rgb, 4 Cmyk, any other count or a
// non-number None (painted black).
DeviceColor parse_color_operands(const pdf::ContentColor& color);

// The graphics state's transfer functions on the side's DeviceColor (not
// on None).
void apply_transfer_to_device_color(PageContext& ctx, PaintSide side);

void set_color(PageContext& ctx, const pdf::ContentColor& color, PaintSide side);

}  // namespace ofd::pdf2ofd
