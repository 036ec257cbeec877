#include "convert/pdf2ofd/page/text/type3_content.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"

namespace ofd::pdf2ofd {
namespace {

const std::vector<pdf::ContentOp>* t3_procedure_of(const Type3Glyphs& t3, const DecodedGlyph& g) {
  if (!g.has_glyph || g.glyph_id >= t3.procedures.size() || !t3.procedures[g.glyph_id]) return nullptr;
  return t3.procedures[g.glyph_id].get();
}

// What a procedure changes in the context outside the graphics state,
// taken away while it runs and put back after it.
struct ShowingState {
  CtMatrix text_matrix;
  CtMatrix line_matrix;
  std::optional<StPos> current_point;
  std::optional<StPos> subpath_start;
  std::vector<PathCmd> path;
  bool clip_pending = false;
  std::optional<std::vector<PathCmd>> text_clip;

  explicit ShowingState(PageContext& ctx)
      : text_matrix(ctx.text_matrix), line_matrix(ctx.line_matrix), current_point(ctx.current_point),
        subpath_start(ctx.subpath_start), path(std::move(ctx.path)), clip_pending(ctx.clip_pending),
        text_clip(std::move(ctx.pending_text_clip)) {
    clear(ctx);
  }
  static void clear(PageContext& ctx) {
    ctx.text_matrix = ctx.line_matrix = CtMatrix{};
    ctx.current_point.reset();
    ctx.subpath_start.reset();
    ctx.path.clear();
    ctx.clip_pending = false;
    ctx.pending_text_clip.reset();
  }
  void put_back(PageContext& ctx) {
    ctx.text_matrix = text_matrix;
    ctx.line_matrix = line_matrix;
    ctx.current_point = current_point;
    ctx.subpath_start = subpath_start;
    ctx.path = std::move(path);
    ctx.clip_pending = clip_pending;
    ctx.pending_text_clip = std::move(text_clip);
  }
};

// Runs one glyph's procedure. A soft mask the procedure sets (a glyph of
// boxes that a mask shapes) masks what the procedure paints and ends with
// it: the glyph's own objects make the capture, never the text layer or
// the glyphs after it. A capture already in force (the text shown under a
// soft mask) takes the glyph's objects, masked or not, as it takes any.
void run_procedure(PageContext& ctx, std::span<const pdf::ContentOp> procedure,
                   const pdf::Resources* resources, const NamedResourceMaps* own) {
  std::optional<SoftMaskCapture> outer = std::exchange(ctx.smask_capture, std::nullopt);
  std::vector<PageObject> page_objects;
  if (outer) page_objects = std::exchange(ctx.objects, {});
  interpret_isolated_content(ctx, procedure, resources, 0, own);
  if (ctx.smask_capture) apply_soft_mask(ctx);
  if (!outer) return;
  std::ranges::move(ctx.objects, std::back_inserter(outer->captured));
  ctx.objects = std::move(page_objects);
  ctx.smask_capture = std::move(outer);
}

}  // namespace

void paint_type3_procedures(PageContext& ctx, const TextRun& run, const pdf::Resources* resources) {
  if (!run.font.type3 || run.font.type3->procedures.empty()) return;
  const Type3Glyphs& t3 = *run.font.type3;
  const std::size_t n = std::min(run.glyphs.size(), run.origins.size());
  const auto has_procedure = [&](std::size_t i) { return t3_procedure_of(t3, run.glyphs[i]) != nullptr; };
  bool any = false;
  for (std::size_t i = 0; i < n && !any; ++i) any = has_procedure(i);
  if (!any) return;
  if (ctx.type3_depth >= kMaxType3Nesting) {
    warn_text_once(ctx, fmt::format("Type 3 字形嵌套超过 {} 层，已跳过", kMaxType3Nesting));
    return;
  }

  const pdf::Resources* procedure_resources = t3.resources ? t3.resources.get() : resources;
  // The font's own graphics states, colour spaces and shadings over those
  // of the showing content, which serve only names the font lacks.
  std::optional<NamedResourceMaps> own;
  if (t3.raw_resources) own = read_named_resource_maps(*t3.raw_resources, ctx.resolver);
  const CtMatrix font_matrix = t3.placed_matrix();
  const double sh = run.size * run.th;
  const double sv = run.size;
  const CtMatrix ctm = ctx.gstate.ctm;
  const CtMatrix pattern_base = ctx.gstate.pattern_matrix_base;
  ShowingState showing(ctx);
  ++ctx.type3_depth;
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<pdf::ContentOp>* procedure = t3_procedure_of(t3, run.glyphs[i]);
    if (procedure == nullptr) continue;
    // A procedure that shows its own glyph, directly or through other
    // glyphs, is drawn once: pdftoppm and MuPDF stop where it would start
    // again inside itself.
    if (std::ranges::find(ctx.type3_running, procedure) != ctx.type3_running.end()) {
      if (!std::exchange(ctx.type3_loop_warned, true)) {
        push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                     "Type 3 字形的绘制过程在自身中再次绘制该字形，已跳过");
      }
      continue;
    }
    const StPos o = run.origins[i];
    const CtMatrix placement{sh * run.m.a, sh * run.m.b, sv * run.m.c, sv * run.m.d, o.first, o.second};
    // Patterns of the procedure lie in glyph space, as those of a form in
    // the form's space.
    ctx.gstate.ctm = ctx.gstate.pattern_matrix_base = concat_matrix(font_matrix, placement);
    ctx.type3_running.push_back(procedure);
    run_procedure(ctx, *procedure, procedure_resources, own ? &*own : nullptr);
    ctx.type3_running.pop_back();
    ctx.gstate.ctm = ctm;
    ctx.gstate.pattern_matrix_base = pattern_base;
    ShowingState::clear(ctx);
  }
  --ctx.type3_depth;
  showing.put_back(ctx);
}

}  // namespace ofd::pdf2ofd
