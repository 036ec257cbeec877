/*
 * Reads the interactive form dictionary into a typed record and adds up heap memory the record
 * holds. The RecordSpec table sends /Fields and /CO through the same list reader, whose elements
 * are read by read_rc_ref_field_dictionary, so both lists hold shared handles to field records.
 * One damaged field therefore costs its own entry and not the whole form.
 */
#include "pdf/object/form/interactive_form.h"

#include <array>
#include <string_view>

#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

template <>
struct RecordSpec<InteractiveFormDictionary> {
  using F = InteractiveFormDictionary;
  static constexpr std::string_view name = "InteractiveFormDictionary";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // /CO goes through the option wrapper and /Fields does not, so only /CO can tell a missing
    // list from an empty one. /XFA stays a Primitive, with no check of its kind at this point.
    static const auto f = std::tuple{
        plain_field("Fields", "fields", "TolerantRefs < RcRef < FieldDictionary > >", &F::fields,
                    &read_tolerant_refs_rc_ref_field_dictionary),
        defaulted_field("NeedAppearances", "need_appearences", &F::need_appearences, &read_bool,
                        false),
        defaulted_field("SigFlags", "sig_flags", &F::sig_flags, &read_u32, 0u),
        optional_field("CO", "co", "Option < TolerantRefs < RcRef < FieldDictionary > > >", &F::co,
                       read_option_tolerant_refs_rc_ref_field_dictionary),
        optional_field("DR", "dr", "Option < MaybeRef < Resources > >", &F::dr,
                       read_option_maybe_ref_resources),
        optional_field("DA", "da", "Option < PdfString >", &F::da, read_option_pdf_string),
        optional_field("Q", "q", "Option < i32 >", &F::q, read_option_i32),
        optional_field("XFA", "xfa", "Option < Primitive >", &F::xfa, read_option_primitive)};
    return f;
  }
};

PdfResult<InteractiveFormDictionary> read_interactive_form_dictionary(Primitive value,
                                                                      ObjectResolver& resolver) {
  return read_record<InteractiveFormDictionary>(std::move(value), resolver);
}

PdfResult<TolerantRefs<RcRef<FieldDictionary>>> read_tolerant_refs_rc_ref_field_dictionary(
    Primitive value, ObjectResolver& resolver) {
  return read_tolerant_refs<RcRef<FieldDictionary>, &read_rc_ref_field_dictionary>(
      std::move(value), resolver);
}

std::size_t heap_size_interactive_form_dictionary(const InteractiveFormDictionary& f) {
  // The handles are counted, by capacity, but not the records they point to. A field named in both
  // /Fields and /CO would otherwise be counted twice.
  std::size_t size = f.fields.capacity() * sizeof(RcRef<FieldDictionary>);
  if (f.co) size += f.co->capacity() * sizeof(RcRef<FieldDictionary>);
  if (f.da) size += heap_size_pdf_string(*f.da);
  if (f.xfa) size += heap_size_primitive(*f.xfa);
  return size;
}

}  // namespace ofd::pdf
