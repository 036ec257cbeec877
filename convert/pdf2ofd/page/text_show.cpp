/*
 * Records the chosen font in the text state before looking it up, and answers visible, non-empty
 * strings with a skip warning instead of page objects.
 */
#include "convert/pdf2ofd/page/text_show.h"

namespace ofd::pdf2ofd {

void select_font(PageContext& ctx, const pdf::Name& name, double size,
                 const pdf::Resources* resources) {
  ctx.gstate.text.font_name = name;
  ctx.gstate.text.font_size = size;
  (void)ctx.services.fonts->font_for_resource(ctx, name, resources);
}

void render_text_run(PageContext& ctx, std::span<const std::uint8_t> bytes,
                     const pdf::Resources* /*resources*/) {
  if (content_hidden(ctx) || bytes.empty()) return;
  warn_step_once(ctx, "文本");
}

}  // namespace ofd::pdf2ofd
