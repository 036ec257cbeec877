#include "convert/pdf2ofd/document/annotations/page_annotations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/document/annotations/annotation_values.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/document/document_info.h"
#include "convert/pdf2ofd/document/outlines.h"
#include "convert/pdf2ofd/page/interpret/ext_gstate.h"
#include "convert/pdf2ofd/page/interpret/optional_content.h"
#include "convert/pdf2ofd/page/paint/path_paint.h"
#include "convert/pdf2ofd/page/state/content_apart.h"
#include "convert/pdf2ofd/page/state/lenient_numbers.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "core/xml/xml_writer.h"
#include "pdf/object/annotation/annotation.h"
#include "pdf/object/catalog.h"
#include "pdf/object/content_op.h"
#include "pdf/object/content_parse.h"

namespace ofd::pdf2ofd {
namespace {

// The nesting depth appearance streams run at; forms they paint count on
// from it.
constexpr std::size_t kAppearanceDepth = 9;

// F bits that keep an annotation off the page: Hidden (2) and NoView (32).
constexpr std::uint32_t kAnnotHiddenFlags = 0x22;

// F bit NoRotate (16): the appearance does not turn with the page.
constexpr std::uint32_t kAnnotNoRotate = 16;

// A value of the annotation, a reference followed once; none when it does
// not resolve.
std::optional<pdf::Primitive> annot_resolved(PageContext& ctx, const pdf::Primitive& value) {
  if (const auto* ref = value.get_if<pdf::PlainRef>()) {
    auto object = ctx.resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!object) return std::nullopt;
    return std::move(*object);
  }
  return value;
}

std::optional<pdf::Primitive> annot_other_entry(PageContext& ctx, const pdf::Annot& annot,
                                                std::string_view key) {
  const pdf::Primitive* value = pdf::dictionary_get(annot.other, key);
  if (value == nullptr) return std::nullopt;
  return annot_resolved(ctx, *value);
}

std::optional<pdf::Primitive> annot_record_entry(PageContext& ctx,
                                                 const std::optional<pdf::Primitive>& value) {
  if (!value) return std::nullopt;
  return annot_resolved(ctx, *value);
}

bool annot_debug_on() { return std::getenv("OFD_DEBUG_ANNOT") != nullptr; }

std::string annot_part_name(std::uint64_t id) { return fmt::format("Annot_{}/Annot.xml", id); }

bool annot_rect_finite(const pdf::Rectangle& r) {
  return std::isfinite(r.left) && std::isfinite(r.bottom) && std::isfinite(r.right) &&
         std::isfinite(r.top);
}

// The numbers of a colour array, each as a 32-bit float clamped to [0, 1];
// entries of other kinds are skipped.
std::vector<double> lenient_color_components(const pdf::Array& entries) {
  std::vector<double> out;
  for (double v : lenient_numbers(entries)) {
    const float f = static_cast<float>(v);
    out.push_back(static_cast<double>(std::clamp(f, 0.0f, 1.0f)));
  }
  return out;
}

// Truncated toward zero, so 0.5 gives 127.
std::uint8_t annot_component_byte(double v) {
  return static_cast<std::uint8_t>(std::trunc(std::min(std::max(v * 255.0, 0.0), 255.0)));
}

std::optional<ColorValue> link_border_color(const std::vector<double>& c) {
  switch (c.size()) {
    case 1: return ColorValue(color::Gray{annot_component_byte(c[0])});
    case 3:
      return ColorValue(color::Rgb{annot_component_byte(c[0]), annot_component_byte(c[1]),
                                   annot_component_byte(c[2])});
    case 4:
      return ColorValue(color::Cmyk{annot_component_byte(c[0]), annot_component_byte(c[1]),
                                    annot_component_byte(c[2]), annot_component_byte(c[3])});
    default: return std::nullopt;
  }
}

// /W of /BS when that is a dictionary with a number there, else the third
// entry of /Border when it is a number; 1 point without a /Border (it is
// [0 0 1] when absent, and viewers draw it); none for a /Border of another
// form.
std::optional<float> link_border_width(PageContext& ctx, const pdf::Annot& annot) {
  if (auto bs = annot_other_entry(ctx, annot, "BS")) {
    if (const auto* dict = bs->get_if<pdf::Dictionary>()) {
      if (const pdf::Primitive* w = pdf::dictionary_get(*dict, "W")) {
        if (auto resolved = annot_resolved(ctx, *w)) {
          if (auto n = lenient_number(*resolved)) return static_cast<float>(*n);
        }
      }
    }
  }
  if (!annot.border) return 1.0f;
  if (auto border = annot_record_entry(ctx, annot.border)) {
    if (const auto* a = border->get_if<pdf::Array>(); a && a->size() >= 3) {
      if (auto n = lenient_number((*a)[2])) return static_cast<float>(*n);
    }
  }
  return std::nullopt;
}

// A dash array as drawn (drawable_dash), in points; empty when it draws
// no dash.
std::vector<double> link_dash(const pdf::Array& entries) {
  return drawable_dash(lenient_numbers(entries)).value_or(std::vector<double>{});
}

// The style /BS /S gives the border: D dashed by its /D (3 on, 3 off when
// that gives no dash), U the bottom edge only, any other solid. Without a
// /BS dictionary a fourth entry of /Border that is an array dashes it.
void link_border_style(PageContext& ctx, const pdf::Annot& annot, LinkAnnotation::Border& border) {
  constexpr double kDefaultDash = 3;  // points
  if (auto bs = annot_other_entry(ctx, annot, "BS")) {
    if (const auto* dict = bs->get_if<pdf::Dictionary>()) {
      const pdf::Primitive* style = pdf::dictionary_get(*dict, "S");
      const auto* name = style ? style->get_if<pdf::Name>() : nullptr;
      if (name != nullptr && name->text() == "D") {
        if (const pdf::Primitive* d = pdf::dictionary_get(*dict, "D")) {
          if (auto resolved = annot_resolved(ctx, *d)) {
            if (const auto* a = resolved->get_if<pdf::Array>()) border.dash_pt = link_dash(*a);
          }
        }
        if (border.dash_pt.empty()) border.dash_pt = {kDefaultDash, kDefaultDash};
      }
      border.underline = name != nullptr && name->text() == "U";
      return;
    }
  }
  if (auto value = annot_record_entry(ctx, annot.border)) {
    if (const auto* a = value->get_if<pdf::Array>(); a && a->size() >= 4) {
      if (const auto* dash = (*a)[3].get_if<pdf::Array>()) border.dash_pt = link_dash(*dash);
    }
  }
}

// The border's colour is /C's; black without a /C, as viewers draw the
// border then; none for an empty /C (a transparent border) or one of
// another count of numbers.
std::optional<LinkAnnotation::Border> link_border(PageContext& ctx, const pdf::Annot& annot) {
  const std::optional<float> w = link_border_width(ctx, annot);
  if (!w || !(*w > 0)) return std::nullopt;
  auto c = annot_record_entry(ctx, annot.color);
  const auto* entries = c ? c->get_if<pdf::Array>() : nullptr;
  std::optional<ColorValue> color = entries == nullptr
                                        ? ColorValue(color::Gray{0})
                                        : link_border_color(lenient_color_components(*entries));
  if (!color) return std::nullopt;
  LinkAnnotation::Border border{std::move(*color), static_cast<double>(*w), {}, false};
  link_border_style(ctx, annot, border);
  return border;
}

// The rectangle in page millimetres; a minimum that is NaN takes the first
// corner's component.
StBox link_boundary(const CtMatrix& m, const pdf::Rectangle& r) {
  const auto [px, py] = transform_point(m, r.left, r.bottom);
  const auto [qx, qy] = transform_point(m, r.right, r.top);
  double x = std::min(px, qx);
  double y = std::min(py, qy);
  if (std::isnan(x)) x = px;
  if (std::isnan(y)) y = py;
  return StBox{x, y, std::abs(qx - px), std::abs(qy - py)};
}

std::optional<LinkTarget> link_target(PageContext& ctx, const pdf::Annot& annot) {
  if (annot.action) {
    const pdf::Action& action = **annot.action;
    if (action.s == pdf::ActionType::GoTo && action.d) {
      std::optional<pdf::PlainRef> page;
      if (const auto* name = std::get_if<pdf::PdfString>(&action.d->value)) {
        page = lookup_named_destination(ctx, pdf::pdf_string_to_text(*name));
      } else if (const auto& dest = std::get<pdf::Dest>(action.d->value); dest.page_ref) {
        page = dest.page_ref->id;
      }
      if (page) return LinkTarget{LinkTarget::Page{*page}};
    } else if (action.s == pdf::ActionType::URI && action.uri) {
      // Kept as text for the link part; nothing here opens it.
      std::string uri = pdf::pdf_string_to_text(*action.uri);
      if (!uri.empty()) return LinkTarget{LinkTarget::Uri{std::move(uri)}};
    }
  }
  if (const pdf::Primitive* dest = pdf::dictionary_get(annot.other, "Dest")) {
    if (auto page = resolve_dest_target(ctx, *dest)) return LinkTarget{LinkTarget::Page{*page}};
  }
  return std::nullopt;
}

// A link whose target does not resolve (a launch action, say) still shows
// its border, as viewers show it; one without a border keeps the record
// alone.
void convert_link(PageContext& ctx, const pdf::Annot& annot, OfdAnnot record) {
  std::optional<LinkTarget> target = link_target(ctx, annot);
  std::optional<LinkAnnotation::Border> border = link_border(ctx, annot);
  if (!target) {
    push_warning(ctx.report, WarningKind::AnnotDropped, ctx.page_number,
                 "链接注释目标无法解析（无 /A 动作或 /Dest 目标），仅保留注释记录");
  }
  if (target || border) {
    const std::string name = annot_part_name(*record.id);
    record.file = name;
    ctx.resource_registry.link_annotations.push_back(LinkAnnotation{
        name, std::move(target), std::move(border), link_boundary(ctx.base_ctm, *annot.rect)});
  }
  ctx.resource_registry.annotation_pages.push_back(std::move(record));
}

// The normal appearance: /N itself, or the state /AS names ("Off" when
// absent) of a state dictionary.
const pdf::AppearanceStreamEntry::Single* chosen_appearance(const pdf::Annot& annot) {
  if (!annot.appearance_streams) return nullptr;
  const pdf::AppearanceStreamEntry& normal = *(*annot.appearance_streams)->normal;
  if (const auto* single = normal.single()) return single;
  const auto* states = normal.states();
  if (states == nullptr) return nullptr;
  const std::string_view state = annot.appearance_state ? annot.appearance_state->text() : "Off";
  const auto it = states->find(state);
  if (it == states->end()) return nullptr;
  return it->second.single();
}

// Whether the normal appearance is a state dictionary without the state
// /AS names ("Off" when absent): a viewer then shows nothing of the
// annotation (an unchecked box whose writer gave only the "on" look), so
// no substitute is drawn either.
bool state_has_no_appearance(const pdf::Annot& annot) {
  if (!annot.appearance_streams) return false;
  const auto* states = (*annot.appearance_streams)->normal->states();
  if (states == nullptr) return false;
  const std::string_view state = annot.appearance_state ? annot.appearance_state->text() : "Off";
  return states->find(state) == states->end();
}

// The stream's resources with the interactive form's default fonts added
// under the names the stream lacks; the default resources alone when the
// stream has none.
std::optional<pdf::Resources> appearance_resources(PageContext& ctx, const pdf::FormDict& form) {
  std::optional<pdf::Resources> defaults = acroform_default_resources(ctx.resolver, ctx.root_ref);
  if (!form.resources) return defaults;
  pdf::Resources own = **form.resources;
  if (defaults) {
    for (const auto& [name, font] : defaults->fonts) {
      if (!own.fonts.contains(name)) own.fonts.emplace(name, font);
    }
  }
  return own;
}

// The axis-aligned box that `m` turns `r` into.
BoxBounds mapped_box(const CtMatrix& m, const pdf::Rectangle& r) {
  BoxBounds b;
  for (const StPos& p : {transform_point(m, r.left, r.bottom), transform_point(m, r.right, r.bottom),
                         transform_point(m, r.right, r.top), transform_point(m, r.left, r.top)}) {
    b.add(p);
  }
  return b;
}

// The matrix that puts the stream's /BBox onto the annotation's /Rect; a
// box side of 1 or less counts as 1. With a /Matrix, the box it turns the
// /BBox into is put onto the /Rect, after that matrix: a widget or free
// text turned by its appearance's matrix (a turned field, /MK /R) keeps its
// turn and its proportions. Matrices that only scale or move give the same
// placement as none.
CtMatrix appearance_matrix(const pdf::Rectangle& bbox, const std::optional<pdf::Matrix>& form_matrix,
                           const pdf::Rectangle& rect) {
  pdf::Rectangle box = bbox;
  CtMatrix turn;  // the identity
  if (form_matrix) {
    const pdf::Matrix& f = *form_matrix;
    turn = CtMatrix{f.a, f.b, f.c, f.d, f.e, f.f};
    const BoxBounds m = mapped_box(turn, bbox);
    box = pdf::Rectangle{static_cast<float>(m.x0), static_cast<float>(m.y0), static_cast<float>(m.x1),
                         static_cast<float>(m.y1)};
  }
  float bw = box.right - box.left;
  float bh = box.top - box.bottom;
  if (!(bw > 1.0f)) bw = 1.0f;
  if (!(bh > 1.0f)) bh = 1.0f;
  const double sx = static_cast<double>(rect.right - rect.left) / static_cast<double>(bw);
  const double sy = static_cast<double>(rect.top - rect.bottom) / static_cast<double>(bh);
  CtMatrix m;
  m.a = sx;
  m.b = 0;
  m.c = 0;
  m.d = sy;
  m.e = static_cast<double>(rect.left) - static_cast<double>(box.left) * sx;
  m.f = static_cast<double>(rect.bottom) - static_cast<double>(box.bottom) * sy;
  return form_matrix ? concat_matrix(turn, m) : m;
}

bool annot_matrix_finite(const CtMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

// Runs the appearance apart from the page: a fresh graphics state, no
// marked content the page left open, none of the page's named resources;
// what the page had is put back afterwards.
std::vector<PageObject> run_appearance(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                                       const pdf::Resources* resources,
                                       const NamedResourceMaps* own, const CtMatrix& matrix) {
  GraphicsState page_state = std::exchange(ctx.gstate, GraphicsState{});
  std::vector<bool> page_hidden = std::exchange(ctx.hidden_stack, {});
  ExtGStateMap page_gs = std::exchange(ctx.ext_gstates, {});
  ColorSpaceMap page_cs = std::exchange(ctx.color_spaces, {});
  ShadingMap page_sh = std::exchange(ctx.shadings, {});
  // run_content_apart runs one level below the depth it is given.
  std::vector<PageObject> objects =
      run_content_apart(ctx, ops, resources, own, matrix, kAppearanceDepth - 1);
  ctx.gstate = std::move(page_state);
  ctx.hidden_stack = std::move(page_hidden);
  ctx.ext_gstates = std::move(page_gs);
  ctx.color_spaces = std::move(page_cs);
  ctx.shadings = std::move(page_sh);
  return objects;
}

// Whether a graphics state of the appearance's resources darkens what lies
// beneath by Multiply or Darken, as highlight appearances do so that the
// words stay black under the colour.
bool darkening_blend(const pdf::Resources* resources) {
  if (resources == nullptr) return false;
  return std::ranges::any_of(resources->graphics_states, [](const auto& entry) {
    if (!entry.second.blend_mode) return false;
    const std::optional<render::BlendMode> mode = blend_mode_from_primitive(*entry.second.blend_mode);
    return mode == render::BlendMode::Multiply || mode == render::BlendMode::Darken;
  });
}

// Fills of a darkening appearance made half transparent. OFD has no blend
// modes, and annotations lie over the page: drawn opaque, such a fill hides
// the words it marks. Multiplied, colour c over paper gives c and over black
// ink black; a plain fill at opacity a gives 1 - a(1 - c) and a c. Half
// opacity keeps both errors at most one half, whatever the colour, and the
// words stay readable. (Moving the appearance beneath the page's content
// would take it out of the annotation, and any opaque page background would
// hide it.)
constexpr double kDarkeningFillAlpha = 0.5;

void soften_darkening_fills(std::vector<PageObject>& objects) {
  for (PageObject& object : objects) {
    auto* path = std::get_if<PathObject>(&object.variant());
    if (path == nullptr || !path->fill.value_or(false) || path->stroke.value_or(false)) continue;
    path->props.alpha = path->props.alpha.value_or(1.0) * kDarkeningFillAlpha;
  }
}

// Drops the paths and images that lie wholly outside the appearance's box
// (the /BBox through `matrix` and the page base, in page millimetres): a
// viewer clips an appearance to its box, and some writers paint a field's
// background at page coordinates there, which would otherwise cover the
// page beside the field. Objects reaching into the box are kept whole;
// text is kept, as text extraction keeps it.
void drop_outside_box(std::vector<PageObject>& objects, const pdf::Rectangle& bbox, const CtMatrix& to_page) {
  // A box of a side of 1 or less is not trusted for placement either.
  if (!(bbox.right - bbox.left > 1.0f) || !(bbox.top - bbox.bottom > 1.0f)) return;
  const auto [x0, y0, x1, y1] = mapped_box(to_page, bbox);
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  constexpr double kSlack = 0.01;  // millimetres: edges that only touch stay
  std::erase_if(objects, [&](PageObject& object) {
    if (std::holds_alternative<TextObject>(object.variant())) return false;
    const std::optional<StBox>* boundary = std::visit(
        [](auto& o) -> const std::optional<StBox>* {
          if constexpr (requires { o.props.boundary; }) {
            return &o.props.boundary;
          } else {
            return nullptr;
          }
        },
        object.variant());
    if (boundary == nullptr || !boundary->has_value()) return false;
    const StBox& b = **boundary;
    return b.x > x1 + kSlack || b.y > y1 + kSlack || b.x + b.w < x0 - kSlack || b.y + b.h < y0 - kSlack;
  });
}

// Whether an operation paints: fills and strokes, shadings, text shown,
// XObjects and inline images. Path construction, clips (W, W*, n), state
// and marked content paint nothing.
bool paints(const pdf::ContentOp& operation) {
  return std::holds_alternative<pdf::op::Stroke>(operation) ||
         std::holds_alternative<pdf::op::FillStroke>(operation) ||
         std::holds_alternative<pdf::op::Fill>(operation) ||
         std::holds_alternative<pdf::op::PaintShading>(operation) ||
         std::holds_alternative<pdf::op::ShowText>(operation) ||
         std::holds_alternative<pdf::op::ShowTextArray>(operation) ||
         std::holds_alternative<pdf::op::PaintXObject>(operation) ||
         std::holds_alternative<pdf::op::PaintInlineImage>(operation);
}

bool has_filled_path(const std::vector<PageObject>& objects) {
  return std::ranges::any_of(objects, [](const PageObject& o) {
    const auto* path = std::get_if<PathObject>(&o.variant());
    return path != nullptr && path->fill.value_or(false);
  });
}

AnnotRect annot_rect_of(const pdf::Rectangle& r) { return AnnotRect{r.left, r.bottom, r.right, r.top}; }

// What the annotation's own appearance stream shows: its groups, empty
// when the stream shows nothing; none when it gives no look and the
// substitute stands in.
//
// The stream is the look whenever it reads and runs: one without a
// painting operator (empty, or clipping and marking content only) shows
// nothing, and so does one whose every object lies outside its box, which
// a viewer clips away. A stream that paints yet emits nothing at all gives
// no look: a painting operator's font, image or form did not load (the
// interpreter leaves such an operator out), and the substitute shows the
// annotation instead. What the run emitted tells the two apart, not the
// operators alone: whether a font or a form loads is known only once it is
// run.
std::optional<std::vector<PageObjectGroup>> drawn_appearance(PageContext& ctx, const pdf::Annot& annot,
                                                             std::string_view subtype, bool debug) {
  const pdf::AppearanceStreamEntry::Single* chosen = chosen_appearance(annot);
  if (chosen == nullptr) return std::nullopt;
  const pdf::FormXObject& form = **chosen;
  auto ops = pdf::form_xobject_operations(form.stream, ctx.resolver);
  if (!ops) return std::nullopt;
  if (debug) std::cerr << fmt::format("[annot-debug] AP ops={} 条\n", ops->size());
  const pdf::Rectangle& rect = *annot.rect;
  const CtMatrix matrix = appearance_matrix(form.stream.info.bbox, form.stream.info.matrix, rect);
  if (!annot_matrix_finite(matrix)) return std::nullopt;
  if (!std::ranges::any_of(*ops, paints)) {
    // Nothing to run: fonts it selects are not loaded for nothing.
    if (debug) std::cerr << "[annot-debug] AP objects=0 个\n";
    return std::vector<PageObjectGroup>{};
  }
  const std::optional<pdf::Resources> resources = appearance_resources(ctx, form.stream.info);
  std::optional<NamedResourceMaps> own;
  if (const pdf::PlainRef* ref = chosen->ref()) own = own_resource_maps(ctx, *ref);
  std::vector<PageObject> objects = run_appearance(ctx, *ops, resources ? &*resources : nullptr,
                                                   own ? &*own : nullptr, matrix);
  if (debug) std::cerr << fmt::format("[annot-debug] AP objects={} 个\n", objects.size());
  if (objects.empty()) return std::nullopt;
  drop_outside_box(objects, form.stream.info.bbox, concat_matrix(matrix, ctx.base_ctm));
  std::vector<PageObjectGroup> groups;
  if (objects.empty()) return groups;
  if (darkening_blend(resources ? &*resources : nullptr)) soften_darkening_fills(objects);
  const bool filled = has_filled_path(objects);
  groups.push_back(std::move(objects));
  if (subtype == "Widget" && !filled) {
    if (auto highlight = highlight_list_selection(ctx, annot, annot_rect_of(rect)))
      groups.push_back(std::move(*highlight));
  }
  return groups;
}

// The page base matrix an annotation that does not turn with the page is
// drawn with: its appearance turned back about the rectangle's upper-left
// corner, so that the corner stays where the page puts it and the
// appearance stands upright on the displayed page. The page's own base
// matrix when the page is not turned.
CtMatrix upright_base_matrix(const CtMatrix& base, const pdf::Rectangle& rect) {
  const double det = base.a * base.d - base.b * base.c;
  if ((base.b == 0 && base.c == 0 && base.a > 0 && base.d < 0) || !(det != 0)) return base;
  // The unturned base has the linear part (k, 0, 0, -k); the turn q is the
  // one for which q followed by the base gives it.
  const double k = std::sqrt(std::abs(det));
  CtMatrix q;
  q.a = k * base.d / det;
  q.b = -k * base.b / det;
  q.c = k * base.c / det;
  q.d = -k * base.a / det;
  const double x = std::min(rect.left, rect.right);
  const double y = std::max(rect.bottom, rect.top);
  q.e = x - (q.a * x + q.c * y);
  q.f = y - (q.b * x + q.d * y);
  return concat_matrix(q, base);
}

// Whether a viewer builds the widget's look anew from its value when the
// form asks for new appearances: a text or choice field. A button keeps the
// look of its state.
bool rebuilt_from_value(PageContext& ctx, const pdf::Annot& annot) {
  const std::optional<pdf::Primitive> ft = inherited_field_entry(ctx.resolver, annot, "FT");
  const auto* name = ft ? ft->get_if<pdf::Name>() : nullptr;
  if (name == nullptr) return false;
  const std::string_view type = bare_name_text(*name);
  return type == "Tx" || type == "Ch";
}

// `needs_appearances`: the form asks for new appearances, so a
// widget gets the substitute a viewer would build: in place of the stream
// for a text or choice field, whose stream may show an older value, and
// for a button whose state has no look, in place of nothing.
void convert_drawn(PageContext& ctx, const pdf::Annot& annot, std::string_view subtype,
                   OfdAnnot record, bool needs_appearances) {
  // NoZoom needs nothing here: the page is drawn once, at its own size.
  const CtMatrix page_base = ctx.base_ctm;
  if ((annot.annot_flags & kAnnotNoRotate) != 0) ctx.base_ctm = upright_base_matrix(page_base, *annot.rect);
  const bool debug = annot_debug_on();
  if (debug) {
    const std::string state =
        annot.appearance_state ? fmt::format("Some(\"{}\")", annot.appearance_state->text()) : "None";
    std::cerr << fmt::format("[annot-debug] {} has_ap={} has_mk={} as={}\n", subtype,
                             annot.appearance_streams.has_value(),
                             annot.appearance_characteristics.has_value(), state);
  }
  const bool rebuild = needs_appearances && subtype == "Widget";
  std::optional<std::vector<PageObjectGroup>> look;
  if (!rebuild || !rebuilt_from_value(ctx, annot)) look = drawn_appearance(ctx, annot, subtype, debug);
  // A form that asks for new appearances gets a look built for a widget
  // whose stream shows nothing, as a viewer builds one.
  if (rebuild && look && look->empty()) look.reset();
  std::vector<PageObjectGroup> groups;
  if (look) {
    groups = std::move(*look);
  } else if (rebuild || !state_has_no_appearance(annot)) {
    groups = convert_annotation(ctx, annot, subtype, annot_rect_of(*annot.rect));
  }
  ctx.base_ctm = page_base;
  if (!groups.empty()) {
    const std::string name = annot_part_name(*record.id);
    std::vector<AnnotObjectGroup> parts(std::make_move_iterator(groups.begin()),
                                        std::make_move_iterator(groups.end()));
    ctx.resource_registry.annotation_files.emplace_back(
        "Doc_0/Annots/" + name, std::make_shared<const std::vector<std::uint8_t>>(
                                    serialize_xml_document(annot_part_element(parts))));
    record.file = name;
  } else if (!look && subtype != "Widget" &&
             substitute_opacity(ctx.resolver, annot, subtype) > kClearOpacity) {
    // Widgets and clear annotations may lack a look by intent.
    push_warning(ctx.report, WarningKind::AnnotDropped, ctx.page_number,
                 fmt::format("{} 注释外观生成失败，仅保留记录", base::utf8_lossy(subtype)));
  }
  ctx.resource_registry.annotation_pages.push_back(std::move(record));
}

void convert_one_annotation(PageContext& ctx, const pdf::Annot& annot, std::uint64_t page_id,
                            bool needs_appearances) {
  if (const pdf::Primitive* oc = pdf::dictionary_get(annot.other, "OC"); oc && !oc_visible(ctx, *oc))
    return;
  if ((annot.annot_flags & kAnnotHiddenFlags) != 0) return;
  if (!annot.rect || !annot_rect_finite(*annot.rect)) return;
  OfdAnnot record;
  record.id = next_id(ctx.resource_registry);
  const std::string_view subtype = annot.subtype.text();
  const std::optional<AnnotType> type = annotation_type_for_subtype(subtype);
  if (!type) {
    push_warning(ctx.report, WarningKind::AnnotDropped, ctx.page_number,
                 fmt::format("注释类型 {} 无法映射，已忽略", base::utf8_lossy(subtype)));
    return;
  }
  record.kind = *type;
  record.page_ref = page_id;
  if (annot.contents) record.remark = pdf::pdf_string_to_text(*annot.contents);
  if (auto author = annot_other_entry(ctx, annot, "T")) {
    if (const auto* text = author->get_if<pdf::PdfString>()) record.author = pdf::pdf_string_to_text(*text);
  }
  if (annot.date) record.creat_time = date_time_text(*annot.date);
  if (*type == AnnotType::Link) {
    convert_link(ctx, annot, std::move(record));
  } else {
    convert_drawn(ctx, annot, subtype, std::move(record), needs_appearances);
  }
}

}  // namespace

std::optional<AnnotType> annotation_type_for_subtype(std::string_view subtype) {
  struct Entry {
    std::string_view subtype;
    AnnotType type;
  };
  static constexpr Entry kTable[] = {
      {"Link", AnnotType::Link},           {"Stamp", AnnotType::Stamp},
      {"Watermark", AnnotType::Watermark}, {"Highlight", AnnotType::Highlight},
      {"Underline", AnnotType::Highlight}, {"StrikeOut", AnnotType::Highlight},
      {"Squiggly", AnnotType::Highlight},  {"Text", AnnotType::Other},
      {"FreeText", AnnotType::Other},      {"Ink", AnnotType::Path},
      {"Line", AnnotType::Path},           {"Caret", AnnotType::Path},
      {"Square", AnnotType::Path},         {"Circle", AnnotType::Path},
      {"Widget", AnnotType::Path},         {"Polygon", AnnotType::Path},
      {"PolyLine", AnnotType::Path},       {"FreeHand", AnnotType::Path},
      {"FileAttachment", AnnotType::Path},
  };
  for (const Entry& e : kTable)
    if (e.subtype == subtype) return e.type;
  return std::nullopt;
}

std::optional<pdf::PlainRef> lookup_named_destination(PageContext& ctx, std::string_view name) {
  auto& named = ctx.resource_registry.named_dests;
  if (!named) {
    named.emplace();
    if (ctx.root_ref) {
      if (auto catalog = ctx.resolver.resolve<pdf::Catalog>(*ctx.root_ref))
        *named = named_destinations(*catalog->value, ctx.resolver);
    }
  }
  const auto it = named->find(std::string(name));
  if (it == named->end()) return std::nullopt;
  return it->second;
}

std::optional<pdf::PlainRef> resolve_dest_target(PageContext& ctx, const pdf::Primitive& dest) {
  std::optional<pdf::Primitive> value = annot_resolved(ctx, dest);
  if (!value) return std::nullopt;
  if (const auto* array = value->get_if<pdf::Array>()) {
    if (array->empty()) return std::nullopt;
    if (const auto* page = array->front().get_if<pdf::PlainRef>()) return *page;
    return std::nullopt;
  }
  if (const auto* text = value->get_if<pdf::PdfString>())
    return lookup_named_destination(ctx, pdf::pdf_string_to_text(*text));
  // A name's bytes are read as a string's, as the tree's keys are.
  if (const auto* name = value->get_if<pdf::Name>())
    return lookup_named_destination(ctx, pdf::pdf_string_to_text(pdf::PdfString(name->text())));
  return std::nullopt;
}

void PageAnnotations::convert_page_annotations(PageContext& ctx, const pdf::PageRc& page,
                                               std::uint64_t page_id) {
  auto annots = pdf::load_lazy_annots(page->annots, ctx.resolver);
  if (!annots) return;
  const bool needs_appearances = acroform_needs_appearances(ctx.resolver, ctx.root_ref);
  for (const pdf::MaybeRef<pdf::Annot>& annot : **annots)
    convert_one_annotation(ctx, *annot, page_id, needs_appearances);
}

}  // namespace ofd::pdf2ofd
