// The page tree: inner nodes (/Kids, /Count) and leaves (pages), and the
// lookup of the n-th page.
//
// read_pages_node decides by /Type and /Kids: "Page" is a leaf; "Pages"
// with /Kids a tree (without: WrongDictionaryType); "Catalog" (a /Pages
// entry naming the catalog) an empty tree; no type: a tree when /Kids is
// there, else a leaf; another name fails. /Kids may be an array or a
// reference to one (a reference to anything else is the one kid); an
// entry that is not a reference is dropped, the others kept. /Count may be
// indirect. Page and tree failures come wrapped in Try.
//
// find_page descends by the counts the file states, at most
// kPageTreeSearchDepth levels of tree nodes ("page tree depth exeeded"
// past it). A tree kid that is already on the lookup's path (a node that
// lists one of its ancestors) is skipped. Positions are 64-bit.
//
// Cost: each tree node keeps an index of the positions of the kids fetched
// so far, extended only as far as a lookup needs. Fetching every page of a
// flat tree of N kids in turn therefore fetches each kid once and finds
// each page by a binary search, instead of walking the kids before it on
// every lookup. A node whose kids include an ancestor on the current path
// is walked kid by kid, as the skipping rule depends on the page asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/page/page.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

namespace page_tree_detail {
// Positions of a tree node's kids, filled as lookups need them.
struct KidIndex {
  struct Span {
    std::uint64_t start = 0;  // pages before this kid
    std::uint64_t pages = 0;  // 1 for a leaf, the stated count for a tree
  };
  std::mutex mutex;
  std::vector<Span> spans;                  // kids [0, spans.size()) are indexed
  std::uint64_t end = 0;                    // pages before the first kid not indexed
  std::optional<PdfReadError> failure;      // the fetch error of kid spans.size()
  std::optional<std::vector<PlainRef>> sorted_kids;  // for the path test
};
}  // namespace page_tree_detail

struct PageTree {
  std::optional<PagesRc> parent;
  std::vector<Ref<PagesNode>> kids;
  std::uint32_t count = 0;
  std::optional<MaybeRef<Resources>> resources;
  std::optional<Rectangle> media_box;
  std::optional<Rectangle> crop_box;
  // Lookup memo; shared by every copy of the node.
  std::shared_ptr<page_tree_detail::KidIndex> index =
      std::make_shared<page_tree_detail::KidIndex>();
};

struct PagesNode {
  std::variant<PageTree, Page> value;
  bool is_leaf() const { return std::holds_alternative<Page>(value); }
};

PdfResult<PagesNode> read_pages_node(Primitive value, ObjectResolver& resolver);
// A Reference through the typed fetch, a Dictionary read in place; any
// failure wrapped in Try.
PdfResult<PagesRc> read_pages_rc(Primitive value, ObjectResolver& resolver);
// As read_pages_rc, and the node must be a page: WrongDictionaryType
// {"Page", "Pages"} for a tree.
PdfResult<PageRc> read_page_rc(Primitive value, ObjectResolver& resolver);
// The page of a leaf handle (sharing the node's record).
PageRc page_rc_of_leaf(const PagesRc& leaf);

// Page n (from 0) below `root`.
PdfResult<PageRc> find_page(const PagesRc& root, ObjectResolver& resolver, std::uint32_t n);
// Page n relative to `tree`, with `budget` levels of tree nodes left and the
// references of the nodes descended into so far.
PdfResult<PageRc> find_page_in_tree(const PageTree& tree, ObjectResolver& resolver,
                                    std::uint64_t n, unsigned budget, std::vector<PlainRef>& path);

// Inherited attributes: the page's own value, else the nearest ancestor's.
// The climb ends at the root, at a node met twice, or after
// kMaxPageTreeDepth levels (Other "page tree deeper than ...").
PdfResult<std::optional<Rectangle>> inherited_crop_box(const Page& page);
PdfResult<std::optional<MaybeRef<Resources>>> inherited_resources(const Page& page);
// No MediaBox anywhere: MissingEntry {"Page", "MediaBox"}.
PdfResult<Rectangle> inherited_media_box(const Page& page);

std::size_t heap_size_pages_node(const PagesNode& node);

template <>
struct CachedType<PagesNode> {
  static constexpr std::string_view type_name = "pdf::object::types::PagesNode";
  static PdfResult<PagesNode> read(Primitive value, ObjectResolver& resolver) {
    return read_pages_node(std::move(value), resolver);
  }
  static std::size_t heap_size(const PagesNode& n) { return heap_size_pages_node(n); }
};

}  // namespace ofd::pdf
