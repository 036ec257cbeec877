// Path construction: the current path of the page context, in user space,
// with its current point and subpath start.
//
//   m     MoveTo(p); current point and subpath start p. Consecutive MoveTos
//         are all kept.
//   l     without a current point as m; to exactly the current point
//         (NaN is never equal) nothing; else LineTo(p), current point p.
//   c v y path_cubic_to: without a current point a MoveTo(c1) first; then
//         CubicTo(c1, c2, p3); current point p3.
//   h     with a current point Close, current point the subpath start;
//         without one nothing.
//   re    path_rect: from the minimum corner (x0, y0), LineTo (x1, y0),
//         (x1, y1), (x0, y1), each left out when it equals the point before,
//         then Close; current point and subpath start (x0, y0). A NaN corner
//         falls back to x or y.
// The path holds at most kMaxPathCommands commands: later construction
// operators are dropped until the path is painted or ended, with one
// warning for the page.
#pragma once

#include "convert/pdf2ofd/page/state/page_context.h"

namespace ofd::pdf2ofd {

// The same construction on any command list with its current point and
// subpath start, without the page's limit: the Type 3 glyph procedures
// build their outlines with it.
struct PathCursor {
  std::vector<PathCmd>& path;
  std::optional<StPos>& current_point;
  std::optional<StPos>& subpath_start;
};
void cursor_cubic_to(PathCursor at, double c1x, double c1y, double c2x, double c2y, double x,
                     double y);
void cursor_rect(PathCursor at, double x, double y, double width, double height);

void path_move_to(PageContext& ctx, double x, double y);
void path_line_to(PageContext& ctx, double x, double y);
void path_cubic_to(PageContext& ctx, double c1x, double c1y, double c2x, double c2y, double x,
                   double y);
void path_rect(PageContext& ctx, double x, double y, double width, double height);
void path_close(PageContext& ctx);
// Empties the path and clears both points.
void path_clear(PageContext& ctx);

}  // namespace ofd::pdf2ofd
