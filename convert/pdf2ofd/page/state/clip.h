// Clipping: the clip list of the graphics state and how paths join it.
//
// W and W* only set `clip_pending`; the next n or painting operation takes
// the current path as a clip (take_pending_clip: a copy mapped by the ctm
// into PDF default space; an empty path gives none, and one of bare
// move-tos, which encloses nothing, a closed outline of no area at its last
// point, so that it clips everything away in any reader) and adds it with
// push_clip, after its own object, so an object is never clipped by its
// own path. Clips have no winding rule.
//
// push_clip, in this order:
//   1. a path equal to the last entry's (commands compared exactly, NaN
//      never equal) is dropped silently;
//   2. with 256 entries in force the clip is refused: "单页累积裁剪超过 256
//      条，更深的裁剪已忽略";
//   3. when the commands of all entries plus the new path's exceed 2048
//      (a path clip) or 65,536 (a glyph clip, text render modes 4 to 7) the
//      clip is refused: "单页裁剪路径命令数超过上限（路径 2048/字形
//      65536），更大的裁剪已忽略";
//   4. otherwise the path becomes a new shared entry, and the report's
//      peak_clip_commands is raised to the list's total.
// Both refusals are SkippedObject warnings with one flag between them
// (`clip_warned`): a page gets at most one. A clip path with a coordinate
// that is not finite (a ctm that overflowed) is dropped before all of this
// with "路径含非法坐标，已跳过", as a painted path would be: written out it
// would put NaN into every later object's clips.
//
// state_clip_list gives the OFD clips of an object: one Clip per entry, in
// order, its commands mapped by `base` (normally the page's base matrix)
// and made relative to the object's boundary origin (dx, dy); no matrix,
// no boundary, TransFlag true, the non-zero rule.
//
// clip_bounding_box is the area an sh operation paints: the box, in page
// millimetres, around every point of every entry (control points included;
// the union of the entries, not their intersection), or the whole page
// without clips.
#pragma once

#include <optional>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/clip.h"
#include "core/model/value_types.h"

namespace ofd::pdf2ofd {

// Clears `clip_pending` and gives the clip path it was waiting for.
std::optional<std::vector<PathCmd>> take_pending_clip(PageContext& ctx);

void push_clip(PageContext& ctx, std::vector<PathCmd> path, bool glyph);

std::vector<Clip> state_clip_list(const GraphicsState& gstate, const CtMatrix& base, double dx,
                                  double dy);

StBox clip_bounding_box(const PageContext& ctx);

}  // namespace ofd::pdf2ofd
