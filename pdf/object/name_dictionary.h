// The name dictionary (the catalog's /Names, ISO 32000-1 7.7.4): the roots
// of the document's name trees, each read with the value type of its
// leaves.
//
// Eight optional fields, no type check, keys no field names (/XFAResources
// and the rest) dropped. Each tree root is read in place (a reference to it
// is resolved, not fetched), except the JavaScript tree, which is a
// MaybeRef: fetched through the typed fetch when given by reference. A tree
// that fails is none under the tolerant open option; otherwise the record
// fails with the field's FromPrimitive. One bad leaf of EmbeddedFiles fails
// that whole tree; one bad leaf of Dests is none by itself under the
// tolerant option.
#pragma once

#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/name_tree.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

struct NameDictionary {
  std::optional<NameTreePrimitive> pages;                     // /Pages
  std::optional<NameTreeOptionDest> dests;                    // /Dests
  std::optional<NameTreePrimitive> ap;                        // /AP
  std::optional<MaybeRef<NameTreeMaybeRefAction>> javascript; // /JavaScript
  std::optional<NameTreePrimitive> templates;                 // /Templates
  std::optional<NameTreePrimitive> ids;                       // /IDS
  std::optional<NameTreePrimitive> urls;                      // /URLS
  std::optional<NameTreeFileSpec> embedded_files;             // /EmbeddedFiles
};

PdfResult<NameDictionary> read_name_dictionary(Primitive value, ObjectResolver& resolver);
// A reference through the typed fetch (indirect), else read in place.
PdfResult<MaybeRef<NameDictionary>> read_maybe_ref_name_dictionary(Primitive value,
                                                                   ObjectResolver& resolver);
inline constexpr ValueReader<std::optional<MaybeRef<NameDictionary>>>
    read_option_maybe_ref_name_dictionary =
        &read_option<MaybeRef<NameDictionary>, &read_maybe_ref_name_dictionary>;

std::size_t heap_size_name_dictionary(const NameDictionary& d);

template <>
struct CachedType<NameDictionary> {
  static constexpr std::string_view type_name = "pdf::object::types::NameDictionary";
  static PdfResult<NameDictionary> read(Primitive value, ObjectResolver& resolver) {
    return read_name_dictionary(std::move(value), resolver);
  }
  static std::size_t heap_size(const NameDictionary& d) { return heap_size_name_dictionary(d); }
};

}  // namespace ofd::pdf
