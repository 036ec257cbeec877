/*
 * Ending a capture splices its objects, in order, back into the page's list; without one nothing
 * changes.
 */
#include "convert/pdf2ofd/page/soft_mask.h"

#include <algorithm>
#include <iterator>

namespace ofd::pdf2ofd {

void apply_soft_mask(PageContext& ctx) {
  if (!ctx.smask_capture) return;
  SoftMaskCapture capture = std::move(*ctx.smask_capture);
  ctx.smask_capture.reset();
  // Clamped to the list's end: start 5 with 3 objects inserts at 3.
  const std::size_t at = std::min(capture.start_index, ctx.objects.size());
  ctx.objects.insert(ctx.objects.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(capture.captured.begin()),
                     std::make_move_iterator(capture.captured.end()));
}

}  // namespace ofd::pdf2ofd
