/*
 * Carries out the operations the page handlers share: the sink for emitted objects, the budget
 * check and the warnings given once per page. Objects are charged before they are stored, whether
 * they go to the page or to a soft-mask capture. The warning flags live in the context, so each
 * page starts with them unset.
 */
#include "convert/pdf2ofd/page/state/page_context.h"

#include <algorithm>

#include <fmt/format.h>

#include "convert/pdf2ofd/page/state/page_build.h"

namespace ofd::pdf2ofd {

bool content_hidden(const PageContext& ctx) {
  // Only the innermost entry is read, so whoever opens a sequence inside a hidden one must push
  // true to keep it hidden.
  return !ctx.hidden_stack.empty() && ctx.hidden_stack.back();
}

void push_page_object(PageContext& ctx, PageObject object) {
  if (!take_page_build(ctx, object)) return;
  if (ctx.smask_capture) {
    ctx.smask_capture->captured.push_back(std::move(object));
  } else {
    ctx.objects.push_back(std::move(object));
  }
}

void warn_text_once(PageContext& ctx, std::string_view message) {
  if (ctx.text_warned) return;
  ctx.text_warned = true;
  push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, std::string(message));
}

void warn_blend_once(PageContext& ctx, std::string_view message) {
  if (ctx.blend_warned) return;
  ctx.blend_warned = true;
  push_warning(ctx.report, WarningKind::BlendApprox, ctx.page_number, std::string(message));
}

bool take_page_budget(PageContext& ctx, std::uint64_t& used, bool& warned, std::uint64_t amount,
                      std::uint64_t budget, std::string_view warning) {
  // Clamping `used` keeps the subtraction from wrapping, and no sum is formed that could overflow.
  // With 90 used of 100, 10 fits; 11 is refused and `used` stays 90.
  if (amount <= budget - std::min(used, budget)) {
    used += amount;
    return true;
  }
  if (!warned) {
    warned = true;
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                 fmt::format(fmt::runtime(warning), budget));
  }
  return false;
}

void emit_colored_object(const std::optional<ColorFill>& fill_paint,
                         const std::optional<ColorFill>& stroke_paint, PageContext& ctx,
                         PathObject object, bool fill) {
  if (fill) {
    if (fill_paint) object.props.fill_color = *fill_paint;
  } else if (stroke_paint) {
    object.props.stroke_color = *stroke_paint;
  }
  push_page_object(ctx, PageObject(std::move(object)));
}

void warn_repaired_hex_strings(PageContext& ctx, std::size_t count) {
  // A count of 0 returns before the flag is set, so it does not use up the page's one warning.
  if (count == 0 || ctx.hex_strings_warned) return;
  ctx.hex_strings_warned = true;
  push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
               fmt::format("内容流中有 {} 个十六进制字符串含非十六进制字符，已跳过这些字符", count));
}

void warn_step_once(PageContext& ctx, std::string_view what) {
  if (ctx.steps_warned.contains(what)) return;
  ctx.steps_warned.emplace(what);
  push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
               fmt::format("{}尚未转换，已跳过", what));
}

}  // namespace ofd::pdf2ofd
