/*
 * Reads loosely typed annotation and field entries into plain numbers, texts and row indices, and
 * draws list box rows as path commands. A value is taken from the annotation or its field
 * ancestors, followed through one reference and then converted; what does not fit ends as none,
 * zero or an empty result. The row numbers from selected_list_rows are unchecked, so
 * append_list_rows filters them against the option count and the scroll position.
 * annot_path_object comes last, once the path is complete in page millimetres.
 */
#include "convert/pdf2ofd/document/annotations/annotation_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/page/state/lenient_numbers.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {
namespace {

// The display text of one /Opt entry: a string's text, or the text of the
// second entry of an array whose second entry is a string; else empty.
std::string list_option_text(pdf::ObjectResolver& store, const pdf::Primitive& entry) {
  const std::optional<pdf::Primitive> value = direct_value(store, entry);
  if (!value) return {};
  if (const auto* s = value->get_if<pdf::PdfString>()) return pdf::pdf_string_to_text(*s);
  // The second entry is tested as stored: a reference there is not followed and gives the empty
  // text.
  if (const auto* pair = value->get_if<pdf::Array>(); pair != nullptr && pair->size() >= 2) {
    if (const auto* s = (*pair)[1].get_if<pdf::PdfString>()) return pdf::pdf_string_to_text(*s);
  }
  return {};
}

}  // namespace

std::uint8_t annot_color_byte(double v) {
  if (!(v > 0)) return 0;  // NaN too
  const double scaled = std::min(v, 1.0) * 255.0;
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

std::int64_t saturating_i64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is the first double above the range.
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  // Both limits are handled above, so the value fits; casting a double outside the integer's range
  // would be undefined behaviour.
  return static_cast<std::int64_t>(v);
}

std::string_view bare_name_text(const pdf::Name& name) {
  std::string_view text = name.text();
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

std::optional<pdf::Primitive> direct_value(pdf::ObjectResolver& store, const pdf::Primitive& value) {
  const auto* ref = value.get_if<pdf::PlainRef>();
  if (ref == nullptr) return value;
  auto object = store.resolve_object(*ref, pdf::ParseFlags::ANY);
  if (!object) return std::nullopt;
  return std::move(*object);
}

std::optional<pdf::Primitive> annot_entry(pdf::ObjectResolver& store, const pdf::Annot& annot,
                                          std::string_view key) {
  const pdf::Primitive* value = annot.other.get(key);
  if (value == nullptr) return std::nullopt;
  return direct_value(store, *value);
}

std::vector<std::uint64_t> lenient_indices(std::span<const pdf::Primitive> values) {
  std::vector<std::uint64_t> out;
  for (const pdf::Primitive& value : values) {
    // Skipped entries leave no gap: [2.9 /A -1 4] gives 2, 0, 4, so a result's position need not
    // match its position in the array.
    const std::optional<double> v = lenient_number(value);
    if (!v) continue;
    if (!(*v > 0)) {
      out.push_back(0);  // negative, zero and NaN
    } else if (*v >= 18446744073709551616.0) {  // 2^64
      out.push_back(std::numeric_limits<std::uint64_t>::max());
    } else {
      out.push_back(static_cast<std::uint64_t>(*v));
    }
  }
  return out;
}

std::int64_t inherited_field_flags(pdf::ObjectResolver& store, const pdf::Annot& annot) {
  const std::optional<pdf::Primitive> ff = inherited_field_entry(store, annot, "Ff");
  if (!ff) return 0;
  const std::optional<double> v = lenient_number(*ff);
  return v ? saturating_i64(*v) : 0;
}

std::vector<std::uint64_t> selected_list_rows(pdf::ObjectResolver& store, const pdf::Annot& annot,
                                              const pdf::Array& options) {
  if (const std::optional<pdf::Primitive> i = inherited_field_entry(store, annot, "I")) {
    if (const auto* array = i->get_if<pdf::Array>()) {
      std::vector<std::uint64_t> rows = lenient_indices(*array);
      if (!rows.empty()) return rows;
    }
  }
  std::vector<std::uint64_t> rows;
  const std::string value = annotation_text_value(store, annot);
  // Without this exit an empty value would select every option whose text is empty or unreadable.
  if (value.empty()) return rows;
  for (std::size_t k = 0; k < options.size(); ++k) {
    // Equal texts are all selected: options (A) (B) (A) with the value A give rows 0 and 2.
    if (list_option_text(store, options[k]) == value) rows.push_back(k);
  }
  return rows;
}

std::uint64_t list_top_index(pdf::ObjectResolver& store, const pdf::Annot& annot) {
  const std::optional<pdf::Primitive> ti = inherited_field_entry(store, annot, "TI");
  if (!ti) return 0;
  // Passing the single value as a span of one applies the same rules as for /I.
  const std::vector<std::uint64_t> index = lenient_indices(std::span<const pdf::Primitive>(&*ti, 1));
  return index.empty() ? 0 : index.front();
}

void append_list_rows(std::vector<PathCmd>& path, const CtMatrix& t, const AnnotRect& rect,
                      double row_height, std::size_t row_count, std::uint64_t top_index,
                      std::span<const std::uint64_t> rows, ListRowForm form) {
  const double x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, y2 = rect.y2;
  for (const std::uint64_t k : rows) {
    // The second test must precede the subtraction below, which is unsigned and would wrap to a
    // huge place.
    if (k >= row_count || k < top_index) continue;
    const std::uint64_t place = k - top_index;
    // With y2 = 100, rows of 12 and top_index 2, option 3 is in place 1 and spans 88 down to 76. A
    // row height of zero or less puts bottom at or above y2, and the row is skipped.
    double bottom = y2 - (static_cast<double>(place) + 1) * row_height;
    if (bottom >= y2) continue;
    const double top = std::min(bottom + row_height, y2);
    if (top <= y1) continue;
    if (form == ListRowForm::Overlay) {
      append_rect_path(path, t, x1, top, x2, bottom);
      continue;
    }
    bottom = std::max(bottom, y1);
    // Mapping just two corners keeps the sides parallel to the page axes even when `t` rotates.
    const StPos p = transform_point(t, x1, top);
    const StPos q = transform_point(t, x2, bottom);
    path.emplace_back(path_cmd::MoveTo{p.first, p.second});
    path.emplace_back(path_cmd::LineTo{q.first, p.second});
    path.emplace_back(path_cmd::LineTo{q.first, q.second});
    path.emplace_back(path_cmd::LineTo{p.first, q.second});
    path.emplace_back(path_cmd::Close{});
  }
}

std::optional<PathObject> annot_path_object(PageContext& ctx, std::vector<PathCmd> path) {
  if (path.empty()) return std::nullopt;
  const std::optional<StBox> box = path_bbox(path);
  if (!box) return std::nullopt;
  // The box has to be measured before this shift: it keeps the page position as the Boundary,
  // while the commands become relative to its origin.
  shift_path(path, box->x, box->y);
  PathObject object;
  object.props.id = next_id(ctx.resource_registry);
  object.props.boundary = *box;
  object.cmds = std::move(path);
  object.fill = false;
  object.stroke = false;
  return object;
}

}  // namespace ofd::pdf2ofd
