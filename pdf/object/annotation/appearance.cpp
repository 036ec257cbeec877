/*
 * Reads the two appearance records of an annotation: the streams that draw it, and the colours,
 * captions and icon of a widget. Each stream slot goes through read_appearance_stream_entry, which
 * yields one form or a map from state name to further entries and calls itself for the values of
 * that map. The read_maybe_ref wrappers let a slot or a whole record be given inline or by
 * reference. The heap size functions follow the same shapes, so a new alternative in an entry or a
 * colour needs a matching case there.
 */
#include "pdf/object/annotation/appearance.h"

#include <array>
#include <string_view>

#include "pdf/object/read_handle.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

template <>
struct RecordSpec<AppearanceStreams> {
  using A = AppearanceStreams;
  static constexpr std::string_view name = "AppearanceStreams";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // /N is the one slot that must be present. A missing /R or /D stays empty and is not filled
    // from /N here, so code that draws those states has to handle the gap.
    static const auto f = std::tuple{
        plain_field("N", "normal", "MaybeRef < AppearanceStreamEntry >", &A::normal,
                    &read_maybe_ref_appearance_stream_entry),
        optional_field("R", "rollover", "Option < MaybeRef < AppearanceStreamEntry > >",
                       &A::rollover, read_option_maybe_ref_appearance_stream_entry),
        optional_field("D", "down", "Option < MaybeRef < AppearanceStreamEntry > >", &A::down,
                       read_option_maybe_ref_appearance_stream_entry)};
    return f;
  }
};

template <>
struct RecordSpec<AppearanceCharacteristic> {
  using C = AppearanceCharacteristic;
  static constexpr std::string_view name = "AppearanceCharacteristic";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // /R is a rotation in this record, while in AppearanceStreams the same key is the rollover
    // slot. Without /R the rotation is 0.
    static const auto f = std::tuple{
        defaulted_field("R", "rotation", &C::rotation, &read_u32, 0u),
        optional_field("BC", "border_color", "Option < Color >", &C::border_color,
                       read_option_color),
        optional_field("BG", "background_color", "Option < Color >", &C::background_color,
                       read_option_color),
        optional_field("CA", "caption", "Option < PdfString >", &C::caption,
                       read_option_pdf_string),
        optional_field("RC", "rollover_caption", "Option < PdfString >", &C::rollover_caption,
                       read_option_pdf_string),
        optional_field("AC", "alternate_caption", "Option < PdfString >", &C::alternate_caption,
                       read_option_pdf_string),
        optional_field("TP", "text_position", "Option < i32 >", &C::text_position,
                       read_option_i32),
        optional_field("I", "icon", "Option < Ref < FormXObject > >", &C::icon,
                       &read_option_ref<FormXObject>)};
    return f;
  }
};

// The shape of the value picks the alternative: a stream is a single form, a dictionary is a map
// of states, a reference is a form to fetch. For a check box, << /Yes 7 0 R /Off 8 0 R >> becomes
// a Dict with two states, each a Single holding its fetched form.
PdfResult<AppearanceStreamEntry> read_appearance_stream_entry(Primitive value,
                                                              ObjectResolver& resolver) {
  using Entry = AppearanceStreamEntry;
  if (value.get_if<PdfStream>() != nullptr) {
    auto form = read_form_xobject(std::move(value), resolver);
    if (!form) return pdf_fail(std::move(form.error()));
    return Entry{Entry::Single::direct(std::move(*form))};
  }
  if (value.get_if<Dictionary>() != nullptr) {
    auto states = read_name_map<Entry, &read_appearance_stream_entry>(std::move(value), resolver);
    // An error reported by the map reader fails the whole entry, unlike the page's annotation
    // list, where a bad element is dropped alone.
    if (!states) return pdf_fail(std::move(states.error()));
    // Built in place: from a temporary Entry, GCC 12 at -O2 takes the
    // other alternative's storage for uninitialised once it inlines the
    // temporary's destructor.
    PdfResult<Entry> entry(std::in_place);
    entry->value.emplace<Entry::Dict>(std::move(*states));
    return entry;
  }
  if (const auto* ref = value.get_if<PlainRef>()) {
    // The target is read as a form, not as another entry, so a reference met here cannot lead to a
    // further map of states; one that names a plain dictionary of states is not accepted as such.
    auto form = resolver.resolve<FormXObject>(*ref);
    if (!form) return pdf_fail(std::move(form.error()));
    return Entry{Entry::Single::indirect(std::move(*form))};
  }
  // Null, numbers, arrays and other kinds end here.
  return pdf_fail(unexpected_primitive("Dict or Stream", value));
}

PdfResult<AppearanceStreams> read_appearance_streams(Primitive value, ObjectResolver& resolver) {
  return read_record<AppearanceStreams>(std::move(value), resolver);
}

PdfResult<AppearanceCharacteristic> read_appearance_characteristic(Primitive value,
                                                                   ObjectResolver& resolver) {
  return read_record<AppearanceCharacteristic>(std::move(value), resolver);
}

PdfResult<MaybeRef<AppearanceStreamEntry>> read_maybe_ref_appearance_stream_entry(
    Primitive value, ObjectResolver& resolver) {
  return read_maybe_ref<AppearanceStreamEntry, &read_appearance_stream_entry>(std::move(value),
                                                                              resolver);
}

PdfResult<MaybeRef<AppearanceStreams>> read_maybe_ref_appearance_streams(Primitive value,
                                                                         ObjectResolver& resolver) {
  return read_maybe_ref<AppearanceStreams, &read_appearance_streams>(std::move(value), resolver);
}

PdfResult<MaybeRef<AppearanceCharacteristic>> read_maybe_ref_appearance_characteristic(
    Primitive value, ObjectResolver& resolver) {
  return read_maybe_ref<AppearanceCharacteristic, &read_appearance_characteristic>(
      std::move(value), resolver);
}

// A single form counts as 0, since its bytes are not added here; only maps of states have a size
// of their own. The recursion goes as deep as the maps are nested.
std::size_t heap_size_appearance_stream_entry(const AppearanceStreamEntry& e) {
  const auto* states = e.states();
  if (states == nullptr) return 0;
  std::size_t size = 0;
  // The entry's own struct is counted with its node, so the recursive call adds only what lies
  // beyond it and nothing is counted twice. With 8-byte pointers and a 4-byte int, the links of
  // one node come to 3 * 8 + 4 = 28 bytes.
  for (const auto& [name, entry] : *states) {
    // One tree node per state: its links, key and value.
    size += 3 * sizeof(void*) + sizeof(int) + sizeof(Name) + sizeof(AppearanceStreamEntry) +
            heap_size_name(name) + heap_size_appearance_stream_entry(entry);
  }
  return size;
}

std::size_t heap_size_appearance_characteristic(const AppearanceCharacteristic& c) {
  std::size_t size = 0;
  for (const auto* s : {&c.caption, &c.rollover_caption, &c.alternate_caption}) {
    if (*s) size += heap_size_pdf_string(**s);
  }
  for (const auto* color : {&c.border_color, &c.background_color}) {
    if (!*color) continue;
    // Of the colour alternatives only Other is measured, for its vector of primitives: first the
    // allocated slots, then what each element holds outside its slot.
    if (const auto* other = std::get_if<Color::Other>(&(*color)->value)) {
      size += other->elements.capacity() * sizeof(Primitive);
      for (const Primitive& p : other->elements) size += heap_size_primitive(p);
    }
  }
  return size;
}

}  // namespace ofd::pdf
