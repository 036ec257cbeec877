/*
 * Builds the current path as a command list kept together with its current point and subpath
 * start. The path_ functions work on the page context and check the command limit before they
 * change anything, so a refused operator leaves list and points in step; curves and rectangles are
 * then appended by the cursor_ functions, which know no limit.
 */
#include "convert/pdf2ofd/page/paint/path_builder.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace ofd::pdf2ofd {
namespace {

// Room for `n` more commands; the first refusal of the page warns.
bool path_has_room(PageContext& ctx, std::size_t n) {
  // An operator is taken whole or not at all: with two places left a rectangle, which asks for 5,
  // is refused, while a line still fits.
  if (ctx.path.size() + n <= kMaxPathCommands) return true;
  if (!ctx.path_warned) {
    ctx.path_warned = true;
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                 fmt::format("路径命令超过 {} 条，其余路径构造已忽略", kMaxPathCommands));
  }
  return false;
}

bool same_point(const std::optional<StPos>& a, double x, double y) {
  return a && a->first == x && a->second == y;
}

}  // namespace

void path_move_to(PageContext& ctx, double x, double y) {
  if (!path_has_room(ctx, 1)) return;
  ctx.path.push_back(path_cmd::MoveTo{x, y});
  ctx.current_point = ctx.subpath_start = StPos{x, y};
}

void path_line_to(PageContext& ctx, double x, double y) {
  if (!ctx.current_point) return path_move_to(ctx, x, y);
  // Tested before the room, so a line that adds nothing cannot set off the limit's warning.
  if (same_point(ctx.current_point, x, y)) return;
  if (!path_has_room(ctx, 1)) return;
  ctx.path.push_back(path_cmd::LineTo{x, y});
  ctx.current_point = StPos{x, y};
}

void cursor_cubic_to(PathCursor at, double c1x, double c1y, double c2x, double c2y, double x,
                     double y) {
  if (!at.current_point) {
    at.path.push_back(path_cmd::MoveTo{c1x, c1y});
    at.subpath_start = StPos{c1x, c1y};
  }
  at.path.push_back(path_cmd::CubicTo{c1x, c1y, c2x, c2y, x, y});
  at.current_point = StPos{x, y};
}

void cursor_rect(PathCursor at, double x, double y, double width, double height) {
  // std::min and std::max keep their first argument when a comparison with
  // NaN fails, so a NaN corner falls back to x or y.
  const double x0 = std::min(x, x + width);
  // A negative height is turned round: y = 10 with height -4 gives y0 = 6 and y1 = 10.
  const double y0 = std::min(y, y + height);
  const double x1 = std::max(x, x + width);
  const double y1 = std::max(y, y + height);
  at.path.push_back(path_cmd::MoveTo{x0, y0});
  StPos corner_at{x0, y0};
  for (const StPos& corner : {StPos{x1, y0}, StPos{x1, y1}, StPos{x0, y1}}) {
    // Compared with the last point kept: a rectangle of width 0 becomes MoveTo, one LineTo and
    // Close.
    if (corner == corner_at) continue;
    at.path.push_back(path_cmd::LineTo{corner.first, corner.second});
    corner_at = corner;
  }
  at.path.push_back(path_cmd::Close{});
  at.current_point = at.subpath_start = StPos{x0, y0};
}

void path_cubic_to(PageContext& ctx, double c1x, double c1y, double c2x, double c2y, double x,
                   double y) {
  // Must match what cursor_cubic_to appends: the curve, plus a MoveTo when there is no current
  // point.
  if (!path_has_room(ctx, ctx.current_point ? 1 : 2)) return;
  cursor_cubic_to({ctx.path, ctx.current_point, ctx.subpath_start}, c1x, c1y, c2x, c2y, x, y);
}

void path_rect(PageContext& ctx, double x, double y, double width, double height) {
  // The full count, MoveTo, three LineTos and Close, is asked for even if equal corners are left
  // out later.
  if (!path_has_room(ctx, 5)) return;
  cursor_rect({ctx.path, ctx.current_point, ctx.subpath_start}, x, y, width, height);
}

void path_close(PageContext& ctx) {
  if (!ctx.current_point) return;
  if (!path_has_room(ctx, 1)) return;
  ctx.path.push_back(path_cmd::Close{});
  // The subpath start stays set, so a line after the close continues from there without a new
  // MoveTo.
  ctx.current_point = ctx.subpath_start;
}

// The points must go with the commands: path_line_to looks only at the current point, and a stale
// one would let the next path open with a LineTo. path_warned stays set.
void path_clear(PageContext& ctx) {
  ctx.path.clear();
  ctx.current_point.reset();
  ctx.subpath_start.reset();
}

}  // namespace ofd::pdf2ofd
