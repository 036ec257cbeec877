// Shading painting: sh paints a named shading over the clip area, as an
// OFD gradient or, where OFD has no equivalent, as an image.
//
// In this build the operator is a frame: hidden content paints nothing,
// and visible content records the step's warning ("着色尚未转换，已跳过",
// once per page) instead of an object. parse_shading, which fills the
// named shadings of a page or form, is a frame too: it parses nothing, so
// the maps stay empty.
#pragma once

#include "convert/pdf2ofd/page/page_context.h"
#include <memory>

#include "pdf/core/name.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

void convert_shading(PageContext& ctx, const pdf::Name& name);

// A shading object (already resolved: a stream or a dictionary) parsed for
// painting, none when it cannot be.
std::shared_ptr<const ParsedShading> parse_shading(const pdf::Primitive& value,
                                                   pdf::ObjectResolver& resolver);

}  // namespace ofd::pdf2ofd
