// List readers: any value found under a list-valued key to a list of typed
// elements, by one rule (read_vec) over an element reader.
//
//   Null       the empty list;
//   Array      each element by the element reader, in order; the first
//              failure is the result (no partial list, no skipped element);
//   Reference  resolved (kinds ANY, chains within kMaxReferenceChain) and
//              the result read again by this rule as a whole;
//   otherwise  one element: a list of one, or the element's failure.
//
// Errors are not wrapped here; the record that owns the list adds its
// FromPrimitive. The optional dictionary is the one element type that
// tolerates bad elements (by the Option rule).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T, ValueReader<T> Item>
PdfResult<std::vector<T>> read_vec(Primitive value, ObjectResolver& resolver) {
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  std::vector<T> out;
  if (v->is_null()) return out;
  if (auto* elements = v->get_if<Array>()) {
    out.reserve(elements->size());
    for (Primitive& e : *elements) {
      auto item = Item(std::move(e), resolver);
      if (!item) return pdf_fail(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  auto item = Item(std::move(*v), resolver);
  if (!item) return pdf_fail(std::move(item.error()));
  out.push_back(std::move(*item));
  return out;
}

// The members. Names: a reference resolved once, then a Name, or a String
// as text (read_name).
template <class T>
PdfResult<std::vector<Ref<T>>> read_vec_ref(Primitive value, ObjectResolver& resolver) {
  return read_vec<Ref<T>, &read_ref<T>>(std::move(value), resolver);
}
PdfResult<std::vector<std::optional<Dictionary>>> read_vec_option_dictionary(
    Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<Dictionary>> read_vec_dictionary(Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<Name>> read_vec_name(Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<Primitive>> read_vec_primitive(Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<float>> read_vec_f32(Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<std::size_t>> read_vec_usize(Primitive value, ObjectResolver& resolver);
PdfResult<std::vector<std::uint32_t>> read_vec_u32(Primitive value, ObjectResolver& resolver);

// The /Kids of a number- or name-tree node: a reference is resolved once,
// the result must be an Array (else UnexpectedPrimitive "Array"), and every
// item a Reference, kept unresolved in order (the first that is not fails
// with Try around UnexpectedPrimitive "Reference").
PdfResult<std::vector<PlainRef>> read_tree_kids(Primitive value, ObjectResolver& resolver);
// The strings of an array (the trailer's ID): any other element, a
// reference included, is dropped silently; not an array: empty.
std::vector<PdfString> read_vec_pdf_string_lenient(Primitive value);

}  // namespace ofd::pdf
