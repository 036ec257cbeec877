/*
 * The hidden-content test comes first, so an invisible shading never uses up the page's one
 * warning; name, value and resolver go unread.
 */
#include "convert/pdf2ofd/page/shading_paint.h"

namespace ofd::pdf2ofd {

void convert_shading(PageContext& ctx, const pdf::Name& /*name*/) {
  if (content_hidden(ctx)) return;
  warn_step_once(ctx, "着色");
}

std::shared_ptr<const ParsedShading> parse_shading(const pdf::Primitive& /*value*/,
                                                   pdf::ObjectResolver& /*resolver*/) {
  return nullptr;
}

}  // namespace ofd::pdf2ofd
