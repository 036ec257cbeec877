/*
 * Reads the structure tree root with its direct children and estimates the heap they take. The
 * root's /K field goes through read_vec_struct_elem, which applies read_struct_elem to list items.
 * The element table has no /K entry, so reading stops one level down, and parent and page stay
 * plain references.
 */
#include "pdf/object/struct_tree.h"

#include <array>
#include <string_view>
#include <tuple>

#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"

namespace ofd::pdf {

namespace {

// Gives read_struct_type the two-argument shape that field readers have. The resolver is dropped,
// so a reference in /S is not followed here.
PdfResult<StructType> read_struct_type_field(Primitive value, ObjectResolver&) {
  return read_struct_type(std::move(value));
}

}  // namespace

template <>
struct RecordSpec<StructElem> {
  using R = StructElem;
  static constexpr std::string_view name = "StructElem";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("S", "struct_type", "StructType", &R::struct_type, &read_struct_type_field),
        plain_field("P", "parent", "Ref < StructElem >", &R::parent, &read_ref<StructElem>),
        optional_field("ID", "id", "Option < PdfString >", &R::id, read_option_pdf_string),
        optional_field("Pg", "page", "Option < Ref < Page > >", &R::page, &read_option_ref<Page>)};
    return f;
  }
};

template <>
struct RecordSpec<StructTreeRoot> {
  static constexpr std::string_view name = "StructTreeRoot";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "StructTreeRoot", true}}};
  static const auto& fields() {
    static const auto f =
        std::tuple{plain_field("K", "children", "Vec < StructElem >", &StructTreeRoot::children,
                               &read_vec_struct_elem)};
    return f;
  }
};

PdfResult<StructElem> read_struct_elem(Primitive value, ObjectResolver& resolver) {
  return read_record<StructElem>(std::move(value), resolver);
}

PdfResult<std::vector<StructElem>> read_vec_struct_elem(Primitive value, ObjectResolver& resolver) {
  return read_vec<StructElem, &read_struct_elem>(std::move(value), resolver);
}

PdfResult<StructTreeRoot> read_struct_tree_root(Primitive value, ObjectResolver& resolver) {
  return read_record<StructTreeRoot>(std::move(value), resolver);
}

// Counts capacity, not size: three children in a vector with room for four cost four slots. A
// string short enough to sit inside its element still adds its capacity, so the estimate can run
// high.
std::size_t heap_size_struct_tree_root(const StructTreeRoot& root) {
  std::size_t size = root.children.capacity() * sizeof(StructElem);
  for (const StructElem& e : root.children) {
    size += e.struct_type.custom.capacity();
    if (e.id) size += heap_size_pdf_string(*e.id);
  }
  return size;
}

}  // namespace ofd::pdf
