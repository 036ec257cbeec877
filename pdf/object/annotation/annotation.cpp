/*
 * Reads an annotation dictionary into an Annot, and a page's /Annots value into the list of its
 * annotations. RecordSpec<Annot> names the reader of each key and read_annot runs it through
 * read_record; read_maybe_ref_annot adds the choice between inline and by reference, and the list
 * reader applies that to the elements. load_lazy_annots is the way in from a page and turns an
 * absent list object into an empty list.
 */
#include "pdf/object/annotation/annotation.h"

#include <array>
#include <string_view>

#include "pdf/object/name_enum.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/small_values.h"
#include "pdf/object/tolerant_refs.h"

namespace ofd::pdf {

namespace {

// Order must match HighlightingMode, since the position found becomes the value: "Push" at index 3
// is HighlightingMode::Push.
constexpr std::array<std::string_view, 5> kHighlightingModeNames{"None", "Invert", "Outline",
                                                                 "Push", "Toggle"};

// A reference is kept as it is, never followed.
PdfResult<PlainRef> read_plain_ref(Primitive value, ObjectResolver&) {
  if (const auto* r = value.get_if<PlainRef>()) return *r;
  // A parent written in place fails here. As a reference is returned unread, a parent whose kids
  // point back to this annotation starts no loop.
  return pdf_fail(unexpected_primitive("Reference", value));
}

}  // namespace

template <>
struct RecordSpec<Annot> {
  using A = Annot;
  static constexpr std::string_view name = "Annot";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Annot", false}}};
  static const auto& fields() {
    // read_highlighting_mode takes no resolver, so without_resolver gives it the two-argument
    // shape that read_option expects. Border, C and InkList arrive as raw primitives, so code that
    // uses them must check their shape first.
    static const auto f = std::tuple{
        plain_field("Subtype", "subtype", "Name", &A::subtype, &read_name),
        optional_field("Rect", "rect", "Option < Rectangle >", &A::rect, read_option_rectangle),
        optional_field("Contents", "contents", "Option < PdfString >", &A::contents,
                       read_option_pdf_string),
        optional_field("P", "page", "Option < PageRc >", &A::page,
                       &read_option<PageRc, &read_page_rc>),
        optional_field("NM", "annotation_name", "Option < PdfString >", &A::annotation_name,
                       read_option_pdf_string),
        optional_field("M", "date", "Option < Date >", &A::date, read_option_date),
        defaulted_field("F", "annot_flags", &A::annot_flags, &read_u32, 0u),
        optional_field("A", "action", "Option < MaybeRef < Action > >", &A::action,
                       &read_option<MaybeRef<Action>, &read_maybe_ref_action>),
        optional_field("AP", "appearance_streams", "Option < MaybeRef < AppearanceStreams > >",
                       &A::appearance_streams, read_option_maybe_ref_appearance_streams),
        optional_field("MK", "appearance_characteristics",
                       "Option < MaybeRef < AppearanceCharacteristic > >",
                       &A::appearance_characteristics,
                       read_option_maybe_ref_appearance_characteristic),
        optional_field("AS", "appearance_state", "Option < Name >", &A::appearance_state,
                       read_option_name),
        optional_field("Border", "border", "Option < Primitive >", &A::border,
                       read_option_primitive),
        optional_field("C", "color", "Option < Primitive >", &A::color, read_option_primitive),
        optional_field("InkList", "ink_list", "Option < Primitive >", &A::ink_list,
                       read_option_primitive),
        optional_field("L", "line", "Option < Vec < f32 > >", &A::line, read_option_vec_f32),
        optional_field("Parent", "parent", "Option < PlainRef >", &A::parent,
                       &read_option<PlainRef, &read_plain_ref>),
        optional_field(
            "H", "highlighting_mode", "Option < HighlightingMode >", &A::highlighting_mode,
            &read_option<HighlightingMode,
                         &without_resolver<HighlightingMode, &read_highlighting_mode>>),
        rest_field("other", &A::other)};
    return f;
  }
};

PdfResult<HighlightingMode> read_highlighting_mode(Primitive value) {
  return read_enum_by_name<HighlightingMode>(value, kHighlightingModeNames, "HighlightingMode");
}

PdfResult<Annot> read_annot(Primitive value, ObjectResolver& resolver) {
  return read_record<Annot>(std::move(value), resolver);
}

PdfResult<MaybeRef<Annot>> read_maybe_ref_annot(Primitive value, ObjectResolver& resolver) {
  return read_maybe_ref<Annot, &read_annot>(std::move(value), resolver);
}

PdfResult<AnnotList> read_vec_maybe_ref_annot(Primitive value, ObjectResolver& resolver) {
  return read_tolerant_refs<MaybeRef<Annot>, &read_maybe_ref_annot>(std::move(value), resolver);
}

PdfResult<MaybeRef<AnnotList>> load_lazy_annots(const Lazy<AnnotList>& annots,
                                                ObjectResolver& resolver) {
  // A copy of the raw value is read and the Lazy stays untouched, so a later call starts from the
  // same value.
  auto list =
      read_maybe_ref<AnnotList, &read_vec_maybe_ref_annot>(Primitive(annots.raw()), resolver);
  // /Annots naming a free or missing object is no list, as null is.
  if (!list && is_absent_object_error(list.error())) {
    // A default Primitive is null. Running the same reader on it yields the empty list in the same
    // MaybeRef form: /Annots 12 0 R with object 12 free fails above, then gives a list with no
    // entries here.
    return read_maybe_ref<AnnotList, &read_vec_maybe_ref_annot>(Primitive(), resolver);
  }
  return list;
}

// Counts memory held outside the struct itself. The values of /P, /A, /AP and /MK are not added,
// so the figure does not cover the page, action or appearances they lead to.
std::size_t heap_size_annot(const Annot& a) {
  std::size_t size = heap_size_name(a.subtype);
  for (const auto* s : {&a.contents, &a.annotation_name}) {
    if (*s) size += heap_size_pdf_string(**s);
  }
  if (a.appearance_state) size += heap_size_name(*a.appearance_state);
  for (const auto* p : {&a.border, &a.color, &a.ink_list}) {
    if (*p) size += heap_size_primitive(**p);
  }
  // Capacity, not size, is what the vector has allocated: room for 4 floats of 4 bytes is 16 bytes
  // even if fewer are in use.
  if (a.line) size += a.line->capacity() * sizeof(float);
  return size + heap_size_dictionary(a.other);
}

}  // namespace ofd::pdf
