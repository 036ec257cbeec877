// FieldDictionary: one field of an interactive form (ISO 32000-1 12.7.3).
//
// Only the field's own dictionary is read; nothing is inherited, so a kid
// that leaves /FT, /Ff, /V, /DV or /DA to its parent has them absent. The
// field tree is not walked: /Parent and each of /Kids are references kept
// unresolved, and /Kids is a tolerant list (a kid that is not a reference
// is dropped silently). /Ff and /SigFlags default to 0 and a bad value
// fails the field whatever the open options say. /V and /DV are kept
// exactly as found, a reference included.
//
// A terminal field may be its own widget annotation: /Rect and /Subtype are
// then read here and the other annotation keys (/AP, /AS, /MK, /F, /P, ...)
// stay in `other`, with /Type and every key no field names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/resources.h"
#include "pdf/object/tolerant_refs.h"

namespace ofd::pdf {

struct Annot;

// A dictionary that is a field and its widget annotation at once: what a
// field's kids refer to. Only named as the target of a typed reference.
template <class A, class B>
struct Merged;

enum class FieldType : std::uint8_t {
  Btn = 0,     // button
  Tx = 1,      // text
  Ch = 2,      // choice
  Sig = 3,     // signature
  SigRef = 4,  // signature reference
};

struct FieldDictionary {
  std::optional<FieldType> typ;
  std::optional<Ref<FieldDictionary>> parent;
  TolerantRefs<Ref<Merged<FieldDictionary, Annot>>> kids;
  std::optional<PdfString> name;          // /T, the partial field name
  std::optional<PdfString> alt_name;      // /TU
  std::optional<PdfString> mapping_name;  // /TM
  std::uint32_t flags = 0;                // /Ff
  std::uint32_t sig_flags = 0;
  Primitive value;  // /V as found; Null when absent
  std::optional<PdfString> default_appearance;
  Primitive default_value;  // /DV as found; Null when absent
  std::optional<MaybeRef<Resources>> default_resources;
  std::optional<Dictionary> actions;  // /AA, unread
  std::optional<Rectangle> rect;
  std::optional<std::uint32_t> max_len;
  std::optional<Name> subtype;
  Dictionary other;
};

// A Name, matched exactly; a reference is not followed.
PdfResult<FieldType> read_field_type(Primitive value);
PdfResult<FieldDictionary> read_field_dictionary(Primitive value, ObjectResolver& resolver);
// A Reference through the typed fetch, a Dictionary read in place under
// kDirectObjectRef; anything else UnexpectedPrimitive "Reference".
PdfResult<RcRef<FieldDictionary>> read_rc_ref_field_dictionary(Primitive value,
                                                               ObjectResolver& resolver);
// A field's /Kids: the references, not followed; never fails.
PdfResult<TolerantRefs<Ref<Merged<FieldDictionary, Annot>>>>
read_tolerant_refs_ref_merged_field_dictionary_annot(Primitive value, ObjectResolver& resolver);

std::size_t heap_size_field_dictionary(const FieldDictionary& f);

template <>
struct CachedType<FieldDictionary> {
  static constexpr std::string_view type_name = "pdf::object::types::FieldDictionary";
  static PdfResult<FieldDictionary> read(Primitive value, ObjectResolver& resolver) {
    return read_field_dictionary(std::move(value), resolver);
  }
  static std::size_t heap_size(const FieldDictionary& f) { return heap_size_field_dictionary(f); }
};

}  // namespace ofd::pdf
