/*
 * Turns the trailer's root dictionary into a Catalog and estimates the memory that a cached one
 * owns. The reading is driven by a table: each row ties a dictionary key to a member and to the
 * reader that fills it, and the generic record reader walks the rows. CachedType<Catalog> in the
 * header calls both halves, the read to build the value and the size function to weigh it, so a
 * new field that owns memory needs a row in the table and a term in the sum.
 */
#include "pdf/object/catalog.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/page/page_tree.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_option.h"

namespace ofd::pdf {

template <>
struct RecordSpec<Catalog> {
  using R = Catalog;
  static constexpr std::string_view name = "Catalog";
  // The false makes the check conditional: a dictionary without /Type still passes, one naming
  // another type does not.
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Catalog", false}}};
  // The table is a function-local static, built on the first call and shared by later reads.
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("Version", "version", "Option < Name >", &R::version, read_option_name),
        optional_field("Pages", "pages", "Option < PagesRc >", &R::pages,
                       &read_option<PagesRc, &read_pages_rc>),
        optional_field("PageLabels", "page_labels", "Option < NumberTree < PageLabel > >",
                       &R::page_labels,
                       &read_option<NumberTree<PageLabel>, &read_number_tree_page_label>),
        optional_field("Names", "names", "Option < MaybeRef < NameDictionary > >", &R::names,
                       read_option_maybe_ref_name_dictionary),
        optional_field("Dests", "dests", "Option < MaybeRef < Dictionary > >", &R::dests,
                       &read_option<MaybeRef<Dictionary>, &read_maybe_ref_dictionary>),
        optional_field("Outlines", "outlines", "Option < Outlines >", &R::outlines,
                       read_option_outlines),
        optional_field("OpenAction", "open_action", "Option < Either < Action, Dest > >",
                       &R::open_action,
                       &read_option<EitherActionDest, &read_either_action_dest>),
        optional_field("AcroForm", "forms", "Option < InteractiveFormDictionary >", &R::forms,
                       read_option_interactive_form_dictionary),
        optional_field("Metadata", "metadata", "Option < Ref < Stream < () > > >", &R::metadata,
                       &read_option_ref<PlainStream>),
        optional_field("StructTreeRoot", "struct_tree_root", "Option < StructTreeRoot >",
                       &R::struct_tree_root, read_option_struct_tree_root)};
    return f;
  }
};

PdfResult<Catalog> read_catalog(Primitive value, ObjectResolver& resolver) {
  return read_record<Catalog>(std::move(value), resolver);
}

namespace {

// Weighs one tree node: its body holds either the label pairs themselves or references to child
// nodes, and the children are not followed.
std::size_t heap_size_page_labels(const NumberTree<PageLabel>& t) {
  using Leaves = std::vector<std::pair<std::int32_t, PageLabel>>;
  if (const auto* leaves = std::get_if<Leaves>(&t.body)) {
    std::size_t size = leaves->capacity() * sizeof(Leaves::value_type);
    for (const auto& [key, label] : *leaves) {
      // The PdfString object already sits inside the vector's capacity counted above, so its own
      // size is taken off again.
      if (label.prefix) size += heap_size_pdf_string(*label.prefix) - sizeof(PdfString);
    }
    return size;
  }
  return std::get<std::vector<PlainRef>>(t.body).capacity() * sizeof(PlainRef);
}

}  // namespace

// The page-tree root and a fetched name or destinations dictionary are
// shared through the cache and count nothing here.
std::size_t heap_size_catalog(const Catalog& c) {
  // Pages, outlines and metadata add no term to this sum.
  std::size_t size = 0;
  if (c.version) size += heap_size_name(*c.version);
  if (c.page_labels) size += heap_size_page_labels(*c.page_labels);
  if (c.names && !c.names->is_indirect()) size += heap_size_name_dictionary(**c.names);
  if (c.dests && !c.dests->is_indirect()) size += heap_size_dictionary(**c.dests);
  if (c.open_action) {
    // An explicit destination adds nothing; an action alone is weighed.
    if (const auto* a = std::get_if<Action>(&*c.open_action)) size += heap_size_action(*a);
  }
  if (c.forms) size += heap_size_interactive_form_dictionary(*c.forms);
  if (c.struct_tree_root) size += heap_size_struct_tree_root(*c.struct_tree_root);
  return size;
}

}  // namespace ofd::pdf
