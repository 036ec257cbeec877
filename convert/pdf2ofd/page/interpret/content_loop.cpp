/*
 * Executes content operations against the page context, which holds the graphics state, path, text
 * matrices and built objects. An explicit stack of runs replaces recursion for forms: painting one
 * pushes a run, the loop carries on inside it, and the end of its list undoes what it changed.
 * Patterns and similar content enter through the isolated entry point, which wraps a new
 * interpreter in the same kind of save and restore. Changes of graphics state on Q and at a form's
 * end go through one restore function, because a change of blend mode opens or flattens a blend
 * group.
 */
#include "convert/pdf2ofd/page/state/content_loop.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/overloaded.h"
#include "convert/pdf2ofd/page/color/color_ops.h"
#include "convert/pdf2ofd/page/color/color_space.h"
#include "convert/pdf2ofd/page/interpret/ext_gstate.h"
#include "convert/pdf2ofd/page/interpret/optional_content.h"
#include "convert/pdf2ofd/page/paint/image_mask_paint.h"
#include "convert/pdf2ofd/page/paint/path_builder.h"
#include "convert/pdf2ofd/page/paint/path_paint.h"
#include "convert/pdf2ofd/page/paint/shading_paint.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/text/text_outlines.h"
#include "convert/pdf2ofd/page/text/text_show.h"
#include "convert/pdf2ofd/page/transparency/blend_group.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/xobject.h"

namespace ofd::pdf2ofd {
namespace {

namespace op = pdf::op;

CtMatrix matrix_of(const pdf::Matrix& m) { return CtMatrix{m.a, m.b, m.c, m.d, m.e, m.f}; }
CtMatrix translation(double x, double y) { return CtMatrix{1, 0, 0, 1, x, y}; }

// The names a form's own /Resources shadowed while it runs, with what they
// shadowed (none: the name was not there), to be put back at its end.
template <class Map>
struct Shadowed {
  std::vector<std::pair<std::string, std::optional<typename Map::mapped_type>>> entries;

  // Records the old value before replacing it. With A=1 in the map and A=2, B=3 in `own`, the map
  // becomes A=2, B=3 and the entries hold A=1 and B=none, so put_back returns A to 1 and erases B.
  void lay_over(Map& map, const Map& own) {
    for (const auto& [key, value] : own) {
      auto it = map.find(key);
      if (it == map.end()) {
        entries.emplace_back(key, std::nullopt);
        map.emplace(key, value);
      } else {
        entries.emplace_back(key, std::move(it->second));
        it->second = value;
      }
    }
  }
  // In reverse order, so a name shadowed twice gets its first value back.
  void put_back(Map& map) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->second) {
        map.insert_or_assign(it->first, std::move(*it->second));
      } else {
        map.erase(it->first);
      }
    }
  }
};

// One content stream being run: the page's (or a caller's) list, or a
// form's, with what the form's end restores.
struct Run {
  // Not owned here: a form's list is kept alive by `operations`, any other list by the caller.
  std::span<const pdf::ContentOp> ops;
  std::size_t next = 0;
  const pdf::Resources* resources = nullptr;
  std::size_t depth = 0;
  // The q levels and unsaved levels in force when the run began: a Q of
  // the run never restores below them, and a form's end cuts back to them.
  std::size_t saved_floor = 0;
  std::size_t unsaved_floor = 0;
  // Forms only.
  bool is_form = false;
  pdf::PlainRef form_ref;  // the form's object
  bool isolated_group = false;  // pushed an entry of isolated_group_starts
  std::shared_ptr<const pdf::XObject> xobject;                   // holds the resources
  std::shared_ptr<const std::vector<pdf::ContentOp>> operations;  // holds `ops`
  // The state at Do, copied before the form's Matrix, group alpha and BBox clip change it.
  std::optional<GraphicsState> saved_state;
  // Marked-content levels open at Do; levels the form leaves open above this are cut at its end.
  std::size_t hidden_length = 0;
  Shadowed<ExtGStateMap> shadowed_ext_gstates;
  Shadowed<ColorSpaceMap> shadowed_color_spaces;
  Shadowed<ShadingMap> shadowed_shadings;
};

std::string slash_name(const pdf::Name& name) { return fmt::format("/{}", name.text()); }

