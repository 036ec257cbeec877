// The placement rule of draw_image, shared by every surface.
#include "render/records/render_target.h"

namespace ofd::render {

ImagePlacement image_placement(const std::optional<CtMatrix>& ctm, StBox* box) {
  if (!ctm || *ctm == CtMatrix{}) return ImagePlacement::Rect;
  const CtMatrix& m = *ctm;
  if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
    if (box) *box = StBox{m.e, m.f, m.a, m.d};
    return ImagePlacement::Box;
  }
  return ImagePlacement::General;
}

}  // namespace ofd::render
