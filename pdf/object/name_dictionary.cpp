/*
 * Reads a name dictionary through the generic record reader, driven by a table that ties each key
 * to a member and its value reader, and estimates the heap memory of the result. Both read
 * functions end in that table, one directly and one through read_maybe_ref. The size function
 * walks the same eight members, so an entry added to the table needs a matching term there.
 */
#include "pdf/object/name_dictionary.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/read_handle.h"

namespace ofd::pdf {

// Must stay ahead of read_name_dictionary, whose read_record call needs this specialization
// declared first.
template <>
struct RecordSpec<NameDictionary> {
  using R = NameDictionary;
  static constexpr std::string_view name = "NameDictionary";
  // With no checks listed, no Type or Subtype entry is demanded, unlike the image dictionary's
  // required Subtype.
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    constexpr std::string_view kRaw = "Option < NameTree < Primitive > >";
    static const auto f = std::tuple{
        optional_field("Pages", "pages", kRaw, &R::pages, read_option_name_tree_primitive),
        optional_field("Dests", "dests", "Option < NameTree < Option < Dest > > >", &R::dests,
                       read_option_name_tree_option_dest),
        optional_field("AP", "ap", kRaw, &R::ap, read_option_name_tree_primitive),
        optional_field("JavaScript", "javascript",
                       "Option < MaybeRef < NameTree < MaybeRef < Action > > > >", &R::javascript,
                       read_option_maybe_ref_name_tree_maybe_ref_action),
        optional_field("Templates", "templates", kRaw, &R::templates,
                       read_option_name_tree_primitive),
        optional_field("IDS", "ids", kRaw, &R::ids, read_option_name_tree_primitive),
        optional_field("URLS", "urls", kRaw, &R::urls, read_option_name_tree_primitive),
        optional_field("EmbeddedFiles", "embedded_files", "Option < NameTree < FileSpec > >",
                       &R::embedded_files, read_option_name_tree_file_spec)};
    return f;
  }
};

PdfResult<NameDictionary> read_name_dictionary(Primitive value, ObjectResolver& resolver) {
  return read_record<NameDictionary>(std::move(value), resolver);
}

PdfResult<MaybeRef<NameDictionary>> read_maybe_ref_name_dictionary(Primitive value,
                                                                   ObjectResolver& resolver) {
  return read_maybe_ref<NameDictionary, &read_name_dictionary>(std::move(value), resolver);
}

std::size_t heap_size_name_dictionary(const NameDictionary& d) {
  std::size_t size = 0;
  // Pointers avoid copying the trees; these five share one type, which the braced list requires,
  // so dests and embedded_files are added separately.
  for (const auto* tree : {&d.pages, &d.ap, &d.templates, &d.ids, &d.urls}) {
    if (*tree) size += heap_size_name_tree(**tree);
  }
  if (d.dests) size += heap_size_name_tree(*d.dests);
  if (d.embedded_files) size += heap_size_name_tree(*d.embedded_files);
  // A JavaScript tree held by reference adds nothing; only one stored in place is counted.
  if (d.javascript && !d.javascript->is_indirect()) size += heap_size_name_tree(**d.javascript);
  return size;
}

}  // namespace ofd::pdf
