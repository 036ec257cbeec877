/*
 * Clip paths are stored in PDF default space and mapped to the page only when read, so one shared
 * entry serves objects with different boundaries. A path is first taken from the pending state,
 * then pushed onto the graphics state's list, from which the object clips and the bounding box are
 * computed. Entries are const once pushed, so readers transform copies or single points.
 */
#include "convert/pdf2ofd/page/state/clip.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/overloaded.h"

#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {

// The flag is cleared before the path is looked at, so an empty path uses up the request too. The
// current path itself stays untouched, since only a copy is mapped.
std::optional<std::vector<PathCmd>> take_pending_clip(PageContext& ctx) {
  if (!ctx.clip_pending) return std::nullopt;
  ctx.clip_pending = false;
  if (ctx.path.empty()) return std::nullopt;
  std::vector<PathCmd> clip = ctx.path;
  transform_path(clip, ctx.gstate.ctm);
  // A path of bare move-tos encloses nothing, so it clips everything away.
  // Written as it is, the clip would have no outline at all, which a reader
  // may take for no clip; a closed outline of no area at its last point
  // says the same unmistakably.
  const bool encloses_nothing = std::ranges::all_of(clip, [](const PathCmd& cmd) {
    return std::holds_alternative<path_cmd::MoveTo>(cmd) || std::holds_alternative<path_cmd::Close>(cmd);
  });
  if (encloses_nothing) {
    const path_cmd::MoveTo* last = nullptr;
    for (const PathCmd& cmd : clip)
      if (const auto* m = std::get_if<path_cmd::MoveTo>(&cmd)) last = m;
    if (last == nullptr) return std::nullopt;
    const path_cmd::MoveTo at = *last;
    // Moves to (1, 2) and then (5, 6) become a move to (5, 6), a line to (5, 6) and a close.
    clip = {at, path_cmd::LineTo{at.x, at.y}, path_cmd::Close{}};
  }
  return clip;
}

void push_clip(PageContext& ctx, std::vector<PathCmd> path, bool glyph) {
  // This refusal leaves clip_warned alone, so a later limit refusal can still be reported.
  if (path_has_non_finite(path)) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, "路径含非法坐标，已跳过");
    return;
  }
  auto& clips = ctx.gstate.clips;
  // PathCmd compares its numbers with ==, so a NaN never equals.
  if (!clips.empty() && clips.back()->cmds == path) return;
  // Repeating the last clip at the limit has already returned above, without a warning.
  if (clips.size() >= kMaxClipEntries) {
    if (!ctx.clip_warned) {
      ctx.clip_warned = true;
      push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                   fmt::format("单页累积裁剪超过 {} 条，更深的裁剪已忽略", kMaxClipEntries));
    }
    return;
  }
  std::size_t total = path.size();
  for (const auto& entry : clips) total += entry->cmds.size();
  // With 2000 commands in force, a path of 48 still fits a path clip and one of 49 does not,
  // though as a glyph clip it would.
  if (total > (glyph ? kMaxGlyphClipCommands : kMaxPathClipCommands)) {
    if (!ctx.clip_warned) {
      ctx.clip_warned = true;
      push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                   fmt::format("单页裁剪路径命令数超过上限（路径 {}/字形 {}），更大的裁剪已忽略",
                               kMaxPathClipCommands, kMaxGlyphClipCommands));
    }
    return;
  }
  clips.push_back(std::make_shared<const ClipEntry>(ClipEntry{std::move(path)}));
  if (total > ctx.report.peak_clip_commands) ctx.report.peak_clip_commands = total;
}

std::vector<Clip> state_clip_list(const GraphicsState& gstate, const CtMatrix& base, double dx,
                                  double dy) {
  std::vector<Clip> out;
  out.reserve(gstate.clips.size());
  for (const auto& entry : gstate.clips) {
    Clip clip;
    clip.cmds = entry->cmds;
    transform_path(clip.cmds, base);
    // Shifting comes after the mapping because dx and dy are in the mapped space; done first, a
    // base that scales would scale the offset as well.
    shift_path(clip.cmds, dx, dy);
    clip.trans_flag = true;
    out.push_back(std::move(clip));
  }
  return out;
}

StBox clip_bounding_box(const PageContext& ctx) {
  const StBox page{0, 0, ctx.page_width, ctx.page_height};
  if (ctx.gstate.clips.empty()) return page;
  BoxBounds b;
  const auto take = [&](double x, double y) { b.add(transform_point(ctx.base_ctm, x, y)); };
  for (const auto& entry : ctx.gstate.clips) {
    for (const PathCmd& cmd : entry->cmds) {
      for_each_path_point(cmd, true, take);
    }
  }
  // Without a finite left edge, as when no entry contributes a point, the whole page is the
  // answer.
  if (!std::isfinite(b.x0)) return page;
  return StBox{b.x0, b.y0, std::max(0.0, b.x1 - b.x0), std::max(0.0, b.y1 - b.y0)};
}

}  // namespace ofd::pdf2ofd
