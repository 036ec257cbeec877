/*
 * Applies one named graphics state dictionary to the page context and runs colours and pixels
 * through the transfer functions it set. Plain entries such as widths, alphas and dashes are
 * written straight into ctx.gstate. A blend mode or a soft mask also marks a place in ctx.objects:
 * its start index is the list's length at that moment, so it covers the objects appended
 * afterwards. Those two therefore run last, once the state they copy is complete. Transfer
 * functions are only stored by the operator; transfer_color_value reads them from the state, and
 * apply_transfer_to_rgba gets them from its caller.
 */
#include "convert/pdf2ofd/page/interpret/ext_gstate.h"

#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/state/lenient_numbers.h"
#include "convert/pdf2ofd/page/text/text_show.h"
#include "convert/pdf2ofd/page/transparency/blend_group.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"
#include "pdf/object/function_dict.h"
#include "pdf/object/xobject.h"

namespace ofd::pdf2ofd {
namespace {

// Truncates where rounding might be expected: x = 100 and k = 50 give 155 * 205 / 255 = 124.6,
// which becomes 124 and not 125. Swapping in a rounding helper would shift such colours by one
// step.
std::uint8_t cmyk_channel_byte(std::uint8_t x, std::uint8_t k) {
  const double v = 255.0 * (1.0 - x / 255.0) * (1.0 - k / 255.0);
  return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
}

void set_dash(GraphicsState& g, const std::vector<pdf::Primitive>& d) {
  if (d.size() < 2) return;
  const std::optional<double> phase = lenient_number(d[1]);
  // Nothing has been written yet at this point, so a phase that is no number leaves both the old
  // dash list and the old phase in force, never a mix of old and new.
  if (!phase) return;
  const auto* array = d[0].get_if<pdf::Array>();
  g.dash_array = array ? lenient_numbers(*array) : std::vector<double>{};
  g.dash_phase = *phase;
}

void set_blend_mode(PageContext& ctx, render::BlendMode mode) {
  GraphicsState& g = ctx.gstate;
  const render::BlendMode old = g.blend_mode;
  g.blend_mode = mode;
  // Setting the mode already in force keeps the pending group open. Two gs operators in a row with
  // the same mode thus make one group with the first one's start index, not two.
  if (old == mode) return;
  // The old group has to be closed before the new start index is read below, so that the new range
  // begins at the list's length after the closing.
  if (old != render::BlendMode::Normal) flatten_blend_group(ctx);
  if (mode == render::BlendMode::Normal) return;
  // The new mode is already stored in g here; only the opening of a group is skipped, so the next
  // change of mode still compares against it.
  if (ctx.isolation_depth > 0 || ctx.smask_capture) {
    warn_blend_once(ctx, "混合模式位于图案/软掩码组内，按普通透明度合成");
    return;
  }
  // The copy is taken after g.blend_mode was set, so it holds the new mode. With 12 objects in the
  // list the index becomes 12, which is the place of the first object drawn from now on.
  ctx.group_start_state = g;
  ctx.group_start_index = ctx.objects.size();
  ctx.group_blend_mode = mode;
}

// The /G form's transparency group unfit for a mask: a group dictionary
// that carries /BM. Whether the group is isolated does not matter: a mask
// group is composited over the mask's own backdrop (/BC), never over the
// page, so a group that is not isolated gives the same mask (Adobe's PDF
// library writes /I false on mask groups, whose content showed unmasked).
bool unsuitable_mask_group(PageContext& ctx, pdf::PlainRef group) {
  auto xobject = ctx.resolver.resolve<pdf::XObject>(group);
  // A group that does not resolve, or is no form, counts as suitable here, so the mask is kept and
  // no warning is given.
  if (!xobject) return false;
  const auto* form = std::get_if<pdf::FormXObject>(&(*xobject)->value);
  if (form == nullptr || !form->stream.info.group) return false;
  return pdf::dictionary_get(*form->stream.info.group, "BM") != nullptr;
}

// The soft mask an /SMask dictionary describes, none when it has no usable
// group.
std::shared_ptr<const SoftMask> read_soft_mask(PageContext& ctx, const pdf::Dictionary& dict) {
  SoftMask mask;
  if (const pdf::Primitive* s = pdf::dictionary_get(dict, "S")) {
    const auto* name = s->get_if<pdf::Name>();
    // A present /S that is anything but the name Alpha sets false; a missing /S leaves the default
    // of SoftMask.
    mask.alpha = name != nullptr && name->text() == "Alpha";
  }
  const pdf::Primitive* g = pdf::dictionary_get(dict, "G");
  const auto* group = g ? g->get_if<pdf::PlainRef>() : nullptr;
  // The mask stores its group as a reference, not as content, so a /G written in any other way
  // cannot be kept.
  if (group == nullptr) return nullptr;
  mask.group = *group;
  if (const pdf::Primitive* bc = pdf::dictionary_get(dict, "BC")) {
    if (const auto* array = bc->get_if<pdf::Array>()) mask.backdrop = lenient_numbers(*array);
  }
  if (const pdf::Primitive* tr = pdf::dictionary_get(dict, "TR"); tr != nullptr && !tr->is_null()) {
    if (const auto* array = tr->get_if<pdf::Array>()) {
      for (const pdf::Primitive& element : *array) {
        // A function that does not read adds no entry. The list therefore counts the functions
        // that were read, not the elements of the array.
        if (auto f = read_transfer_function(ctx.resolver, element)) mask.transfer.push_back(std::move(f));
      }
    } else if (auto f = read_transfer_function(ctx.resolver, *tr)) {
      mask.transfer.push_back(std::move(f));
    }
  }
  if (unsuitable_mask_group(ctx, mask.group)) {
    // Not drawn as a mask: its content shows unmasked, which is reported.
    if (!ctx.soft_mask_group_warned) {
      ctx.soft_mask_group_warned = true;
      push_warning(ctx.report, WarningKind::BlendApprox, ctx.page_number,
                   "软掩码组带混合模式，按无掩码基线渲染");
    }
    return nullptr;
  }
  // The mask is const from here on, so copies of the graphics state that share the pointer all see
  // the same values.
  return std::make_shared<const SoftMask>(std::move(mask));
}

void set_soft_mask(PageContext& ctx, const pdf::Primitive& smask) {
  std::optional<pdf::Primitive> value = smask;
  if (const auto* ref = smask.get_if<pdf::PlainRef>()) {
    auto resolved = ctx.resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    // A reference that fails to resolve leaves value empty. It then passes the /None test and ends
    // in the same warning as a value of the wrong type.
    value = resolved ? std::optional<pdf::Primitive>(std::move(*resolved)) : std::nullopt;
  }
  if (value) {
    if (const auto* name = value->get_if<pdf::Name>(); name != nullptr && name->text() == "None") {
      // Only the graphics state changes here; ctx.smask_capture is left as it is.
      ctx.gstate.soft_mask.reset();
      return;
    }
  }
  const auto* dict = value ? value->get_if<pdf::Dictionary>() : nullptr;
  if (dict == nullptr) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                 "ExtGState /SMask 解析失败，按无掩码处理");
    ctx.gstate.soft_mask.reset();
    return;
  }
  ctx.gstate.soft_mask = read_soft_mask(ctx, *dict);
  // Without a usable mask no capture starts, and one already in force is not ended by this call.
  if (!ctx.gstate.soft_mask) return;
  // The capture in force ends before the new start index is read, so the new range starts from the
  // list as this call leaves it.
  if (ctx.smask_capture) apply_soft_mask(ctx);
  SoftMaskCapture capture;
  // The mask's coordinate system and clips are those in force when gs ran. They are stored with
  // the capture because later operators may change ctx.gstate before the mask is applied.
  capture.mask = *ctx.gstate.soft_mask;
  capture.mask_ctm = ctx.gstate.ctm;
  capture.mask_clips = ctx.gstate.clips;
  capture.start_index = ctx.objects.size();
  ctx.smask_capture = std::move(capture);
}

}  // namespace

