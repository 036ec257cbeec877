// Page labels: the catalog's number tree of PageLabel dictionaries, read
// one node at a time (child nodes stay references for whoever walks the
// tree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

// Nothing is filled in for an absent key: no default style, prefix or start.
struct PageLabel {
  std::optional<Counter> style;    // /S
  std::optional<PdfString> prefix; // /P
  std::optional<std::size_t> start;  // /St
  friend bool operator==(const PageLabel&, const PageLabel&) = default;
};

template <class T>
struct NumberTree {
  std::optional<std::pair<std::int32_t, std::int32_t>> limits;
  // LeafEntries (/Nums pairs in order) or ChildNodes (/Kids, unresolved).
  std::variant<std::vector<std::pair<std::int32_t, T>>, std::vector<PlainRef>> body;
};

PdfResult<PageLabel> read_page_label(Primitive value, ObjectResolver& resolver);
// One node. /Kids wins over /Nums; a node with neither is an empty list of
// kids; an odd last /Nums element is ignored.
PdfResult<NumberTree<PageLabel>> read_number_tree_page_label(Primitive value,
                                                             ObjectResolver& resolver);

}  // namespace ofd::pdf
