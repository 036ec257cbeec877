// interpret_content: the one dispatcher of the page interpreter.
//
// It runs a list of parsed content operations against the page context:
// it keeps the path under construction, the graphics-state stack, the text
// state and the marked-content stack itself, and hands every operation that
// paints or needs resources to the step that owns it (path painting,
// clipping, gs, colour spaces and colours, text, shadings, images). It
// runs Form XObjects with the form's matrix, bounding-box clip, resources
// and transparency group applied.
//
// Callers and depths: the page's content at 0; a Form XObject at its
// caller's depth + 1; a tiling cell at the painting content's depth + 1;
// a soft-mask group at 7; an annotation appearance at 9. Only forms test
// the depth: a form is run from content at depth 99 or less, deeper ones
// are refused with "Form XObject {} 嵌套超限，已跳过".
//
// Saving and restoring. q pushes a copy of the whole graphics state (text
// state included) and Q gives it back; a Q with nothing saved by the
// content being run is ignored, so content never restores a level its
// caller saved. Past kMaxSavedStates levels a q saves nothing, with one
// warning per page, and its Q restores nothing. A form runs inside an
// implicit save and restore of the whole graphics state (ISO 32000-1
// 8.10.1): colours, line style, alphas, fonts and text state it sets stay
// inside it; q levels it leaves open are dropped at its end, marked-content
// sequences it leaves open are closed, and the ExtGState, ColorSpace and
// Shading names of its own /Resources shadow the caller's only while it
// runs. Restoring a state whose blend mode differs from the current one
// closes and opens blend groups as Q does. Tiling cells and soft-mask groups
// run the same way through interpret_isolated_content.
//
// Forms are run without recursion (an explicit stack of runs), so the depth
// of form nesting costs no thread stack. Each form's operations are parsed
// once per page. Every operation of the page, nested runs included, counts
// against kPageOperationBudget: past it the rest of the page is left out
// with one warning; runs still end in order, so every save is restored.
// The page stops the same way, without a warning of its own, once its
// objects have cost all the build budget allows (page_build.h).
//
// Warnings (SkippedObject, the page's number; names written with "/"):
//   "XObject {} 解析失败，已跳过"             the XObject does not resolve
//   "PostScript XObject {} 不支持，已跳过"
//   "Form XObject {} 嵌套超限，已跳过"
//   "Form XObject {} 内容流解码失败: {}"      with the reader's message
//   "图形状态嵌套超过 {} 层，更深的 q 已忽略"
//   "页面内容操作超过 {} 个，其余内容已跳过"
// and, once per page with the other blend warnings (BlendApprox):
//   "混合模式位于图案/软掩码组内，按普通透明度合成"
// when a restored blend mode cannot open a group (inside a pattern cell or
// soft-mask content, or while a soft mask is pending).
//
// Never fails, never stops early except for the budgets: every problem is
// handled inside the operation that meets it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/object/content_op.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// `resources` is the typed resources record of the content (null: content
// without resources).
void interpret_content(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                       const pdf::Resources* resources, std::size_t depth);

// interpret_content inside an implicit save and restore of the whole
// graphics state. The names of `own` (the run's own raw /Resources, as
// forms have them) shadow the ExtGState, ColorSpace and Shading names in
// force while it runs.
void interpret_isolated_content(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                                const pdf::Resources* resources, std::size_t depth,
                                const NamedResourceMaps* own = nullptr);

// q: a copy of the graphics state onto the stack (or, past the limit, one
// level that saves nothing).
void save_graphics_state(PageContext& ctx);

// Makes `saved` the current graphics state; when its blend mode differs
// from the current one, the pending blend group closes (the current mode
// was not Normal) and a new one opens for the restored mode (not Normal),
// unless a pattern cell or soft-mask content is running or a soft mask is
// pending, which gives the blend warning instead.
void restore_graphics_state(PageContext& ctx, GraphicsState saved);

// A form's bounding box, mapped by the state's ctm, added to its clips.
void clip_to_form_bbox(GraphicsState& g, const pdf::Rectangle& bbox);

// True when the text, after any leading "/", is exactly "Transparency".
bool is_transparency_name(std::string_view name);

}  // namespace ofd::pdf2ofd