std::optional<render::BlendMode> blend_mode_from_primitive(const pdf::Primitive& value) {
  if (const auto* name = value.get_if<pdf::Name>()) return render::parse_blend_mode(name->text());
  if (const auto* array = value.get_if<pdf::Array>()) {
    for (const pdf::Primitive& element : *array) {
      const auto* name = element.get_if<pdf::Name>();
      if (name == nullptr) continue;
      // Unknown names are passed over, not treated as a failure: [/Foo /Multiply /Screen] gives
      // Multiply when /Foo is not a known mode.
      if (std::optional<render::BlendMode> mode = render::parse_blend_mode(name->text())) return mode;
    }
  }
  return std::nullopt;
}

std::shared_ptr<const pdf::Function> read_transfer_function(pdf::ObjectResolver& resolver,
                                                            const pdf::Primitive& value) {
  // read_function takes over its argument, so it gets a copy and the caller's value stays intact.
  pdf::Primitive object = value;
  if (const auto* ref = value.get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return nullptr;
    object = std::move(*resolved);
  }
  auto function = pdf::read_function(std::move(object), resolver);
  if (!function) return nullptr;
  return std::make_shared<const pdf::Function>(std::move(*function));
}

std::shared_ptr<const TransferFunctions> parse_transfer_functions(const pdf::Primitive& value,
                                                                  pdf::ObjectResolver& resolver) {
  if (const auto* array = value.get_if<pdf::Array>()) {
    std::vector<std::shared_ptr<const pdf::Function>> each;
    each.reserve(array->size());
    bool any = false;
    for (const pdf::Primitive& element : *array) {
      const auto* name = element.get_if<pdf::Name>();
      // Null entries are kept as placeholders, because an element's position says which component
      // it serves: [/Identity f /Identity] becomes {null, f, null}, and f still applies to the
      // second component.
      each.push_back(name != nullptr && name->text() == "Identity" ? nullptr
                                                                    : read_transfer_function(resolver, element));
      any = any || each.back() != nullptr;
    }
    // An array of nothing but identities collapses to null, so the callers' simple pointer test
    // skips the colour work altogether.
    if (!any) return nullptr;
    return std::make_shared<const TransferFunctions>(TransferFunctions{std::move(each)});
  }
  // Names are caught before the read below, which expects a function object or a reference to one.
  if (value.get_if<pdf::Name>() != nullptr) return nullptr;
  std::shared_ptr<const pdf::Function> all = read_transfer_function(resolver, value);
  if (!all) return nullptr;
  return std::make_shared<const TransferFunctions>(TransferFunctions{std::move(all)});
}

