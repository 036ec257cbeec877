/*
 * Reads page tree nodes, finds a page by its number and looks up attributes a page inherits. A
 * lookup starts in find_page with an empty path and a depth budget; find_page_in_tree then uses
 * the node's position index or a kid-by-kid walk, and both pass the chosen kid to descend, which
 * returns a leaf or recurses with a number relative to that kid. The index is shared between
 * copies of a node and guarded by its mutex. Inherited attributes go the other way, from the page
 * up through the parent handles.
 */
#include "pdf/object/page/page_tree.h"

#include <algorithm>
#include <limits>
#include <set>

#include "pdf/core/media_box.h"
#include "pdf/limits.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;
using page_tree_detail::KidIndex;

constexpr ValueReader<std::optional<PagesRc>> read_option_pages_rc =
    &read_option<PagesRc, &read_pages_rc>;

// Positions are 64-bit while the error holds 32-bit fields, so larger values are clamped to
// 4294967295. A plain cast would report 4294967301 as 5.
PdfReadError out_of_bounds(std::uint64_t n, std::uint64_t position) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return E::PageOutOfBounds{static_cast<std::uint32_t>(std::min(n, kMax)),
                            static_cast<std::uint32_t>(std::min(position, kMax))};
}

// Uses the count the file states, without looking at the kids: a tree stating 10 takes up ten
// positions even if it holds fewer pages.
std::uint64_t pages_of(const PagesNode& node) {
  if (const auto* tree = std::get_if<PageTree>(&node.value)) return tree->count;
  return 1;
}

// Whether a kid of `tree` is on the lookup's path.
bool kid_on_path(const PageTree& tree, KidIndex& index, const std::vector<PlainRef>& path) {
  // Nothing has been descended into yet at the root, so the answer comes without the lock or the
  // sort.
  if (path.empty()) return false;
  std::lock_guard lock(index.mutex);
  // Built by the first lookup that arrives with a path and kept from then on, so later tests cost
  // one binary search per path entry. It is not rebuilt, so tree.kids must not change afterwards.
  if (!index.sorted_kids) {
    std::vector<PlainRef> refs;
    refs.reserve(tree.kids.size());
    for (const Ref<PagesNode>& kid : tree.kids) refs.push_back(kid.id);
    std::sort(refs.begin(), refs.end());
    index.sorted_kids = std::move(refs);
  }
  return std::any_of(path.begin(), path.end(), [&](const PlainRef& r) {
    return std::binary_search(index.sorted_kids->begin(), index.sorted_kids->end(), r);
  });
}

// Here n is already relative to the kid. A leaf costs no budget; a tree kid costs one level. The
// budget is at least 1 on entry, because find_page_in_tree stops at 0, so the subtraction cannot
// wrap. The push and pop surround the recursion on success and failure alike, which leaves the
// caller's path as it was.
PdfResult<PageRc> descend(const PagesRc& kid, ObjectResolver& resolver, std::uint64_t n,
                          unsigned budget, std::vector<PlainRef>& path) {
  const auto* tree = std::get_if<PageTree>(&kid->value);
  if (tree == nullptr) return page_rc_of_leaf(kid);
  path.push_back(kid.ref);
  auto found = find_page_in_tree(*tree, resolver, n, budget - 1, path);
  path.pop_back();
  return found;
}