void skip_warning(PageContext& ctx, std::string message) {
  push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, std::move(message));
}

// The /OC entry of an XObject's dictionary, none without one.
const pdf::Primitive* xobject_oc(const pdf::XObject& x) {
  // Each kind of XObject keeps the dictionary entries without a typed field in a different place,
  // hence one lookup per kind.
  return std::visit(base::Overloaded{
                        [](const pdf::XObject::PostScript& s) {
                          return pdf::dictionary_get(s.info.other, "OC");
                        },
                        [](const pdf::XObject::Image& s) {
                          return pdf::dictionary_get(s.info.other_entries, "OC");
                        },
                        [](const pdf::FormXObject& f) {
                          return pdf::dictionary_get(f.stream.info.other, "OC");
                        },
                    },
                    x.value);
}

// The form's raw /Resources dictionary, read from the stream object itself:
// the typed record keeps no /Shading and no raw ExtGState dictionaries.
std::optional<pdf::Dictionary> raw_form_resources(PageContext& ctx, pdf::PlainRef ref) {
  auto object = ctx.resolver.resolve_object(ref, pdf::ParseFlags::ANY);
  if (!object) return std::nullopt;
  const auto* stream = object->get_if<pdf::PdfStream>();
  if (stream == nullptr) return std::nullopt;
  const pdf::Primitive* resources = pdf::dictionary_get(stream->info, "Resources");
  if (resources == nullptr) return std::nullopt;
  return resolved_dictionary(ctx.resolver, *resources);
}

// The page's prepared form of `ref`, made on first use.
const PreparedForm& prepared_form(PageContext& ctx, pdf::PlainRef ref,
                                  const pdf::FormXObject& form) {
  auto& forms = ctx.prepared_forms;
  // A cached form returns before decoding, so repaired strings are reported once per form and not
  // once per Do.
  if (auto it = forms.find(ref); it != forms.end()) return it->second;
  PreparedForm run;
  std::size_t repaired_hex_strings = 0;
  auto ops = pdf::form_xobject_operations(form.stream, ctx.resolver, &repaired_hex_strings);
  warn_repaired_hex_strings(ctx, repaired_hex_strings);
  if (ops) {
    run.operations = std::make_shared<const std::vector<pdf::ContentOp>>(std::move(*ops));
  } else {
    // The failure is cached as its text, so a later Do warns again without decoding the stream
    // again.
    run.operations = pdf::fmt_pdf_read_error(ops.error());
  }
  // Without a /Resources dictionary the three maps stay unset, and the names of the calling
  // content stay in force while the form runs.
  if (std::optional<pdf::Dictionary> raw = raw_form_resources(ctx, ref)) {
    run.ext_gstates.emplace();
    run.color_spaces.emplace();
    run.shadings.emplace();
    add_ext_gstate_entries(*raw, ctx.resolver, *run.ext_gstates);
    add_color_space_entries(*raw, ctx.resolver, *run.color_spaces);
    add_shading_entries(*raw, ctx.resolver, *run.shadings);
  }
  return forms.emplace(ref, std::move(run)).first->second;
}

// Works through one list and the forms it paints, innermost run last in runs_. Content run apart
// gets an Interpreter of its own, so what ties the levels together is the depth passed in and the
// context.
class Interpreter {
 public:
  Interpreter(PageContext& ctx, std::span<const pdf::ContentOp> ops,
              const pdf::Resources* resources, std::size_t depth)
      : ctx_(ctx) {
    Run run;
    run.ops = ops;
    run.resources = resources;
    run.depth = depth;
    // The levels already saved belong to the caller, so an extra Q in this list stops here and
    // cannot pop them.
    run.saved_floor = ctx.saved_states.size();
    run.unsaved_floor = ctx.unsaved_levels;
    runs_.push_back(std::move(run));
  }

  void run() {
    while (!runs_.empty()) {
      // Not to be used after dispatch: a Do pushes a run, which may move the elements of runs_.
      // `operation` stays valid because it lies in the operation list and not in the Run.
      Run& top = runs_.back();
      // The end of the list is tested first, so finishing a run costs nothing from the budget.
      // Once the budget is spent the test fails for every run left, and they are finished one
      // after another, each form still restoring its caller's state.
      if (top.next >= top.ops.size() || !charge_operation()) {
        finish_run();
        continue;
      }
      const pdf::ContentOp& operation = top.ops[top.next++];
      // A soft mask ends as soon as the state that carried it is gone.
      if (ctx_.smask_capture && !ctx_.gstate.soft_mask) apply_soft_mask(ctx_);
      dispatch(operation);
    }
  }