namespace {

// Font [font size] selects the font as Tf would. The resource name that
// refers to the same object serves it, so that its text and its prepared
// record are that resource's; a font no resource names is selected by its
// reference.
void apply_font_entry(PageContext& ctx, const std::pair<pdf::Ref<pdf::Font>, float>& entry,
                      const pdf::Resources* resources) {
  // resources is used without a check: apply_ext_gstate, which calls this, has already returned
  // when it is null.
  const pdf::PlainRef& ref = entry.first.id;
  for (const auto& [name, font] : resources->fonts) {
    // Fonts are matched by reference, so a font written directly in the resources can never match
    // and is passed over.
    if (const auto* r = font.raw().get_if<pdf::PlainRef>(); r != nullptr && *r == ref) {
      select_font(ctx, name, entry.second, resources);
      return;
    }
  }
  select_font(ctx, font_reference_name(ref), entry.second, resources);
}

}  // namespace

void apply_ext_gstate(PageContext& ctx, const pdf::Name& name, const pdf::Resources* resources) {
  if (resources == nullptr || resources->graphics_states.empty()) return;
  const auto found = resources->graphics_states.find(name);
  if (found == resources->graphics_states.end()) return;
  const pdf::GraphicsStateParameters& p = found->second;
  GraphicsState& g = ctx.gstate;

  // The mode is worked out first but applied near the end. An empty blend means that the
  // dictionary has no /BM, and the current mode then stays; an unknown mode is turned into Normal
  // and does get applied.
  std::optional<render::BlendMode> blend;
  if (p.blend_mode) {
    blend = blend_mode_from_primitive(*p.blend_mode);
    if (!blend) {
      blend = render::BlendMode::Normal;
      if (!ctx.ext_gstate_warned) {
        ctx.ext_gstate_warned = true;
        push_warning(ctx.report, WarningKind::BlendApprox, ctx.page_number,
                     "未知混合模式名，已降级为 Normal（source-over）");
      }
    }
  }
  // An entry that is absent keeps its earlier value, so successive gs operators add up: one that
  // sets only the line width leaves the alphas alone.
  if (p.line_width) g.line_width = *p.line_width;
  if (p.line_cap) g.line_cap = static_cast<std::uint8_t>(*p.line_cap);
  if (p.line_join) g.line_join = static_cast<std::uint8_t>(*p.line_join);
  if (p.miter_limit) g.miter_limit = *p.miter_limit;
  if (p.fill_alpha) g.fill_alpha = *p.fill_alpha;
  if (p.stroke_alpha) g.stroke_alpha = *p.stroke_alpha;
  if (p.dash_pattern) set_dash(g, *p.dash_pattern);

  if (const auto raw = ctx.ext_gstates.find(std::string(name.text())); raw != ctx.ext_gstates.end()) {
    if (const pdf::Primitive* tr = pdf::dictionary_get(raw->second, "TR")) {
      // The result is assigned even when it is null, so a /TR of /Identity or one that does not
      // read clears functions set by an earlier gs.
      g.transfer = parse_transfer_functions(*tr, ctx.resolver);
    }
  }
  if (p.font) apply_font_entry(ctx, *p.font, resources);
  // Runs after the plain entries because opening a group copies the whole graphics state: with /ca
  // 0.5 and /BM /Multiply in one dictionary, the copy already holds a fill alpha of 0.5.
  if (blend) set_blend_mode(ctx, *blend);
  // Comes after the blend mode, since closing or opening a group must be finished before a capture
  // takes its start index from ctx.objects.
  if (p.smask) set_soft_mask(ctx, *p.smask);
}

