/*
 * Turns the path marked for clipping into page coordinates and stacks it on the graphics state's
 * clip list, within the page's count and command limits. A refused clip leaves the list unchanged.
 */
#include "convert/pdf2ofd/page/clip.h"

#include <fmt/format.h>

#include "convert/pdf2ofd/page/page_geometry.h"

namespace ofd::pdf2ofd {

std::optional<std::vector<PathCmd>> take_pending_clip(PageContext& ctx) {
  if (!ctx.clip_pending) return std::nullopt;
  // The flag clears before the empty-path test, so an empty path cannot leave a clip pending for
  // the next one.
  ctx.clip_pending = false;
  if (ctx.path.empty()) return std::nullopt;
  std::vector<PathCmd> clip = ctx.path;
  transform_path(clip, ctx.gstate.ctm);
  return clip;
}

void push_clip(PageContext& ctx, std::vector<PathCmd> path, bool glyph) {
  auto& clips = ctx.gstate.clips;
  // PathCmd compares its numbers with ==, so a NaN never equals.
  if (!clips.empty() && clips.back()->cmds == path) return;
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
  // The new clip's kind picks the limit for the whole sum: with 3,000 glyph commands in force, a
  // 4-command path clip is refused, since 3,004 exceeds 2,048.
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

}  // namespace ofd::pdf2ofd