 private:
  // One operation off the page's budget; false once it is spent, or once
  // the page has built all it may (the build budget's warning is its own).
  bool charge_operation() {
    // Stops without the message below, since that one is about the number of operations.
    if (ctx_.build_warned) return false;
    if (ctx_.operations_left > 0) {
      --ctx_.operations_left;
      return true;
    }
    // The flag lives in the context, so a page warns once even when several interpreters run into
    // the limit.
    if (!ctx_.operations_warned) {
      ctx_.operations_warned = true;
      skip_warning(ctx_, fmt::format("页面内容操作超过 {} 个，其余内容已跳过", kPageOperationBudget));
    }
    return false;
  }

  const pdf::Resources* resources() const { return runs_.back().resources; }
  std::size_t depth() const { return runs_.back().depth; }

  // Ends the innermost run. A list that is not a form's leaves its state as it is for the caller;
  // a form's changes are undone here, whether its operations ran out or were cut short.
  void finish_run() {
    Run run = std::move(runs_.back());
    runs_.pop_back();
    if (!run.is_form) return;
    // Throws away q levels the form left open. min keeps resize from ever growing the stack.
    ctx_.saved_states.resize(std::min(ctx_.saved_states.size(), run.saved_floor));
    ctx_.unsaved_levels = std::min(ctx_.unsaved_levels, run.unsaved_floor);
    if (ctx_.hidden_stack.size() > run.hidden_length) ctx_.hidden_stack.resize(run.hidden_length);
    // Forms end innermost first, so each one finds the maps as it left them when it laid its names
    // over.
    run.shadowed_ext_gstates.put_back(ctx_.ext_gstates);
    run.shadowed_color_spaces.put_back(ctx_.color_spaces);
    run.shadowed_shadings.put_back(ctx_.shadings);
    if (run.isolated_group) {
      // The isolated group is complete: a blend group opened inside it is
      // flattened against it now, whatever mode the restored state has
      // (which then opens a group of its own).
      if (ctx_.group_start_state && ctx_.group_start_index >= ctx_.isolated_group_starts.back()) {
        // Only a group opened since the form began is flattened: with 10 objects at the form's
        // start, a group starting at 12 is, one starting at 4 belongs to the caller and stays
        // open. The test reads this form's entry, so the pop comes after it.
        flatten_blend_group(ctx_);
        // Marks the group as done. Otherwise restore_graphics_state below would see the old mode
        // and flatten a second time.
        ctx_.gstate.blend_mode = render::BlendMode::Normal;
      }
      ctx_.isolated_group_starts.pop_back();
    }
    // Comes last because it may flatten or open a blend group, which must see the form's objects
    // complete and its isolated entry gone.
    if (run.saved_state) restore_graphics_state(ctx_, std::move(*run.saved_state));
  }

  // A q beyond the limit was only counted, so its Q only counts down. With the stack full and two
  // more q, the first two Q lower unsaved_levels and the third restores a state.
  void restore() {
    const Run& top = runs_.back();
    if (ctx_.unsaved_levels > top.unsaved_floor) {
      --ctx_.unsaved_levels;
      return;
    }
    if (ctx_.saved_states.size() <= top.saved_floor) return;  // unbalanced Q: ignored
    GraphicsState saved = std::move(ctx_.saved_states.back());
    ctx_.saved_states.pop_back();
    restore_graphics_state(ctx_, std::move(saved));
  }

