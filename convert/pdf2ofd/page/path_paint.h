// Path painting: S, s, f, F, f*, B, B*, b and b* turn the current path into
// a PathObject in page millimetres with the graphics state's colours, line
// style, alpha and clips.
//
// In this build painting is a frame: the operator takes its pending clip,
// leaves hidden and empty paths out as painting will, and for a visible
// path records the step's warning ("路径尚未转换，已跳过", once per page)
// instead of an object; the path is always consumed, and the pending clip
// is added after it, so the state that later content sees is the one
// painting leaves.
#pragma once

#include <cstddef>

#include "convert/pdf2ofd/page/page_context.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// S and s: (false, true, false); f, F, f*: (true, false, rule); B, B*, b,
// b*: (true, true, rule), rule true for the starred operators. s, b and b*
// arrive after their ClosePath.
void convert_path(PageContext& ctx, bool fill, bool stroke, bool even_odd,
                  const pdf::Resources* resources, std::size_t depth);

}  // namespace ofd::pdf2ofd
