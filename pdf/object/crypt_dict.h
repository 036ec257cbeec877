// The Encrypt dictionary and its crypt filters as records.
//
// Every Encrypt dictionary is read as the standard security handler's: the
// /Filter naming the handler is not looked at. CryptDict has no /Type
// check; a crypt filter's /Type, when present, must be /CryptFilter. CFM and
// AuthEvent take only a Name (a reference is refused like any other kind).
#pragma once

#include <map>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/crypt/security_handler.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

PdfResult<CryptDict> read_crypt_dict(Primitive value, ObjectResolver& resolver);
PdfResult<CryptFilter> read_crypt_filter(Primitive value, ObjectResolver& resolver);
// /CF: Null the empty map; a Dictionary one filter per entry, the first
// failing entry failing the map; a reference resolved and read again.
PdfResult<std::map<Name, CryptFilter>> read_name_map_crypt_filter(Primitive value,
                                                                  ObjectResolver& resolver);
PdfResult<CryptMethod> read_crypt_method(Primitive value, ObjectResolver& resolver);
PdfResult<AuthEvent> read_auth_event(Primitive value, ObjectResolver& resolver);

template <>
struct CachedType<CryptDict> {
  static constexpr std::string_view type_name = "pdf::object::encryption::CryptDict";
  static PdfResult<CryptDict> read(Primitive value, ObjectResolver& resolver) {
    return read_crypt_dict(std::move(value), resolver);
  }
  static std::size_t heap_size(const CryptDict& d) {
    return d.o.size() + d.u.size() + (d.oe ? d.oe->size() : 0) + (d.ue ? d.ue->size() : 0) +
           d.crypt_filters.size() * (sizeof(Name) + sizeof(CryptFilter));
  }
};

}  // namespace ofd::pdf
