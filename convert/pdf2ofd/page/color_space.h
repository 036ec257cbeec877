// cs and CS: the colour space of one paint side, chosen by name among the
// device families and the current resources' ColorSpace entries.
//
// In this build the space itself is not read: a change of space only
// clears the side's converted colour and pattern, as every space change
// does; the side's colour components stay.
#pragma once

#include <string_view>

#include "convert/pdf2ofd/page/page_context.h"
#include "convert/pdf2ofd/page/paint_side.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// `name` is the operand without its "/".
void set_color_space(PageContext& ctx, std::string_view name, const pdf::Resources* resources,
                     PaintSide side);

}  // namespace ofd::pdf2ofd
