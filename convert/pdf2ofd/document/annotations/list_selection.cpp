// The list-box selection highlight over a run appearance stream (declared
// in field_appearance.h).
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "convert/pdf2ofd/document/annotations/annotation_values.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "pdf/object/debug_fmt.h"

namespace ofd::pdf2ofd {
namespace {

// The value is quoted by fmt_debug_text, so a missing one (None) differs in the trace from a text
// that reads "None".
std::string debug_some_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", pdf::fmt_debug_text(*text)) : std::string("None");
}

void trace_highlight(const pdf::Annot& annot, const std::optional<std::string>& ft,
                     const std::optional<pdf::Primitive>& selected) {
  // Being set is enough, even to an empty value.
  if (std::getenv("OFD_DEBUG_ANNOT") == nullptr) return;
  std::optional<std::string> kind;
  if (selected) kind = std::string(pdf::primitive_kind_name(*selected));
  std::string keys = "[";
  bool first = true;
  for (const pdf::DictEntry& entry : annot.other) {
    if (!first) keys += ", ";
    keys += pdf::fmt_debug_text(entry.key.text());
    first = false;
  }
  keys += "]";
  fmt::print(stderr, "[annot-debug] highlight: ft={} raw_I={} keys={}\n", debug_some_text(ft),
             debug_some_text(kind), keys);
}

}  // namespace

// drawn_appearance calls this for a widget whose stream left objects but no filled path, and puts
// the result after them; none leaves the stream's look as it is.
std::optional<PageObjectGroup> highlight_list_selection(PageContext& ctx, const pdf::Annot& annot,
                                                        const AnnotRect& rect) {
  pdf::ObjectResolver& store = ctx.resolver;
  std::optional<std::string> ft;
  if (const std::optional<pdf::Primitive> value = inherited_field_entry(store, annot, "FT")) {
    if (const auto* name = value->get_if<pdf::Name>()) {
      ft = std::string(name->text());
    } else if (const auto* s = value->get_if<pdf::PdfString>()) {
      ft = pdf::pdf_string_to_text(*s);
    }
  }
  // Traced ahead of the tests below, so a widget they turn away shows up too.
  trace_highlight(annot, ft, inherited_field_entry(store, annot, "I"));
  if (!ft) return std::nullopt;
  // The type may come from a string, so "/Ch" and "Ch" both pass.
  std::string_view type = *ft;
  while (!type.empty() && type.front() == '/') type.remove_prefix(1);
  if (type != "Ch") return std::nullopt;
  if ((inherited_field_flags(store, annot) & kComboFieldFlag) != 0) return std::nullopt;

  const std::optional<pdf::Primitive> opt = inherited_field_entry(store, annot, "Opt");
  const auto* options = opt ? opt->get_if<pdf::Array>() : nullptr;
  // This also keeps n at 1 or more for the division below.
  if (options == nullptr || options->empty()) return std::nullopt;
  const std::size_t n = options->size();

  const std::optional<pdf::Primitive> da = inherited_field_entry(store, annot, "DA");
  const auto* da_text = da ? da->get_if<pdf::PdfString>() : nullptr;
  // Only the number leaves this statement: the view may point into a temporary text that ends with
  // it.
  const double s = parse_default_appearance(da_text ? std::string_view(pdf::pdf_string_to_text(*da_text))
                                                    : default_appearance())
                       .font_size;
  // Size 12 gives rows of 15. A size of 0 shares the height among the options: 100 over 5 gives 20
  // each.
  const double row_height =
      s > 0 ? s * 1.25 : static_cast<double>((rect.y2 - rect.y1) / static_cast<float>(n));

  const std::vector<std::uint64_t> rows = selected_list_rows(store, annot, *options);
  if (rows.empty()) return std::nullopt;
  std::vector<PathCmd> path;
  // base_ctm is the one convert_drawn set for this annotation, turned back for NoRotate, so the
  // rows line up with the appearance.
  append_list_rows(path, ctx.base_ctm, rect, row_height, n, list_top_index(store, annot), rows,
                   ListRowForm::Highlight);
  std::optional<PathObject> object = annot_path_object(ctx, std::move(path));
  if (!object) return std::nullopt;
  object->props.fill_color = ColorFill(ColorValue(color::Gray{191}));
  object->props.alpha = 1.0;
  object->fill = true;
  // Set outright, since a reader takes an absent stroke as stroked and would outline the rows.
  object->stroke = false;
  PageObjectGroup group;
  group.emplace_back(std::move(*object));
  return group;
}

}  // namespace ofd::pdf2ofd
