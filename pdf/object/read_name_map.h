// Name-map readers: a dictionary whose keys are resource names (XObject,
// Font, ColorSpace, ExtGState, Properties, Pattern, crypt filters, ...) to
// a map from Name to a typed value, by one rule over a value reader.
//
//   Null        the empty map;
//   Dictionary  every entry: a copy of its value read by the value reader;
//               the first failure is the whole map's error, unwrapped and
//               without the key (no partial map, nothing skipped);
//   Reference   resolved (kinds ANY, chains within kMaxReferenceChain) and
//               read again by this rule;
//   otherwise   UnexpectedPrimitive "Dictionary".
//
// The resource maps read by read_name_map_dropping_bad_if_tolerant: the same
// rule, but under the tolerant open option an entry that does not read is
// dropped alone, and a map that does not resolve or is no dictionary is the
// empty map. One unreadable colour space or graphics state then costs its
// own name only, not the resource dictionary and the page that holds it.
#pragma once

#include <map>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/lazy.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T>
using NameMap = std::map<Name, T, std::less<>>;

template <class T, ValueReader<T> Read>
PdfResult<NameMap<T>> read_name_map(Primitive value, ObjectResolver& resolver) {
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  NameMap<T> out;
  if (v->is_null()) return out;
  const auto* dict = v->get_if<Dictionary>();
  if (dict == nullptr) {
    return pdf_fail(unexpected_primitive("Dictionary", *v));
  }
  for (const DictEntry& entry : *dict) {
    auto item = Read(Primitive(entry.value), resolver);
    if (!item) return pdf_fail(std::move(item.error()));
    out.insert_or_assign(entry.key, std::move(*item));
  }
  return out;
}

template <class T, ValueReader<T> Read>
PdfResult<NameMap<T>> read_name_map_dropping_bad_if_tolerant(Primitive value,
                                                            ObjectResolver& resolver) {
  if (!resolver.parse_options().tolerate_optional_errors) {
    return read_name_map<T, Read>(std::move(value), resolver);
  }
  NameMap<T> out;
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return out;
  const auto* dict = v->get_if<Dictionary>();
  if (dict == nullptr) return out;
  for (const DictEntry& entry : *dict) {
    if (auto item = Read(Primitive(entry.value), resolver)) {
      out.insert_or_assign(entry.key, std::move(*item));
    }
  }
  return out;
}

// The resource maps (each by the rule for resource maps above).
//
// Typed references, not resolved (XObject and Pattern maps): a reference to
// a missing object is kept and fails only when fetched.
template <class T>
PdfResult<NameMap<Ref<T>>> read_name_map_ref(Primitive value, ObjectResolver& resolver) {
  return read_name_map_dropping_bad_if_tolerant<Ref<T>, &read_ref<T>>(std::move(value), resolver);
}

// Values stored unread (the font map): any value is accepted here.
template <class T>
PdfResult<NameMap<Lazy<T>>> read_name_map_lazy(Primitive value, ObjectResolver& resolver) {
  return read_name_map_dropping_bad_if_tolerant<Lazy<T>, &read_lazy<T>>(std::move(value), resolver);
}

inline PdfResult<NameMap<MaybeRef<Dictionary>>> read_name_map_maybe_ref_dictionary(
    Primitive value, ObjectResolver& resolver) {
  return read_name_map_dropping_bad_if_tolerant<MaybeRef<Dictionary>, &read_maybe_ref_dictionary>(
      std::move(value), resolver);
}

}  // namespace ofd::pdf
