// Placing a seal picture in one stamp annotation.
//
// A stamp's Boundary (x, y, w, h, page millimetres) is where the seal goes.
// In order of precedence:
//   - with a Clip (relative to the Boundary's origin) the picture is
//     stretched over the whole Boundary and only the Clip rectangle shows;
//   - with a KelvarinRot other than 0 (taken modulo 360) the picture is
//     turned: 90 puts its top edge down the Boundary's right side, 180 turns
//     it upside down, 270 puts its top edge up the left side; any other
//     value (360 included) stretches it unrotated over the Boundary;
//   - otherwise the picture keeps its aspect ratio, centred in the Boundary,
//     unless the two ratios differ by at most 2 % (then it fills the
//     Boundary).
// The placement is bracketed by save_state / restore_state, and the picture
// goes to the surface without its source bytes (a PDF surface embeds the
// decoded pixels; the seal's own file format is never passed through).
#pragma once

#include <optional>

#include "core/model/signature.h"
#include "core/model/value_types.h"
#include "render/image/image_data.h"
#include "render/records/render_target.h"

namespace ofd::render {

// Where the picture goes: a box to fill, or a matrix mapping the picture's
// unit square (u right, v down) onto the page.
struct StampPlacement {
  StBox box;                     // the Boundary, or the aspect-fitted box inside it
  std::optional<CtMatrix> ctm;   // set for a KelvarinRot other than 0
  std::optional<StBox> clip;     // the Clip moved to page coordinates
};

// The placement of a picture of iw x ih pixels in the stamp (whose Boundary
// must be present).
StampPlacement stamp_placement(const StampAnnot& stamp, std::uint32_t iw, std::uint32_t ih);

// Draws the picture in the stamp; a stamp without Boundary draws nothing.
void place_stamp(RenderTarget& target, const ImageData& picture, const StampAnnot& stamp);

}  // namespace ofd::render
