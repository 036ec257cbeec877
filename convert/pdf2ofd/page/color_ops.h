// The colour operators: g, rg, k, sc, scn and their stroking forms set the
// colour of one paint side.
//
// In this build only the device forms are read: g/G, rg/RG and k/K give a
// Gray, Rgb or Cmyk DeviceColor with the operands widened (not clamped),
// sc/scn/SC/SCN with one, three or four numbers the same family by count,
// anything else None; converted colours and patterns of the side are
// cleared. Colour spaces, Indexed lookups, tints, CIE conversion, patterns
// and transfer functions are not applied yet.
#pragma once

#include "convert/pdf2ofd/page/page_context.h"
#include "convert/pdf2ofd/page/paint_side.h"
#include "pdf/object/content_op.h"

namespace ofd::pdf2ofd {

void set_color(PageContext& ctx, const pdf::ContentColor& color, PaintSide side);

}  // namespace ofd::pdf2ofd
