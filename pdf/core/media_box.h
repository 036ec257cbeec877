// page_media_box: the MediaBox that applies to a page.
//
// A page's MediaBox may be given on the page or inherited from any
// page-tree node above it. The nearest one wins: the page's own, then its
// parent's, then the grandparent's, and so on; it is returned exactly as
// stored. No MediaBox anywhere up to the root is MissingEntry for field
// "MediaBox" of type "Page".
//
// The page-tree records belong to the typed readers above this layer, so
// the climb is written over two accessors the caller supplies for its own
// node handles:
//   media_box_of(node) -> std::optional<Rectangle>
//   parent_of(node)    -> std::optional<NodeHandle>
// (a null pointer-like handle counts as no node).
// A node that is not an intermediate page-tree node (a damaged file can make
// a page's parent a page) offers neither: its accessors return none, and
// the climb ends there with MissingEntry.
//
// A Parent chain that loops back on itself would climb for ever. The climb
// is bounded by kMaxPageTreeDepth and fails with Other "page tree deeper
// than {} levels (kMaxPageTreeDepth)" past it.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "pdf/core/error.h"
#include "pdf/limits.h"
#include "pdf/core/rectangle.h"

namespace ofd::pdf {

// MissingEntry {typ "Page", field "MediaBox"}.
PdfReadError media_box_missing_error();
// Other "page tree deeper than {kMaxPageTreeDepth} levels (kMaxPageTreeDepth)".
PdfReadError page_tree_too_deep_error();

template <class NodeHandle, class MediaBoxOf, class ParentOf>
PdfResult<Rectangle> page_media_box(const std::optional<Rectangle>& page_media_box_entry,
                                    NodeHandle parent, MediaBoxOf media_box_of,
                                    ParentOf parent_of) {
  if (page_media_box_entry) return *page_media_box_entry;
  std::optional<NodeHandle> node(std::move(parent));
  // A pointer-like handle that is null is no node at all.
  auto is_node = [](const std::optional<NodeHandle>& h) {
    if constexpr (std::is_constructible_v<bool, const NodeHandle&>) {
      return h.has_value() && static_cast<bool>(*h);
    } else {
      return h.has_value();
    }
  };
  for (std::size_t level = 0; is_node(node); ++level) {
    if (level >= kMaxPageTreeDepth) return pdf_fail(page_tree_too_deep_error());
    if (std::optional<Rectangle> box = media_box_of(*node)) return *box;
    node = parent_of(*node);
  }
  return pdf_fail(media_box_missing_error());
}

}  // namespace ofd::pdf