// Kid by kid: a tree kid on the path is skipped, moving the position past
// its count only when the position stands at n.
PdfResult<PageRc> walk_kids(const PageTree& tree, ObjectResolver& resolver, std::uint64_t n,
                            unsigned budget, std::vector<PlainRef>& path) {
  std::uint64_t position = 0;
  for (const Ref<PagesNode>& kid : tree.kids) {
    auto node = resolver.resolve<PagesNode>(kid.id);
    if (!node) return pdf_fail(std::move(node.error()));
    const auto* sub = std::get_if<PageTree>(&(*node)->value);
    if (sub != nullptr && std::find(path.begin(), path.end(), kid.id) != path.end()) {
      // With n = 3, position 3 and a count of 10, the position becomes 13, so no later kid can
      // match and the lookup ends out of bounds. At position 2 it stays 2, and the next kid starts
      // there.
      if (position == n) position = n + sub->count;
      continue;
    }
    const std::uint64_t pages = pages_of(**node);
    // A kid covers [position, position + pages). With position 4, 3 pages and n = 5, the descent
    // asks for page 1 of that kid; a kid with a count of 0 covers nothing and is passed over.
    if (position <= n && n < position + pages) return descend(*node, resolver, n - position, budget, path);
    position += pages;
  }
  return pdf_fail(out_of_bounds(n, position));
}

// Through the node's position index, extended as far as n needs.
PdfResult<PageRc> indexed_lookup(const PageTree& tree, KidIndex& index, ObjectResolver& resolver,
                                 std::uint64_t n, unsigned budget, std::vector<PlainRef>& path) {
  std::size_t kid = 0;
  std::uint64_t start = 0;
  {
    // Held while the index is extended and searched, and released at the end of the block, before
    // the descent. The recursion takes the locks of deeper nodes, and a cyclic tree could lead it
    // back to this index, whose mutex is not recursive.
    std::lock_guard lock(index.mutex);
    // Stops as soon as n is covered. For kids of 1, 5 and 1 pages and n = 4, end goes to 1, then
    // 6, and the third kid is not fetched.
    while (index.end <= n && index.spans.size() < tree.kids.size() && !index.failure) {
      auto node = resolver.resolve<PagesNode>(tree.kids[index.spans.size()].id);
      if (!node) {
        // Kept so that the kid is not fetched again by this loop. Pages before it can still be
        // found; those at or past end get a copy of this error.
        index.failure = std::move(node.error());
        break;
      }
      const std::uint64_t pages = pages_of(**node);
      // The span must be stored before end grows, since the old end is this kid's start.
      index.spans.push_back({index.end, pages});
      index.end += pages;
    }
    if (n >= index.end) {
      // Tested first, because with a kid unread the total is unknown and an out-of-bounds answer
      // would be unfounded.
      if (index.failure) return pdf_fail(*index.failure);
      return pdf_fail(out_of_bounds(n, index.end));
    }
    // The last kid starting at or before n; it holds n, as n < end.
    const auto it = std::upper_bound(index.spans.begin(), index.spans.end(), n,
                                     [](std::uint64_t v, const KidIndex::Span& s) { return v < s.start; });
    // The first span starts at 0, so upper_bound never returns begin and the subtraction cannot
    // underflow. Empty kids share a start with the one after them: for starts 0, 2, 2 with 2, 0
    // and 3 pages, n = 2 picks index 2, the kid that has pages.
    kid = static_cast<std::size_t>(it - index.spans.begin()) - 1;
    start = index.spans[kid].start;
  }
  auto node = resolver.resolve<PagesNode>(tree.kids[kid].id);
  if (!node) return pdf_fail(std::move(node.error()));
  return descend(*node, resolver, n - start, budget, path);
}

// /Kids: the references of the array, given inline or by reference; an
// entry that is not a reference (null, an inline dictionary, a number) is
// dropped, and the others are kept in order. A reference that does not lead
// to an array names the one kid itself; any other value gives no kids.
PdfResult<std::vector<Ref<PagesNode>>> read_page_tree_kids(Primitive value,
                                                           ObjectResolver& resolver) {
  std::vector<Ref<PagesNode>> kids;
  if (const auto* ref = value.get_if<PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, ParseFlags::ANY);
    // A failed resolve is not reported here; the reference is kept as the single kid.
    if (!resolved || resolved->get_if<Array>() == nullptr) {
      kids.push_back(Ref<PagesNode>{*ref});
      return kids;
    }
    // This overwrites the primitive that ref points into, so ref must not be used from here on.
    value = std::move(*resolved);
  }
  if (const auto* items = value.get_if<Array>()) {
    kids.reserve(items->size());
    for (const Primitive& item : *items) {
      if (const auto* kid = item.get_if<PlainRef>()) kids.push_back(Ref<PagesNode>{*kid});
    }
  }
  return kids;
}