  // Paints the XObject that Do names. Hidden content and unknown names return before anything is
  // resolved, without a warning; an object that fails to resolve is reported.
  void paint_xobject(const pdf::Name& name) {
    const pdf::Resources* res = resources();
    if (res == nullptr || content_hidden(ctx_) || res->xobjects.empty()) return;
    const auto entry = res->xobjects.find(name);
    if (entry == res->xobjects.end()) return;
    const pdf::PlainRef ref = entry->second.id;
    auto xobject = ctx_.resolver.resolve<pdf::XObject>(ref);
    if (!xobject) {
      skip_warning(ctx_, fmt::format("XObject {} 解析失败，已跳过", slash_name(name)));
      return;
    }
    if (const pdf::Primitive* oc = xobject_oc(**xobject); oc && !oc_visible(ctx_, *oc)) return;
    std::visit(base::Overloaded{
                   [&](const pdf::XObject::PostScript&) {
                     skip_warning(ctx_, fmt::format("PostScript XObject {} 不支持，已跳过",
                                                    slash_name(name)));
                   },
                   [&](const pdf::XObject::Image& image) {
                     // A mask filled with a pattern is handled first; only when that declines does
                     // the image go the ordinary way.
                     if (!paint_image_mask_with_pattern(ctx_, image, res, depth()))
                       ctx_.services.images->place_image_xobject(ctx_, ref.id, image);
                   },
                   [&](const pdf::FormXObject& form) {
                     // A Do at exactly kMaxFormDepth still runs, its form then being one level
                     // deeper; a Do inside that form is refused.
                     if (depth() > kMaxFormDepth) {
                       skip_warning(ctx_, fmt::format("Form XObject {} 嵌套超限，已跳过",
                                                      slash_name(name)));
                       return;
                     }
                     // A form that runs itself, directly or through others,
                     // draws once: pdftoppm and MuPDF stop where it would
                     // start again inside itself.
                     if (std::ranges::any_of(runs_, [&](const Run& r) { return r.is_form && r.form_ref == ref; })) {
                       skip_warning(ctx_, fmt::format("Form XObject {} 在自身内容中再次引用自身，已跳过",
                                                      slash_name(name)));
                       return;
                     }
                     start_form(name, ref, xobject->value, form);
                   },
               },
               (*xobject)->value);
  }

  // Sets up a form and pushes its run; nothing of it is executed until the loop in run() takes its
  // next turn. Everything to be restored is recorded before the context is changed.
  void start_form(const pdf::Name& name, pdf::PlainRef ref,
                  const std::shared_ptr<const pdf::XObject>& holder, const pdf::FormXObject& form) {
    const pdf::FormDict& dict = form.stream.info;
    const PreparedForm& prepared = prepared_form(ctx_, ref, form);
    const std::size_t caller_depth = depth();
    const pdf::Resources* caller_resources = resources();

    Run run;
    run.is_form = true;
    run.form_ref = ref;
    run.depth = caller_depth + 1;
    run.xobject = holder;
    run.saved_state = ctx_.gstate;
    run.hidden_length = ctx_.hidden_stack.size();
    run.saved_floor = ctx_.saved_states.size();
    run.unsaved_floor = ctx_.unsaved_levels;

    GraphicsState& g = ctx_.gstate;
    // As with cm, the new matrix applies first: a Matrix that moves by 10 under a CTM that scales
    // by 2 puts the form's origin at 20.
    if (dict.matrix) g.ctm = concat_matrix(matrix_of(*dict.matrix), g.ctm);
    // Taken after the Matrix and before any cm of the form, so patterns used inside are placed
    // relative to the form's initial space.
    g.pattern_matrix_base = g.ctm;
    if (dict.group) {
      const pdf::Primitive* s = pdf::dictionary_get(*dict.group, "S");
      const auto* group_type = s ? s->get_if<pdf::Name>() : nullptr;
      if (group_type && is_transparency_name(group_type->text())) {
        // The fill alpha at Do is folded into the group's: 0.5 under a fill alpha of 0.4 gives
        // 0.2. The saved state brings the old value back.
        g.group_alpha *= g.fill_alpha;
        const pdf::Primitive* i = pdf::dictionary_get(*dict.group, "I");
        const bool* isolated = i ? i->get_if<bool>() : nullptr;
        // Blend groups are flattened only on the page's own objects.
        if (isolated && *isolated && ctx_.isolation_depth == 0 && !ctx_.smask_capture) {
          run.isolated_group = true;
          // Remembers where the form's objects begin; finish_run compares the start of an open
          // blend group with it.
          ctx_.isolated_group_starts.push_back(ctx_.objects.size());
        }
      }
    }
    // The BBox is given in form space, so the clip has to follow the Matrix. It goes away with the
    // saved state.
    clip_to_form_bbox(g, dict.bbox);

    // A form without /Resources looks its names up in those of the content that painted it.
    run.resources = dict.resources ? &**dict.resources : caller_resources;
    if (prepared.ext_gstates) run.shadowed_ext_gstates.lay_over(ctx_.ext_gstates, *prepared.ext_gstates);
    if (prepared.color_spaces)
      run.shadowed_color_spaces.lay_over(ctx_.color_spaces, *prepared.color_spaces);
    if (prepared.shadings) run.shadowed_shadings.lay_over(ctx_.shadings, *prepared.shadings);

    if (const auto* failed = std::get_if<std::string>(&prepared.operations)) {
      skip_warning(ctx_, fmt::format("Form XObject {} 内容流解码失败: {}", slash_name(name), *failed));
      runs_.push_back(std::move(run));  // no operations: its end restores at once
      return;
    }
    const auto& ops = std::get<std::shared_ptr<const std::vector<pdf::ContentOp>>>(prepared.operations);
    // Shares ownership of the list, since the span on the next line does not keep it alive.
    run.operations = ops;
    run.ops = *ops;
    runs_.push_back(std::move(run));
  }

