// Soft masks: the objects painted while an ExtGState soft mask is in force
// are captured and, when the mask ends, drawn offscreen with the mask group
// into one image with the mask in its alpha.
//
// In this build no capture is ever started (gs sets no soft mask); ending
// one puts whatever it captured back among the page's objects, at the
// place the capture began, unmasked.
#pragma once

#include "convert/pdf2ofd/page/page_context.h"

namespace ofd::pdf2ofd {

void apply_soft_mask(PageContext& ctx);

}  // namespace ofd::pdf2ofd
