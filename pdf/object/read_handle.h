// Shared-handle readers: a record reached by reference (typed fetch, shared
// through the object cache) or written in place.
//
//   read_rc_ref<T, Read>     Reference: the typed fetch of T; Dictionary: T
//                            read in place, shared under kDirectObjectRef;
//                            anything else: UnexpectedPrimitive "Reference".
//   read_maybe_ref<T, Read>  Reference: the typed fetch (indirect form);
//                            anything else: Read on the value (direct form).
//
// Errors of the fetch and of T's reader pass unchanged (the cache's
// "Recursive reference" included).
#pragma once

#include <memory>
#include <string>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T, ValueReader<T> Read>
PdfResult<RcRef<T>> read_rc_ref(Primitive value, ObjectResolver& resolver) {
  if (const auto* r = value.get_if<PlainRef>()) return resolver.resolve<T>(*r);
  if (value.get_if<Dictionary>() == nullptr) {
    return pdf_fail(unexpected_primitive("Reference", value));
  }
  auto record = Read(std::move(value), resolver);
  if (!record) return pdf_fail(std::move(record.error()));
  return RcRef<T>{std::make_shared<const T>(std::move(*record)), kDirectObjectRef};
}

template <class T, ValueReader<T> Read>
PdfResult<MaybeRef<T>> read_maybe_ref(Primitive value, ObjectResolver& resolver) {
  if (const auto* r = value.get_if<PlainRef>()) {
    auto fetched = resolver.resolve<T>(*r);
    if (!fetched) return pdf_fail(std::move(fetched.error()));
    return MaybeRef<T>::indirect(std::move(*fetched));
  }
  auto record = Read(std::move(value), resolver);
  if (!record) return pdf_fail(std::move(record.error()));
  return MaybeRef<T>::direct(std::move(*record));
}

// A plain dictionary is a cached type of its own (catalog Dests, resource
// Properties).
template <>
struct CachedType<Dictionary> {
  static constexpr std::string_view type_name = "pdf::Dictionary";
  static PdfResult<Dictionary> read(Primitive value, ObjectResolver& resolver) {
    return read_dictionary(std::move(value), resolver);
  }
  static std::size_t heap_size(const Dictionary& d) { return heap_size_dictionary(d); }
};

PdfResult<MaybeRef<Dictionary>> read_maybe_ref_dictionary(Primitive value,
                                                          ObjectResolver& resolver);

}  // namespace ofd::pdf
