/*
 * Consumes the current path for a painting operator and reports visible content through a warning.
 */
#include "convert/pdf2ofd/page/path_paint.h"

#include "convert/pdf2ofd/page/clip.h"
#include "convert/pdf2ofd/page/path_builder.h"

namespace ofd::pdf2ofd {

void convert_path(PageContext& ctx, bool /*fill*/, bool /*stroke*/, bool /*even_odd*/,
                  const pdf::Resources* /*resources*/, std::size_t /*depth*/) {
  std::optional<std::vector<PathCmd>> clip = take_pending_clip(ctx);
  if (!content_hidden(ctx) && !ctx.path.empty()) warn_step_once(ctx, "路径");
  path_clear(ctx);
  // An engaged clip is pushed even when it holds no commands.
  if (clip) push_clip(ctx, std::move(*clip), false);
}

}  // namespace ofd::pdf2ofd
