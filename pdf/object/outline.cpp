/*
 * Describes the outline root and its items as field tables, from which read_record builds the
 * structs. Both tables share one tolerant reader for /Count and store links as typed references,
 * so reading an item does not pull in its siblings or children. The size function feeds the object
 * cache, which holds items one by one.
 */
#include "pdf/object/outline.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/read_option.h"

namespace ofd::pdf {

namespace {

// /Count of the root and of an item: a signed integer, a reference to one
// resolved. Under the tolerant open option a bad value is 0 (the count only
// says how many descendants show): a failed item would take its links, and
// so every sibling and child after it, with it.
constexpr ValueReader<std::int32_t> read_outline_count =
    &read_or_zero_if_tolerant<std::int32_t, &read_i32>;

}  // namespace

// This specialization must come before read_outline_item, which instantiates read_record for the
// type. Each row ties a PDF key to a member and its reader, along with the field name and type
// text. The table is a local static, built on the first call and shared by later ones.
template <>
struct RecordSpec<OutlineItem> {
  using R = OutlineItem;
  static constexpr std::string_view name = "OutlineItem";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    constexpr std::string_view kLink = "Option < Ref < OutlineItem > >";
    constexpr auto link = &read_option_ref<OutlineItem>;
    static const auto f = std::tuple{
        optional_field("Title", "title", "Option < PdfString >", &R::title, read_option_pdf_string),
        optional_field("Prev", "prev", kLink, &R::prev, link),
        optional_field("Next", "next", kLink, &R::next, link),
        optional_field("First", "first", kLink, &R::first, link),
        optional_field("Last", "last", kLink, &R::last, link),
        defaulted_field("Count", "count", &R::count, read_outline_count, 0),
        optional_field("Dest", "dest", "Option < Primitive >", &R::dest, read_option_primitive),
        optional_field("A", "action", "Option < Action >", &R::action, read_option_action),
        optional_field("SE", "se", "Option < Dictionary >", &R::se, read_option_dictionary),
        optional_field("C", "color", "Option < Vec < f32 > >", &R::color, read_option_vec_f32),
        optional_field("F", "flags", "Option < i32 >", &R::flags, read_option_i32)};
    return f;
  }
};

template <>
struct RecordSpec<Outlines> {
  using R = Outlines;
  static constexpr std::string_view name = "Outlines";
  // The false makes /Type optional: a root without it passes, while one with a different name
  // there is rejected.
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Outlines", false}}};
  static const auto& fields() {
    constexpr std::string_view kLink = "Option < Ref < OutlineItem > >";
    constexpr auto link = &read_option_ref<OutlineItem>;
    // Only Count has a default value; a missing First or Last stays an empty optional, which is
    // how an outline without items appears.
    static const auto f =
        std::tuple{defaulted_field("Count", "count", &R::count, read_outline_count, 0),
                   optional_field("First", "first", kLink, &R::first, link),
                   optional_field("Last", "last", kLink, &R::last, link)};
    return f;
  }
};

PdfResult<OutlineItem> read_outline_item(Primitive value, ObjectResolver& resolver) {
  return read_record<OutlineItem>(std::move(value), resolver);
}

PdfResult<Outlines> read_outlines(Primitive value, ObjectResolver& resolver) {
  return read_record<Outlines>(std::move(value), resolver);
}

// Adds what the item owns outside its own object. The links, count and flags own nothing, and
// linked items are not followed, so each is counted for itself.
std::size_t heap_size_outline_item(const OutlineItem& item) {
  std::size_t size = 0;
  if (item.title) size += heap_size_pdf_string(*item.title);
  if (item.dest) size += heap_size_primitive(*item.dest);
  if (item.action) size += heap_size_action(*item.action);
  if (item.se) size += heap_size_dictionary(*item.se);
  // Counts allocated slots, used or not: with four-byte floats, a capacity of 4 adds 16 bytes even
  // if three components are stored.
  if (item.color) size += item.color->capacity() * sizeof(float);
  return size;
}

}  // namespace ofd::pdf
