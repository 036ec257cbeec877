/*
 * Turns the PDF's linked outline items into a tree of OutlineElem values. convert_outlines first
 * gathers the named destinations into one map, then hands it with the page tables to OutlineWalk,
 * which goes depth first through the items. For each titled item the walk goes from destination to
 * page reference, from there to page number and then to a "#id" target. The set of visited
 * references is shared by all levels of the walk, so a link back to an ancestor ends the chain
 * just as a link to a sibling does.
 */
#include "convert/pdf2ofd/document/outlines.h"

#include <set>

#include <fmt/format.h>

#include "base/overloaded.h"
#include "convert/pdf2ofd/limits.h"
#include "pdf/object/catalog.h"
#include "pdf/object/destination.h"
#include "pdf/object/name_tree.h"
#include "pdf/object/outline.h"

namespace ofd::pdf2ofd {
namespace {

struct OutlineWalk {
  pdf::ObjectResolver& resolver;
  const PageNumbers& page_numbers;
  const PageIds& page_ids;
  const std::map<std::string, pdf::PlainRef>& named;
  std::set<pdf::PlainRef> visited;

  // A name is compared as converted text, so it must go through the same pdf_string_to_text as the
  // tree keys in named_destinations.
  std::optional<pdf::PlainRef> page_of(const pdf::MaybeNamedDest& dest) const {
    return std::visit(base::Overloaded{
                          [&](const pdf::PdfString& name) -> std::optional<pdf::PlainRef> {
                            const auto it = named.find(pdf::pdf_string_to_text(name));
                            if (it == named.end()) return std::nullopt;
                            return it->second;
                          },
                          [](const pdf::Dest& d) -> std::optional<pdf::PlainRef> {
                            if (!d.page_ref) return std::nullopt;
                            return d.page_ref->id;
                          },
                      },
                      dest.value);
  }

  // The 1-based number of the item's destination page; 0 when it has none
  // or that page was not converted.
  std::uint64_t page_number_of(const pdf::OutlineItem& item) {
    std::optional<pdf::PlainRef> page;
    // An action shuts out the item's own destination even when it carries none itself: the result
    // is then 0.
    if (item.action) {
      if (item.action->d) page = page_of(*item.action->d);
    } else if (item.dest) {
      if (auto dest = pdf::read_maybe_named_dest(*item.dest, resolver)) page = page_of(*dest);
    }
    if (!page) return 0;
    const auto it = page_numbers.find(*page);
    return it == page_numbers.end() ? 0 : it->second;
  }

  // "#{page id}" of the page (0: none), else of the first converted page;
  // empty without pages.
  std::string target_of(std::uint64_t page_number) const {
    // Page numbers start at 1, so 0 is never found and takes the fallback, the lowest converted
    // number, as the map is ordered. With pages {3: 12, 5: 20}, number 5 gives "#20", while 0 and
    // 4 give "#12".
    auto it = page_ids.find(page_number);
    if (it == page_ids.end()) it = page_ids.begin();
    if (it == page_ids.end()) return {};
    return fmt::format("#{}", it->second);
  }

  std::vector<OutlineElem> items(pdf::PlainRef first, std::size_t level) {
    std::vector<OutlineElem> out;
    std::optional<pdf::PlainRef> next = first;
    // Marked before it is resolved, so the recursion below cannot enter the same item again.
    while (next && visited.insert(*next).second) {
      auto item = resolver.resolve<pdf::OutlineItem>(*next);
      if (!item) break;
      next.reset();
      if ((*item)->next) next = (*item)->next->id;
      std::vector<OutlineElem> children;
      // The top level is 0, so a limit of 3 would read levels 0, 1 and 2. Children are walked
      // before the next sibling: an item linked from both places ends up under the parent.
      if ((*item)->first && level + 1 < kMaxOutlineDepth) children = items((*item)->first->id, level + 1);
      const std::string title = (*item)->title ? pdf::pdf_string_to_text(*(*item)->title) : "";
      if (title.empty()) {
        for (OutlineElem& child : children) out.push_back(std::move(child));
        continue;
      }
      OutlineElem elem;
      elem.title = title;
      elem.dest = target_of(page_number_of(**item));
      elem.children = std::move(children);
      out.push_back(std::move(elem));
    }
    return out;
  }
};

}  // namespace

std::map<std::string, pdf::PlainRef> named_destinations(const pdf::PdfFile& pdf,
                                                        pdf::ObjectResolver& resolver) {
  return named_destinations(*pdf.trailer.root, resolver);
}

std::map<std::string, pdf::PlainRef> named_destinations(const pdf::Catalog& catalog,
                                                        pdf::ObjectResolver& resolver) {
  std::map<std::string, pdf::PlainRef> named;
  // Within the tree a later duplicate of a name replaces the earlier one. A name without a page
  // reference is not stored, which leaves it open to the older dictionary below.
  if (catalog.names && (*catalog.names)->dests) {
    (void)pdf::walk_name_tree_option_dest(
        *(*catalog.names)->dests, resolver,
        [&named](const pdf::PdfString& key, const std::optional<pdf::Dest>& dest) {
          if (dest && dest->page_ref) named.insert_or_assign(pdf::pdf_string_to_text(key), dest->page_ref->id);
        });
  }
  if (catalog.dests) {
    for (const pdf::DictEntry& entry : **catalog.dests) {
      const std::string key(entry.key.text());
      if (named.contains(key)) continue;
      auto dest = pdf::read_dest(entry.value, resolver);
      if (dest && dest->page_ref) named.emplace(key, dest->page_ref->id);
    }
  }
  return named;
}

std::optional<std::vector<OutlineElem>> convert_outlines(const pdf::PdfFile& pdf,
                                                         pdf::ObjectResolver& resolver,
                                                         const PageNumbers& page_numbers,
                                                         const PageIds& page_ids) {
  const pdf::Catalog& catalog = *pdf.trailer.root;
  if (!catalog.outlines || !catalog.outlines->first) return std::nullopt;
  const std::map<std::string, pdf::PlainRef> named = named_destinations(pdf, resolver);
  // The walk keeps references, so `named` has to outlive it.
  OutlineWalk walk{resolver, page_numbers, page_ids, named, {}};
  std::vector<OutlineElem> out = walk.items(catalog.outlines->first->id, 0);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace ofd::pdf2ofd
