// Blend groups: content painted under a blend mode other than Normal is
// flattened offscreen into an image when the group closes (a Q or a gs that
// changes the mode, the end of a form, the end of the page), within the
// page's flattening budgets.
//
// In this build no blend group is ever opened (gs sets no blend mode), so
// closing one only forgets a pending group: its objects stay as painted.
#pragma once

#include "convert/pdf2ofd/page/page_context.h"

namespace ofd::pdf2ofd {

void flatten_blend_group(PageContext& ctx);

}  // namespace ofd::pdf2ofd
