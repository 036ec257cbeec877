// Shading painting: sh paints a named shading over the clip area, as an
// OFD gradient or, where OFD has no equivalent, as an image.
//
// In this build the operator is a frame: hidden content paints nothing,
// and visible content records the step's warning ("着色尚未转换，已跳过",
// once per page) instead of an object.
#pragma once

#include "convert/pdf2ofd/page/page_context.h"
#include "pdf/core/name.h"

namespace ofd::pdf2ofd {

void convert_shading(PageContext& ctx, const pdf::Name& name);

}  // namespace ofd::pdf2ofd
