/*
 * Reads one form field dictionary into a FieldDictionary and adds up the heap memory such a record
 * holds. The RecordSpec table decides which keys become members, and the readers below it either
 * run that table or wrap it for shared handles and lists of kids. Links to the parent and the kids
 * stay plain references, so reading a field does not recurse through the form's tree. The size
 * function lists the owning members by hand and has to be kept in step with the struct.
 */
#include "pdf/object/form/field.h"

#include <array>
#include <string_view>

#include "pdf/object/name_enum.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_option.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

namespace {

// Positions must match the values of FieldType, as the lookup has nothing else to go by: "Sig" at
// index 3 gives FieldType::Sig.
constexpr std::array<std::string_view, 5> kFieldTypeNames{"Btn", "Tx", "Ch", "Sig", "SigRef"};

using MergedKid = Ref<Merged<FieldDictionary, Annot>>;

}  // namespace

template <>
struct RecordSpec<FieldDictionary> {
  using F = FieldDictionary;
  static constexpr std::string_view name = "FieldDictionary";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // A key named here no longer reaches `other`. Adding an entry for /AP, say, would take it away
    // from code that looks it up there. /Kids can be a plain field although many fields have none,
    // because its reader does not fail.
    static const auto f = std::tuple{
        optional_field("FT", "typ", "Option < FieldType >", &F::typ,
                       &read_option<FieldType, &without_resolver<FieldType, &read_field_type>>),
        optional_field("Parent", "parent", "Option < Ref < FieldDictionary > >", &F::parent,
                       &read_option_ref<FieldDictionary>),
        plain_field("Kids", "kids", "TolerantRefs < Ref < Merged < FieldDictionary, Annot > > >",
                    &F::kids, &read_tolerant_refs_ref_merged_field_dictionary_annot),
        optional_field("T", "name", "Option < PdfString >", &F::name, read_option_pdf_string),
        optional_field("TU", "alt_name", "Option < PdfString >", &F::alt_name,
                       read_option_pdf_string),
        optional_field("TM", "mapping_name", "Option < PdfString >", &F::mapping_name,
                       read_option_pdf_string),
        defaulted_field("Ff", "flags", &F::flags, &read_u32, 0u),
        defaulted_field("SigFlags", "sig_flags", &F::sig_flags, &read_u32, 0u),
        raw_field("V", "value", &F::value),
        optional_field("DA", "default_appearance", "Option < PdfString >",
                       &F::default_appearance, read_option_pdf_string),
        raw_field("DV", "default_value", &F::default_value),
        optional_field("DR", "default_resources", "Option < MaybeRef < Resources > >",
                       &F::default_resources, read_option_maybe_ref_resources),
        optional_field("AA", "actions", "Option < Dictionary >", &F::actions,
                       read_option_dictionary),
        optional_field("Rect", "rect", "Option < Rectangle >", &F::rect, read_option_rectangle),
        optional_field("MaxLen", "max_len", "Option < u32 >", &F::max_len, read_option_u32),
        optional_field("Subtype", "subtype", "Option < Name >", &F::subtype, read_option_name),
        rest_field("other", &F::other)};
    return f;
  }
};

PdfResult<FieldType> read_field_type(Primitive value) {
  return read_enum_by_name<FieldType>(value, kFieldTypeNames, "FieldType");
}

PdfResult<FieldDictionary> read_field_dictionary(Primitive value, ObjectResolver& resolver) {
  return read_record<FieldDictionary>(std::move(value), resolver);
}

PdfResult<RcRef<FieldDictionary>> read_rc_ref_field_dictionary(Primitive value,
                                                               ObjectResolver& resolver) {
  // read_field_dictionary is the reader for a dictionary found in place; a reference goes through
  // the typed fetch and CachedType, which ends in the same function.
  return read_rc_ref<FieldDictionary, &read_field_dictionary>(std::move(value), resolver);
}

PdfResult<TolerantRefs<MergedKid>> read_tolerant_refs_ref_merged_field_dictionary_annot(
    Primitive value, ObjectResolver& resolver) {
  // Merged is declared but has no definition, so the element reader must be read_ref, which keeps
  // the reference and needs no complete target type.
  return read_tolerant_refs<MergedKid, &read_ref<Merged<FieldDictionary, Annot>>>(std::move(value),
                                                                                   resolver);
}

// Sizes of the members themselves are left to the caller; only memory behind them is added.
std::size_t heap_size_field_dictionary(const FieldDictionary& f) {
  // Capacity is used, not size, because a vector keeps its spare slots allocated: 3 kids in a
  // buffer for 4 count as 4 handles.
  std::size_t size = f.kids.capacity() * sizeof(MergedKid);
  // The loop runs over pointers to the optionals, so *s asks whether a string is present and **s
  // is the string. A new PdfString member has to be added to this list to be counted.
  for (const auto* s : {&f.name, &f.alt_name, &f.mapping_name, &f.default_appearance}) {
    if (*s) size += heap_size_pdf_string(**s);
  }
  size += heap_size_primitive(f.value) + heap_size_primitive(f.default_value);
  if (f.actions) size += heap_size_dictionary(*f.actions);
  if (f.subtype) size += heap_size_name(*f.subtype);
  return size + heap_size_dictionary(f.other);
}

}  // namespace ofd::pdf