// The nearest value `pick` finds on the page's ancestors.
template <class V, class Pick>
PdfResult<std::optional<V>> climb(const Page& page, Pick pick) {
  std::set<PlainRef> seen;
  // Points at the handles in place instead of copying them; the page owns the first, and each node
  // keeps its parent's handle alive.
  const PagesRc* node = &page.parent;
  for (std::size_t level = 0; node != nullptr && node->value; ++level) {
    if (level >= kMaxPageTreeDepth) return pdf_fail(page_tree_too_deep_error());
    // Inline nodes all carry kDirectObjectRef and would look like repeats of one another, so they
    // are left out of the set and only the level limit bounds them. A repeat ends the climb as not
    // found, while too many levels is an error.
    if (node->ref != kDirectObjectRef && !seen.insert(node->ref).second) break;
    const auto* tree = std::get_if<PageTree>(&(*node)->value);
    if (tree == nullptr) break;  // a damaged file made a page the parent
    if (const auto& v = pick(*tree)) return std::optional<V>(*v);
    node = tree->parent ? &*tree->parent : nullptr;
  }
  return std::optional<V>();
}

}  // namespace

// The index member is not listed, as it does not come from the file.
template <>
struct RecordSpec<PageTree> {
  using T = PageTree;
  static constexpr std::string_view name = "PageTree";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "Pages", false}}};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("Parent", "parent", "Option < PagesRc >", &T::parent, read_option_pages_rc),
        plain_field("Kids", "kids", "Vec < Ref < PagesNode > >", &T::kids, &read_page_tree_kids),
        plain_field("Count", "count", "u32", &T::count, &read_u32),
        optional_field("Resources", "resources", "Option < MaybeRef < Resources > >", &T::resources,
                       read_option_maybe_ref_resources),
        optional_field("MediaBox", "media_box", "Option < Rectangle >", &T::media_box,
                       read_option_rectangle),
        optional_field("CropBox", "crop_box", "Option < Rectangle >", &T::crop_box,
                       read_option_rectangle)};
    return f;
  }
};

PdfResult<PagesNode> read_pages_node(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* dict_ptr = v->get_if<Dictionary>();
  if (dict_ptr == nullptr) return pdf_fail(unexpected_primitive("Dictionary", *v));
  Dictionary& dict = *dict_ptr;
  std::optional<Name> type;
  // A missing Type and one that is not a name are treated alike: type stays empty and Kids
  // decides.
  if (auto t = dictionary_require(dict, "PagesNode", "Type")) {
    if (auto* name = t->get_if<Name>()) type = std::move(*name);
  }
  // Only looked at, because read_record still needs the entry when the node is a tree.
  const bool has_kids = dictionary_get(dict, "Kids") != nullptr;
  bool as_tree = false;
  if (!type) {
    as_tree = has_kids;
  } else if (type->text() == "Catalog") {
    // No kids and a count of 0, so a lookup passes over this node.
    return PagesNode{PageTree{}};
  } else if (type->text() == "Pages") {
    if (!has_kids) return pdf_fail(E::WrongDictionaryType{"Page or Pages", "Pages"});
    as_tree = true;
  } else if (type->text() != "Page") {
    return pdf_fail(E::WrongDictionaryType{"Page or Pages", std::string(type->text())});
  }
  if (!as_tree) {
    auto page = read_page(std::move(dict), resolver);
    if (!page) return pdf_fail(pdf_try(std::move(page.error())));
    return PagesNode{std::move(*page)};
  }
  auto tree = read_record<PageTree>(Primitive(std::move(dict)), resolver);
  if (!tree) return pdf_fail(pdf_try(std::move(tree.error())));
  return PagesNode{std::move(*tree)};
}