  // TJ: strings are shown and numbers shift the text matrix between them, in array order.
  void show_text_array(const op::ShowTextArray& o) {
    for (const pdf::TextArrayItem& item : o.items) {
      if (const auto* s = std::get_if<pdf::PdfString>(&item.value)) {
        render_text_run(ctx_, s->bytes(), resources());
      } else {
        const TextState& t = ctx_.gstate.text;
        // The number is in thousandths of the font size and is subtracted: 250 at size 12 and 100
        // percent scaling moves 3 units back. In vertical mode the same shift goes along y and
        // horizontal scaling plays no part.
        const double n = std::get<float>(item.value);
        if (t.vertical) {
          ctx_.text_matrix = concat_matrix(translation(0, -n / 1000.0 * t.font_size), ctx_.text_matrix);
          continue;
        }
        const double tx = -n / 1000.0 * t.font_size * t.horizontal_scaling / 100.0;
        ctx_.text_matrix = concat_matrix(translation(tx, 0), ctx_.text_matrix);
      }
    }
  }

  // Carries out one operation. `g` and `t` refer to ctx_.gstate itself, which a restore assigns in
  // place, so they hold across Q as well.
  void dispatch(const pdf::ContentOp& operation) {
    GraphicsState& g = ctx_.gstate;
    TextState& t = g.text;
    std::visit(
        base::Overloaded{
            [&](const op::BeginMarkedContent& o) {
              // Visible content pushes an entry too, so that each EMC removes the level its own
              // BMC or BDC opened.
              ctx_.hidden_stack.push_back(marked_content_hidden(ctx_, o, resources()));
            },
            [&](const op::EndMarkedContent&) {
              // An EMC with nothing open is ignored.
              if (!ctx_.hidden_stack.empty()) ctx_.hidden_stack.pop_back();
            },
            [](const op::MarkedContentPoint&) {},
            [&](const op::ClosePath&) { path_close(ctx_); },
            [&](const op::MoveTo& o) { path_move_to(ctx_, o.p.x, o.p.y); },
            [&](const op::LineTo& o) { path_line_to(ctx_, o.p.x, o.p.y); },
            [&](const op::CurveTo& o) {
              path_cubic_to(ctx_, o.c1.x, o.c1.y, o.c2.x, o.c2.y, o.p.x, o.p.y);
            },
            [&](const op::AppendRect& o) { path_rect(ctx_, o.x, o.y, o.width, o.height); },
            [&](const op::EndPath&) {
              // W only sets a flag; the path becomes a clip when it ends. The clip must be taken
              // before the path is cleared.
              if (auto clip = take_pending_clip(ctx_)) push_clip(ctx_, std::move(*clip), false);
              path_clear(ctx_);
            },
            [&](const op::Stroke&) { convert_path(ctx_, false, true, false, resources(), depth()); },
            [&](const op::FillStroke& o) {
              convert_path(ctx_, true, true, o.rule == pdf::FillRule::EvenOdd, resources(), depth());
            },
            [&](const op::Fill& o) {
              convert_path(ctx_, true, false, o.rule == pdf::FillRule::EvenOdd, resources(), depth());
            },
            [&](const op::PaintShading& o) { convert_shading(ctx_, o.name); },
            [&](const op::Clip&) { ctx_.clip_pending = true; },
            [&](const op::SaveState&) { save_graphics_state(ctx_); },
            [&](const op::RestoreState&) { restore(); },
            [&](const op::ConcatMatrix& o) { g.ctm = concat_matrix(matrix_of(o.matrix), g.ctm); },
            [&](const op::LineWidth& o) { g.line_width = o.width; },
            [&](const op::DashPattern& o) {
              g.dash_array.assign(o.pattern.begin(), o.pattern.end());
              g.dash_phase = o.phase;
            },
            [&](const op::SetLineJoin& o) { g.line_join = static_cast<std::uint8_t>(o.join); },
            [&](const op::SetLineCap& o) { g.line_cap = static_cast<std::uint8_t>(o.cap); },
            [&](const op::MiterLimit& o) { g.miter_limit = o.limit; },
            [](const op::Flatness&) {},
            [&](const op::SetExtGState& o) { apply_ext_gstate(ctx_, o.name, resources()); },
            [&](const op::StrokeColor& o) { run_color_operator(ctx_, o.color, PaintSide::Stroke); },
            [&](const op::FillColor& o) { run_color_operator(ctx_, o.color, PaintSide::Fill); },
            [&](const op::FillColorSpace& o) {
              set_color_space(ctx_, o.name.text(), resources(), PaintSide::Fill);
            },
            [&](const op::StrokeColorSpace& o) {
              set_color_space(ctx_, o.name.text(), resources(), PaintSide::Stroke);
            },
            [](const op::SetRenderingIntent&) {},
            [&](const op::BeginText&) { ctx_.text_matrix = ctx_.line_matrix = CtMatrix{}; },
            [&](const op::EndText&) { finish_text_clip(ctx_); },
            [&](const op::CharSpacing& o) { t.char_spacing = o.value; },
            [&](const op::WordSpacing& o) { t.word_spacing = o.value; },
            [&](const op::HorizontalScaling& o) { t.horizontal_scaling = o.value; },
            [&](const op::TextLeading& o) { t.leading = o.value; },
            [&](const op::SetFont& o) { select_font(ctx_, o.name, o.size, resources()); },
            [&](const op::SetTextRenderMode& o) { t.render_mode = o.mode; },
            [&](const op::TextRise& o) { t.text_rise = o.value; },
            [&](const op::MoveTextLine& o) {
              // Td starts from the line matrix, not from where the last text ended: on a line
              // begun at x 50, after 30 units of text, 0 -14 Td leads to x 50, 14 lower.
              ctx_.line_matrix = concat_matrix(translation(o.offset.x, o.offset.y), ctx_.line_matrix);
              ctx_.text_matrix = ctx_.line_matrix;
            },
            [&](const op::SetTextMatrix& o) { ctx_.text_matrix = ctx_.line_matrix = matrix_of(o.matrix); },
            [&](const op::NextLine&) {
              // T* is Td with 0 and minus the leading: a leading of 14 moves 14 down.
              ctx_.line_matrix = concat_matrix(translation(0, -t.leading), ctx_.line_matrix);
              ctx_.text_matrix = ctx_.line_matrix;
            },
            [&](const op::ShowText& o) { render_text_run(ctx_, o.string.bytes(), resources()); },
            [&](const op::ShowTextArray& o) { show_text_array(o); },
            [&](const op::PaintXObject& o) { paint_xobject(o.name); },
            [&](const op::PaintInlineImage& o) {
              // An operation without image data is skipped; otherwise the order is the same as for
              // an image XObject.
              if (o.inline_image && !paint_image_mask_with_pattern(ctx_, *o.inline_image, resources(), depth()))
                ctx_.services.images->place_inline_image(ctx_, *o.inline_image);
            },
        },
        operation);
  }