ColorValue transfer_color_value(const PageContext& ctx, const ColorValue& color) {
  if (!ctx.gstate.transfer) return color;
  std::array<std::uint8_t, 3> rgb{};
  // The visitor fills rgb as a side effect and returns true only for an Sc colour, which has no
  // bytes here to work on and is handed back unchanged below.
  const bool sc = std::visit(base::Overloaded{
                                 [&](const color::Gray& c) {
                                   rgb = {c.value, c.value, c.value};
                                   return false;
                                 },
                                 [&](const color::Rgb& c) {
                                   rgb = {c.r, c.g, c.b};
                                   return false;
                                 },
                                 [&](const color::Cmyk& c) {
                                   rgb = {cmyk_channel_byte(c.c, c.k), cmyk_channel_byte(c.m, c.k),
                                          cmyk_channel_byte(c.y, c.k)};
                                   return false;
                                 },
                                 [](const color::Sc&) { return true; },
                             },
                             static_cast<const ColorValueVariant&>(color));
  if (sc) return color;
  std::array<double, 3> v{rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
  apply_transfer_functions(*ctx.gstate.transfer, v);
  // The colour kind is not kept. Under a function 1 - x, Gray 51 becomes 0.2, then 0.8, and
  // returns as Rgb 204, 204, 204.
  return color::Rgb{exact_unit_to_byte(v[0]), exact_unit_to_byte(v[1]), exact_unit_to_byte(v[2])};
}

void apply_transfer_to_rgba(const std::shared_ptr<const TransferFunctions>& transfer,
                            std::span<std::uint8_t> pixels) {
  if (!transfer || pixels.size() < 4) return;
  // The bound admits whole pixels only: in a span of 10 bytes the pixels at 0 and 4 are changed
  // and the last two bytes stay as they are.
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    if (pixels[i + 3] == 0) continue;
    std::array<double, 3> v{pixels[i] / 255.0, pixels[i + 1] / 255.0, pixels[i + 2] / 255.0};
    apply_transfer_functions(*transfer, v);
    for (std::size_t c = 0; c < 3; ++c) pixels[i + c] = exact_unit_to_byte(v[c]);
  }
}

}  // namespace ofd::pdf2ofd
