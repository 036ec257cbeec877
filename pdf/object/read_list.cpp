/*
 * Fixes the element type of read_vec for the lists that records hold, and adds two readers with
 * rules of their own. The tree reader resolves the list but none of its items, which leaves the
 * caller to fetch nodes one at a time. The string reader takes no resolver and has no way to fail.
 */
#include "pdf/object/read_list.h"

namespace ofd::pdf {

// Each element fills one slot, even when the Option rule turns it into none, so positions still
// match the source array.
PdfResult<std::vector<std::optional<Dictionary>>> read_vec_option_dictionary(
    Primitive value, ObjectResolver& resolver) {
  return read_vec<std::optional<Dictionary>, &read_option<Dictionary, &read_dictionary>>(
      std::move(value), resolver);
}

PdfResult<std::vector<Dictionary>> read_vec_dictionary(Primitive value, ObjectResolver& resolver) {
  return read_vec<Dictionary, &read_dictionary>(std::move(value), resolver);
}

PdfResult<std::vector<Name>> read_vec_name(Primitive value, ObjectResolver& resolver) {
  return read_vec<Name, &read_name>(std::move(value), resolver);
}

PdfResult<std::vector<Primitive>> read_vec_primitive(Primitive value, ObjectResolver& resolver) {
  return read_vec<Primitive, &read_primitive>(std::move(value), resolver);
}

// A bare 3 gives the list {3.0}; [1 2.5] gives {1.0, 2.5}.
PdfResult<std::vector<float>> read_vec_f32(Primitive value, ObjectResolver& resolver) {
  return read_vec<float, &read_f32>(std::move(value), resolver);
}

PdfResult<std::vector<std::size_t>> read_vec_usize(Primitive value, ObjectResolver& resolver) {
  return read_vec<std::size_t, &read_usize>(std::move(value), resolver);
}

PdfResult<std::vector<std::uint32_t>> read_vec_u32(Primitive value, ObjectResolver& resolver) {
  return read_vec<std::uint32_t, &read_u32>(std::move(value), resolver);
}

// Stricter than read_vec: Null and a lone reference to a node are errors here, not an empty list
// or a list of one.
PdfResult<std::vector<PlainRef>> read_tree_kids(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  const auto* list = v->get_if<Array>();
  if (list == nullptr) return pdf_fail(unexpected_primitive("Array", *v));
  std::vector<PlainRef> out;
  out.reserve(list->size());
  for (const Primitive& kid : *list) {
    const auto* r = kid.get_if<PlainRef>();
    // [4 0 R 7] fails at the 7, and the reference already collected is dropped with the list.
    if (r == nullptr) return pdf_fail(pdf_try(unexpected_primitive("Reference", kid)));
    out.push_back(*r);
  }
  return out;
}

// Takes the value by copy or move so that the strings can be moved out of its array.
std::vector<PdfString> read_vec_pdf_string_lenient(Primitive value) {
  std::vector<PdfString> out;
  auto* elements = value.get_if<Array>();
  if (elements == nullptr) return out;
  for (Primitive& e : *elements) {
    if (auto* s = e.get_if<PdfString>()) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace ofd::pdf