  PageContext& ctx_;
  std::vector<Run> runs_;
};

}  // namespace

// Runs the list in the state in force and leaves its effects behind, including q levels it did not
// close. A caller that needs them undone uses interpret_isolated_content.
void interpret_content(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                       const pdf::Resources* resources, std::size_t depth) {
  Interpreter(ctx, ops, resources, depth).run();
}

// Runs the list with the names in `own`, if given, laid over the current ones, then puts back the
// graphics state, q levels and names. Path, objects and marked content are not covered;
// run_content_apart looks after those.
void interpret_isolated_content(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                                const pdf::Resources* resources, std::size_t depth,
                                const NamedResourceMaps* own) {
  GraphicsState saved = ctx.gstate;
  const std::size_t saved_floor = ctx.saved_states.size();
  const std::size_t unsaved_floor = ctx.unsaved_levels;
  Shadowed<ExtGStateMap> ext_gstates;
  Shadowed<ColorSpaceMap> color_spaces;
  Shadowed<ShadingMap> shadings;
  if (own) {
    ext_gstates.lay_over(ctx.ext_gstates, own->ext_gstates);
    color_spaces.lay_over(ctx.color_spaces, own->color_spaces);
    shadings.lay_over(ctx.shadings, own->shadings);
  }
  interpret_content(ctx, ops, resources, depth);
  // Removes levels the content left open before the state itself is restored, so the caller's next
  // Q finds its own level on top.
  ctx.saved_states.resize(std::min(ctx.saved_states.size(), saved_floor));
  ctx.unsaved_levels = std::min(ctx.unsaved_levels, unsaved_floor);
  ext_gstates.put_back(ctx.ext_gstates);
  color_spaces.put_back(ctx.color_spaces);
  shadings.put_back(ctx.shadings);
  // Goes through restore_graphics_state and not a plain assignment, so a blend mode the content
  // left set is closed properly.
  restore_graphics_state(ctx, std::move(saved));
}

