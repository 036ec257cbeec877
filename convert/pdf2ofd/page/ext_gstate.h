// The gs operator: a named ExtGState resource applied to the graphics
// state (line style, alphas, blend mode, soft mask, transfer functions).
//
// In this build gs changes nothing: no painting reads the state yet, and a
// blend mode or soft mask that is never set opens no group or capture.
#pragma once

#include "convert/pdf2ofd/page/page_context.h"
#include "pdf/core/name.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

void apply_ext_gstate(PageContext& ctx, const pdf::Name& name, const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
