/*
 * Turns a resource dictionary into six maps keyed by name and estimates the memory those maps
 * hold. read_resources hands the value to read_record, which works from the field table in
 * RecordSpec<Resources>; that specialisation has to stand above the call that uses it. Fonts leave
 * the table as unread Lazy handles and become Font records one at a time through load_lazy_font.
 */
#include "pdf/object/resources.h"

#include "pdf/object/read_value.h"

namespace ofd::pdf {

namespace {

// Charges a flat 64 bytes per entry plus the name's heap. A null value_size adds nothing for the
// value itself: two entries whose names report 0 give 128, and an empty map gives 0.
template <class T>
std::size_t map_heap_size(const NameMap<T>& map, std::size_t (*value_size)(const T&)) {
  std::size_t size = 0;
  for (const auto& [name, value] : map) {
    size += 64 + heap_size_name(name) + (value_size ? value_size(value) : 0);
  }
  return size;
}


}  // namespace

template <>
struct RecordSpec<Resources> {
  using R = Resources;
  static constexpr std::string_view name = "Resources";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("ExtGState", "graphics_states", "HashMap < Name, GraphicsStateParameters >",
                    &R::graphics_states, &read_name_map_graphics_state_parameters),
        plain_field("ColorSpace", "color_spaces", "HashMap < Name, ColorSpace >",
                    &R::color_spaces, &read_name_map_color_space),
        plain_field("Pattern", "pattern", "HashMap < Name, Ref < Pattern > >", &R::pattern,
                    &read_name_map_ref<Pattern>),
        plain_field("XObject", "xobjects", "HashMap < Name, Ref < XObject > >", &R::xobjects,
                    &read_name_map_ref<XObject>),
        plain_field("Font", "fonts", "HashMap < Name, Lazy < Font > >", &R::fonts,
                    &read_name_map_lazy_font),
        plain_field("Properties", "properties", "HashMap < Name, MaybeRef < Dictionary > >",
                    &R::properties, &read_name_map_maybe_ref_dictionary)};
    return f;
  }
};

PdfResult<Resources> read_resources(Primitive value, ObjectResolver& resolver) {
  return read_record<Resources>(std::move(value), resolver);
}

PdfResult<MaybeRef<Resources>> read_maybe_ref_resources(Primitive value, ObjectResolver& resolver) {
  return read_maybe_ref<Resources, &read_resources>(std::move(value), resolver);
}

PdfResult<NameMap<Lazy<Font>>> read_name_map_lazy_font(Primitive value, ObjectResolver& resolver) {
  return read_name_map_lazy<Font>(std::move(value), resolver);
}

// The reader is chosen here and not when the map is built, so a broken font surfaces at this call.
PdfResult<MaybeRef<Font>> load_lazy_font(const Lazy<Font>& font, ObjectResolver& resolver) {
  return font.load<&read_font>(resolver);
}

std::size_t heap_size_resources(const Resources& r) {
  // Only colour spaces are measured in depth. The calls passing nullptr must spell out T, since it
  // cannot be deduced from a null pointer.
  return map_heap_size<GraphicsStateParameters>(r.graphics_states, nullptr) +
         map_heap_size(r.color_spaces, &heap_size_color_space) +
         map_heap_size<Ref<Pattern>>(r.pattern, nullptr) +
         map_heap_size<Ref<XObject>>(r.xobjects, nullptr) +
         map_heap_size<Lazy<Font>>(r.fonts, nullptr) +
         map_heap_size<MaybeRef<Dictionary>>(r.properties, nullptr);
}

}  // namespace ofd::pdf
