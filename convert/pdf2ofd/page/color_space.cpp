/*
 * Handles a change of colour space by clearing the converted colour and pattern of the side
 * concerned, leaving the other side alone.
 */
#include "convert/pdf2ofd/page/color_space.h"

namespace ofd::pdf2ofd {

void set_color_space(PageContext& ctx, std::string_view /*name*/,
                     const pdf::Resources* /*resources*/, PaintSide side) {
  GraphicsState& g = ctx.gstate;
  if (side == PaintSide::Fill) {
    g.fill_value.reset();
    g.fill_pattern.reset();
  } else {
    g.stroke_value.reset();
    g.stroke_pattern.reset();
  }
}

}  // namespace ofd::pdf2ofd
