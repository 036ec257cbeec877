#include "convert/pdf2ofd/page/blend_group.h"

namespace ofd::pdf2ofd {

void flatten_blend_group(PageContext& ctx) { ctx.group_start_state.reset(); }

}  // namespace ofd::pdf2ofd
