// Stamp placement: clip, rotation and aspect fit.
#include "render/stamp/stamp_place.h"

#include <cmath>

namespace ofd::render {

namespace {

// Aspect ratios this close (relative to the Boundary's) are stretched
// rather than letter-boxed: a seal drawn a hair off its own shape.
constexpr double kAspectTolerance = 0.02;

// A point (u, v) lands at (a u + c v + e, b u + d v + f). For a box at (10, 20) of 40 x 30 and 90
// degrees the matrix is {0, 30, -40, 0, 50, 20}: the picture's top left corner goes to (50, 20)
// and its top right corner to (50, 50).
CtMatrix rotation_matrix(std::uint32_t degrees, const StBox& b) {
  switch (degrees % 360) {
    case 90: return {0, b.h, -b.w, 0, b.x + b.w, b.y};
    case 180: return {-b.w, 0, 0, -b.h, b.x + b.w, b.y + b.h};
    case 270: return {0, -b.h, b.w, 0, b.x, b.y + b.h};
    default: return {b.w, 0, 0, b.h, b.x, b.y};
  }
}

StBox fitted_box(const StBox& b, std::uint32_t iw, std::uint32_t ih) {
  // The negated comparisons also catch NaN, and returning here keeps zero out of the divisions
  // below.
  if (iw == 0 || ih == 0 || !(b.w > 0) || !(b.h > 0)) return b;
  const double pa = double(iw) / double(ih);
  const double ba = b.w / b.h;
  if (std::abs(pa - ba) / ba <= kAspectTolerance) return b;
  // A picture wider than the box keeps the full width: 200 x 100 pixels in a 40 x 40 box give h =
  // 20, moved down by 10.
  if (pa > ba) {
    const double h = b.w / pa;
    return {b.x, b.y + (b.h - h) / 2, b.w, h};
  }
  const double w = pa * b.h;
  return {b.x + (b.w - w) / 2, b.y, w, b.h};
}

PathGeometry rectangle(const StBox& r) {
  PathGeometry path;
  path.segs = {seg::MoveTo{r.x, r.y}, seg::LineTo{r.x + r.w, r.y}, seg::LineTo{r.x + r.w, r.y + r.h},
               seg::LineTo{r.x, r.y + r.h}, seg::Close{}};
  return path;
}

}  // namespace

StampPlacement stamp_placement(const StampAnnot& stamp, std::uint32_t iw, std::uint32_t ih) {
  const StBox b = *stamp.boundary;
  // Tested first, so a stamp with a Clip ignores its rotation and is not aspect-fitted.
  if (stamp.clip) {
    const StBox& c = *stamp.clip;
    return {b, std::nullopt, StBox{b.x + c.x, b.y + c.y, c.w, c.h}};
  }
  if (stamp.kelvarin_rot.value_or(0) != 0) return {b, rotation_matrix(*stamp.kelvarin_rot, b), std::nullopt};
  return {fitted_box(b, iw, ih), std::nullopt, std::nullopt};
}

void place_stamp(RenderTarget& target, const ImageData& picture, const StampAnnot& stamp) {
  if (!stamp.boundary) return;
  const StampPlacement where = stamp_placement(stamp, picture.width, picture.height);
  // Bracketing the draw keeps this stamp's clip from cutting whatever is drawn next.
  target.save_state();
  if (where.clip) target.clip_path(rectangle(*where.clip));
  target.draw_image(picture, where.box, std::nullopt, where.ctm);
  target.restore_state();
}

}  // namespace ofd::render