// Past the limit the state is not copied, only counted, which keeps the matching Q from popping an
// outer level.
void save_graphics_state(PageContext& ctx) {
  if (ctx.saved_states.size() >= kMaxSavedStates) {
    ++ctx.unsaved_levels;
    if (!ctx.saved_states_warned) {
      ctx.saved_states_warned = true;
      skip_warning(ctx, fmt::format("图形状态嵌套超过 {} 层，更深的 q 已忽略", kMaxSavedStates));
    }
    return;
  }
  ctx.saved_states.push_back(ctx.gstate);
}

// Replaces the state and keeps blend groups in step with its mode. Equal modes leave an open group
// running. Going from Multiply to Screen flattens the Multiply group and opens a new one at the
// present object count; going to Normal only flattens.
void restore_graphics_state(PageContext& ctx, GraphicsState saved) {
  // Read before the assignment below overwrites it.
  const render::BlendMode old_mode = ctx.gstate.blend_mode;
  ctx.gstate = std::move(saved);
  const render::BlendMode new_mode = ctx.gstate.blend_mode;
  if (new_mode == old_mode) return;
  if (old_mode != render::BlendMode::Normal) flatten_blend_group(ctx);
  if (new_mode == render::BlendMode::Normal) return;
  // Groups are opened only among the page's own objects. In content run apart or during a soft
  // mask capture the mode just leads to a warning.
  if (ctx.isolation_depth == 0 && !ctx.smask_capture) {
    ctx.group_start_state = ctx.gstate;
    ctx.group_start_index = ctx.objects.size();
    ctx.group_blend_mode = new_mode;
  } else {
    warn_blend_once(ctx, "混合模式位于图案/软掩码组内，按普通透明度合成");
  }
}

// Adds the box as a path of four corners and not as a rectangle, because under a rotating or
// skewing CTM it no longer has sides parallel to the axes.
void clip_to_form_bbox(GraphicsState& g, const pdf::Rectangle& b) {
  std::vector<PathCmd> bbox{path_cmd::MoveTo{b.left, b.bottom}, path_cmd::LineTo{b.right, b.bottom},
                            path_cmd::LineTo{b.right, b.top}, path_cmd::LineTo{b.left, b.top},
                            path_cmd::Close{}};
  transform_path(bbox, g.ctm);
  g.clips.push_back(std::make_shared<const ClipEntry>(ClipEntry{std::move(bbox)}));
}

// Accepts the name with or without leading slashes, so "/Transparency" and "Transparency" both
// match; the comparison is case-sensitive and an empty name does not match.
bool is_transparency_name(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name == "Transparency";
}

}  // namespace ofd::pdf2ofd
