/*
 * Turns a destination value into a page reference and a view, in layers. The two readers that take
 * a whole value resolve it once, unwrap a dictionary through take_d and hand an array to
 * read_dest_array, which takes the page from element 0 and the view's name from element 1.
 * read_view then receives the whole array, so the view's arguments start at index 2. No state is
 * kept between calls, and the first step that fails ends the read with its error.
 */
#include "pdf/object/destination.h"

#include <array>
#include <string_view>

#include "pdf/object/debug_fmt.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

// XYZ's left, top and zoom, the coordinate of FitH, FitBH and FitV: Null
// is absent (unchanged).
PdfResult<std::optional<float>> number_or_null(const Primitive& p) {
  if (p.is_null()) return std::optional<float>();
  // A float has 24 significant bits, so an integer beyond 16777216 may be rounded here.
  if (const auto* i = p.get_if<std::int32_t>()) return std::optional<float>(static_cast<float>(*i));
  if (const auto* f = p.get_if<float>()) return std::optional<float>(*f);
  return pdf_fail(unexpected_primitive("Number | Integer | Null", p));
}

// The view's required number at `index`.
PdfResult<float> required_number(std::span<const Primitive> elements, std::size_t index,
                                 std::source_location site = std::source_location::current()) {
  // The default argument for site is evaluated at the call, so the error carries the place in
  // read_view that asked for the number, not this line.
  if (index >= elements.size()) return pdf_fail(pdf_none_error({}, site));
  return primitive_as_number(elements[index]);
}

PdfResult<DestFit> read_view(std::string_view name, std::span<const Primitive> e) {
  using F = DestFit;
  if (name == "XYZ") {
    // Left and top must be present, though they may be null; zoom may be missing. [page /XYZ 10
    // 20] has 4 elements and gives zoom 0, while [page /XYZ 10] has 3 and fails.
    if (e.size() < 4) return pdf_fail(pdf_none_error());
    auto left = number_or_null(e[2]);
    if (!left) return pdf_fail(std::move(left.error()));
    auto top = number_or_null(e[3]);
    if (!top) return pdf_fail(std::move(top.error()));
    float zoom = 0;
    if (e.size() > 4) {
      auto z = number_or_null(e[4]);
      if (!z) return pdf_fail(std::move(z.error()));
      // A null zoom becomes 0, the same as a missing one, so the result does not tell these apart
      // from a written 0.
      zoom = z->value_or(0.0f);
    }
    return F{F::XYZ{*left, *top, zoom}};
  }
  if (name == "Fit") return F{F::Fit{}};
  if (name == "FitB") return F{F::FitB{}};
  if (name == "FitH" || name == "FitBH" || name == "FitV") {
    if (e.size() < 3) return pdf_fail(pdf_none_error());
    auto v = number_or_null(e[2]);
    if (!v) return pdf_fail(std::move(v.error()));
    if (name == "FitH") return F{F::FitH{*v}};
    if (name == "FitBH") return F{F::FitBH{*v}};
    // The enclosing condition admits three names and two have returned by now, so FitV is what
    // remains. A name added to that condition needs its own return above this one.
    return F{F::FitV{*v}};
  }
  if (name == "FitR") {
    std::array<float, 4> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
      // Elements 2 to 5 fill r[0] to r[3] in array order: [page /FitR 0 10 200 100] gives 0, 10,
      // 200, 100. With 5 elements the read fails at i = 3, index 5.
      auto v = required_number(e, 2 + i);
      if (!v) return pdf_fail(std::move(v.error()));
      r[i] = *v;
    }
    return F{F::FitR{Rectangle{r[0], r[1], r[2], r[3]}}};
  }
  return pdf_fail(PdfReadError::UnknownVariant{"Dest", std::string(name)});
}

// The value of a destination dictionary's /D, or the value itself.
PdfResult<Primitive> take_d(Primitive v) {
  // dict points into v, so v has to stay alive and unmoved until the lookup is done. A value that
  // is no dictionary passes through as it is, and its type is left for the caller to judge.
  auto* dict = v.get_if<Dictionary>();
  if (dict == nullptr) return v;
  return dictionary_require(*dict, "Dest", "D");
}

}  // namespace

PdfResult<Dest> read_dest_array(std::span<const Primitive> elements, ObjectResolver& resolver) {
  if (elements.empty()) return pdf_fail(pdf_none_error());
  auto page = read_option_ref<Page>(elements[0], resolver);
  if (!page) return pdf_fail(std::move(page.error()));
  // Checked after the page is read, so a one-element array with an unreadable page reports the
  // page's error rather than the missing view.
  if (elements.size() < 2) return pdf_fail(pdf_none_error());
  const auto* view_name = elements[1].get_if<Name>();
  if (view_name == nullptr) return pdf_fail(unexpected_primitive("Name", elements[1]));
  auto view = read_view(view_name->text(), elements);
  if (!view) return pdf_fail(std::move(view.error()));
  return Dest{*page, std::move(*view)};
}

PdfResult<Dest> read_dest(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto d = take_d(std::move(*v));
  if (!d) return pdf_fail(std::move(d.error()));
  if (const auto* elements = d->get_if<Array>()) return read_dest_array(*elements, resolver);
  return pdf_fail(pdf_try(unexpected_primitive("Array", *d), {{"p", fmt_debug_primitive(*d)}}));
}

PdfResult<MaybeNamedDest> read_maybe_named_dest(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  // Both name forms are tested before take_d, which consumes v. They count as names when they are
  // the value itself; a string found under a dictionary's /D goes on to the array test below and
  // fails there.
  if (auto* s = v->get_if<PdfString>()) return MaybeNamedDest{std::move(*s)};
  if (const auto* n = v->get_if<Name>()) return MaybeNamedDest{PdfString(n->text())};
  auto d = take_d(std::move(*v));
  if (!d) return pdf_fail(std::move(d.error()));
  if (const auto* elements = d->get_if<Array>()) {
    auto dest = read_dest_array(*elements, resolver);
    if (!dest) return pdf_fail(std::move(dest.error()));
    return MaybeNamedDest{std::move(*dest)};
  }
  return pdf_fail(pdf_try(unexpected_primitive("Array", *d), {{"p", fmt_debug_primitive(*d)}}));
}

}  // namespace ofd::pdf
