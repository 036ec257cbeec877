#include "convert/pdf2ofd/page/interpret/page_box.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "pdf/object/page/page_tree.h"

namespace ofd::pdf2ofd {
namespace {

// US Letter, the size a page without any box is given.
constexpr pdf::Rectangle kDefaultBox{0, 0, 612, 792};

// Corners in order. A reversed box is what the file means by its four
// numbers (ISO 32000-1 7.9.5 takes any two opposite corners); keeping the
// order would give a negative page size. NaN corners compare false and
// stay where they are.
pdf::Rectangle ordered(pdf::Rectangle r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.top < r.bottom) std::swap(r.bottom, r.top);
  return r;
}

// A box that encloses some area: finite corners, width and height above 0
// once ordered.
bool has_area(const pdf::Rectangle& r) {
  return std::isfinite(r.left) && std::isfinite(r.right) && std::isfinite(r.bottom) &&
         std::isfinite(r.top) && r.right > r.left && r.top > r.bottom;
}

}  // namespace

pdf::Rectangle effective_page_box(const pdf::Page& page) {
  // An empty or degenerate media box ([0 0 0 0] is written by producers)
  // is no page size: US Letter, as poppler and MuPDF take it.
  pdf::Rectangle media = kDefaultBox;
  if (auto found = pdf::inherited_media_box(page); found && has_area(ordered(*found)))
    media = ordered(*found);
  // The crop box is what is shown of the media box (ISO 32000-1 14.11.2):
  // the part of it that lies outside the media box shows nothing. A crop
  // box that misses the media box altogether is no box.
  if (auto crop = pdf::inherited_crop_box(page); crop && *crop) {
    const pdf::Rectangle c = ordered(**crop);
    const pdf::Rectangle cut{std::max(c.left, media.left), std::max(c.bottom, media.bottom),
                             std::min(c.right, media.right), std::min(c.top, media.top)};
    if (has_area(cut)) return cut;
  }
  return media;
}

PageFrame page_frame(const pdf::Rectangle& box, std::int32_t rotate) {
  constexpr double k = 0.35277777777777775;  // 25.4 / 72
  const double x0 = box.left;
  const double y0 = box.bottom;
  // The sizes in single precision, as the corners are held, then widened.
  const double w = static_cast<double>(box.right - box.left) * k;
  const double h = static_cast<double>(box.top - box.bottom) * k;
  int r = static_cast<int>(((static_cast<std::int64_t>(rotate) % 360) + 360) % 360);
  if (r != 90 && r != 180 && r != 270) r = 0;
  PageFrame frame;
  frame.rotation = r;
  switch (r) {
    case 0:
      frame.base_ctm = CtMatrix{k, 0, 0, -k, -k * x0, h + k * y0};
      frame.width = w;
      frame.height = h;
      break;
    case 90:
      frame.base_ctm = CtMatrix{0, k, k, 0, -k * y0, -k * x0};
      frame.width = h;
      frame.height = w;
      break;
    case 180:
      frame.base_ctm = CtMatrix{-k, 0, 0, k, w + k * x0, -k * y0};
      frame.width = w;
      frame.height = h;
      break;
    default:  // 270
      frame.base_ctm = CtMatrix{0, -k, -k, 0, h + k * y0, w + k * x0};
      frame.width = h;
      frame.height = w;
      break;
  }
  return frame;
}

}  // namespace ofd::pdf2ofd
