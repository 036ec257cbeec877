#include "convert/pdf2ofd/page/paint/image_mask_paint.h"

#include <iterator>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/page/paint/path_paint.h"

namespace ofd::pdf2ofd {

bool paint_image_mask_with_pattern(PageContext& ctx, const pdf::ImageXObject& image,
                                   const pdf::Resources* resources, std::size_t depth) {
  if (!image.info.image_mask || !ctx.gstate.fill_pattern) return false;
  // The pattern fills the image's unit square as an f would; the content's
  // own path stays where it was.
  std::vector<PathCmd> path = std::exchange(
      ctx.path, {path_cmd::MoveTo{0, 0}, path_cmd::LineTo{1, 0}, path_cmd::LineTo{1, 1},
                 path_cmd::LineTo{0, 1}, path_cmd::Close{}});
  const auto current_point = std::exchange(ctx.current_point, std::nullopt);
  const auto subpath_start = std::exchange(ctx.subpath_start, std::nullopt);
  const bool clip_pending = std::exchange(ctx.clip_pending, false);
  // What the fill emits goes to the object sink; copies of a tiling cell go
  // to the page's objects directly, so both are watched.
  const std::size_t objects_before = ctx.objects.size();
  const std::size_t captured_before = ctx.smask_capture ? ctx.smask_capture->captured.size() : 0;
  convert_path(ctx, true, false, false, resources, depth);
  std::vector<PageObject> paint;
  const auto take_from = [&paint](std::vector<PageObject>& list, std::size_t before) {
    if (list.size() <= before) return;
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(before);
    paint.insert(paint.end(), std::make_move_iterator(first), std::make_move_iterator(list.end()));
    list.erase(first, list.end());
  };
  take_from(ctx.objects, objects_before);
  if (ctx.smask_capture) take_from(ctx.smask_capture->captured, captured_before);
  ctx.path = std::move(path);
  ctx.current_point = current_point;
  ctx.subpath_start = subpath_start;
  ctx.clip_pending = clip_pending;
  if (paint.empty()) return true;
  return ctx.services.images->place_image_mask_in_paint(ctx, image, paint);
}

}  // namespace ofd::pdf2ofd
