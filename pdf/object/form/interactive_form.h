// InteractiveFormDictionary: a document's interactive form, the catalog's
// /AcroForm (ISO 32000-1 12.7.2).
//
// /Fields and /CO are tolerant lists of shared field records: an entry
// that does not read (a missing object, a field with a bad /Ff, a number)
// is dropped silently and the others stay; [1 0 R 1 0 R] gives two entries
// sharing one cached record; an inline field dictionary is read in place
// under kDirectObjectRef. /Fields absent is the empty list, /CO absent is
// none and /CO [] an empty list. /NeedAppearances (default false) and
// /SigFlags (default 0) fail the whole form when present and bad, whatever
// the open options say. /XFA is kept raw. Other keys are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/form/field.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/resources.h"
#include "pdf/object/tolerant_refs.h"

namespace ofd::pdf {

struct InteractiveFormDictionary {
  TolerantRefs<RcRef<FieldDictionary>> fields;
  bool need_appearences = false;  // /NeedAppearances
  std::uint32_t sig_flags = 0;
  std::optional<TolerantRefs<RcRef<FieldDictionary>>> co;  // calculation order
  std::optional<MaybeRef<Resources>> dr;
  std::optional<PdfString> da;
  std::optional<std::int32_t> q;
  std::optional<Primitive> xfa;
};

PdfResult<InteractiveFormDictionary> read_interactive_form_dictionary(Primitive value,
                                                                      ObjectResolver& resolver);
// /Fields and /CO: never fails.
PdfResult<TolerantRefs<RcRef<FieldDictionary>>> read_tolerant_refs_rc_ref_field_dictionary(
    Primitive value, ObjectResolver& resolver);

inline constexpr ValueReader<std::optional<InteractiveFormDictionary>>
    read_option_interactive_form_dictionary =
        &read_option<InteractiveFormDictionary, &read_interactive_form_dictionary>;
inline constexpr ValueReader<std::optional<TolerantRefs<RcRef<FieldDictionary>>>>
    read_option_tolerant_refs_rc_ref_field_dictionary =
        &read_option<TolerantRefs<RcRef<FieldDictionary>>,
                     &read_tolerant_refs_rc_ref_field_dictionary>;

// What the form owns (the field records are shared and count nothing).
std::size_t heap_size_interactive_form_dictionary(const InteractiveFormDictionary& f);

}  // namespace ofd::pdf