PdfResult<PagesRc> read_pages_rc(Primitive value, ObjectResolver& resolver) {
  auto node = read_rc_ref<PagesNode, &read_pages_node>(std::move(value), resolver);
  if (!node) return pdf_fail(pdf_try(std::move(node.error())));
  return node;
}

PdfResult<PageRc> read_page_rc(Primitive value, ObjectResolver& resolver) {
  auto node = read_pages_rc(std::move(value), resolver);
  if (!node) return pdf_fail(std::move(node.error()));
  // Must come before page_rc_of_leaf, whose std::get throws when the node holds a tree.
  if (!(*node)->is_leaf()) return pdf_fail(E::WrongDictionaryType{"Page", "Pages"});
  return page_rc_of_leaf(*node);
}

PageRc page_rc_of_leaf(const PagesRc& leaf) {
  const Page* page = &std::get<Page>(leaf->value);
  // The aliasing constructor shares ownership with the node while pointing at the Page inside it:
  // nothing is copied, and the whole node lives as long as the page handle.
  return PageRc{std::shared_ptr<const Page>(leaf.value, page), leaf.ref};
}

PdfResult<PageRc> find_page(const PagesRc& root, ObjectResolver& resolver, std::uint32_t n) {
  const auto* tree = std::get_if<PageTree>(&root->value);
  if (tree == nullptr) {
    // A root that is itself a page makes a one-page document, so only n = 0 exists.
    if (n == 0) return page_rc_of_leaf(root);
    return pdf_fail(E::Other{"page out of bounds"});
  }
  std::vector<PlainRef> path;
  return find_page_in_tree(*tree, resolver, n, static_cast<unsigned>(kPageTreeSearchDepth), path);
}

PdfResult<PageRc> find_page_in_tree(const PageTree& tree, ObjectResolver& resolver,
                                    std::uint64_t n, unsigned budget, std::vector<PlainRef>& path) {
  // The root uses a level too. With budget 1 this node can still return its leaf kids, but a tree
  // kid is called with 0 and fails.
  if (budget == 0) return pdf_fail(E::Other{"page tree depth exeeded"});
  KidIndex& index = *tree.index;
  if (kid_on_path(tree, index, path)) return walk_kids(tree, resolver, n, budget, path);
  return indexed_lookup(tree, index, resolver, n, budget, path);
}

PdfResult<std::optional<Rectangle>> inherited_crop_box(const Page& page) {
  if (page.crop_box) return page.crop_box;
  return climb<Rectangle>(page, [](const PageTree& t) -> const auto& { return t.crop_box; });
}

PdfResult<std::optional<MaybeRef<Resources>>> inherited_resources(const Page& page) {
  if (page.resources) return page.resources;
  return climb<MaybeRef<Resources>>(page,
                                    [](const PageTree& t) -> const auto& { return t.resources; });
}

PdfResult<Rectangle> inherited_media_box(const Page& page) {
  if (page.media_box) return *page.media_box;
  auto box = climb<Rectangle>(page, [](const PageTree& t) -> const auto& { return t.media_box; });
  // Two separate outcomes: the climb itself failed, or it succeeded and found no box. The second
  // is an error only for the media box; the crop box and resources return an empty optional.
  if (!box) return pdf_fail(std::move(box.error()));
  if (!*box) return pdf_fail(media_box_missing_error());
  return **box;
}

std::size_t heap_size_pages_node(const PagesNode& node) {
  if (const auto* tree = std::get_if<PageTree>(&node.value)) {
    // Capacity, not size, since that is what the vector has allocated. The lookup index is not
    // included.
    return tree->kids.capacity() * sizeof(Ref<PagesNode>);
  }
  const Page& page = std::get<Page>(node.value);
  std::size_t size = heap_size_dictionary(page.other_entries) + heap_size_primitive(page.annots.raw());
  if (page.contents) size += page.contents->streams.capacity() * sizeof(RcRef<PlainStream>);
  return size;
}

}  // namespace ofd::pdf
