// Finding resources by ID, and following the references between them.
//
// Page objects name resources by ID; the resource sets that one page sees
// are its own page resources, then the document resources, then the public
// resources, searched in that order. Within one set the first record with
// the ID wins, so a duplicate ID later in a file is never found (files are
// kept as read; resources are not renumbered).
//
// Two kinds of resource refer to others of their kind: a DrawParam takes the
// values it lacks from its Relative, and a CompositeGraphicUnit may hold
// CompositeObjects drawing other units. Both walks are bounded (limits.h),
// so a parameter or a unit that refers to itself, directly or through a
// chain, costs a fixed amount of work, and what lies beyond the bound is
// treated as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/ofd_package.h"
#include "core/model/page.h"
#include "core/model/resource.h"

namespace ofd {

// The resource sets to search, in order. The pointers borrow from the
// model and must outlive the scope; a null entry is skipped.
struct ResourceScope {
  std::vector<const ResourceSet*> sets;
};

// The sets a page of `doc` sees: the page's own resources (when `page` is
// given and has them), then the document's, then the public ones. The
// scope borrows from `doc` and `page`.
ResourceScope resource_scope_of(const OfdDocument& doc, const OfdPage* page = nullptr);

// The first record with the ID in the scope's sets, or nullptr.
const ColorSpaceResource* lookup_color_space(const ResourceScope& scope, std::uint64_t id);
const FontResource* lookup_font(const ResourceScope& scope, std::uint64_t id);
const MultiMedia* lookup_multimedia(const ResourceScope& scope, std::uint64_t id);
const DrawParam* lookup_draw_param(const ResourceScope& scope, std::uint64_t id);
const CompositeGraphicUnit* lookup_composite_unit(const ResourceScope& scope, std::uint64_t id);

// The effective drawing parameter `id`: its own values, each absent one
// taken from its Relative, then from that one's Relative, and so on for at
// most kMaxDrawParamChain links; the chain also ends at a Relative that is
// not found. The result has no `relative` (it is resolved). None when `id`
// itself is not found.
std::optional<DrawParam> resolve_draw_param(const ResourceScope& scope, std::uint64_t id);

// How far a walk of a composite unit got.
struct CompositeWalk {
  std::size_t visited = 0;  // objects passed to the visitor
  bool truncated = false;   // a bound of limits.h cut something off
};

// Visits every object the composite unit `id` draws, in drawing order: the
// objects of each block, descending into nested blocks (the PageBlock object
// itself is visited first), and, after each CompositeObject, the objects of
// the unit it names. `chain` lists the CompositeObjects through which the
// object was reached, innermost last (empty for objects of unit `id`
// itself), so a consumer can compose their transforms. A unit that is not
// found draws nothing; a unit nested deeper than kMaxCompositeNesting is
// treated as absent, and the walk stops after kMaxCompositeVisits objects.
template <typename Visitor>
CompositeWalk walk_composite_unit(const ResourceScope& scope, std::uint64_t id, Visitor&& visit);

namespace detail {

class CompositeWalker {
 public:
  virtual ~CompositeWalker() = default;
  virtual void visit(const PageObject& object, std::span<const CompositeObject* const> chain) = 0;
};

CompositeWalk walk_composite_unit_with(const ResourceScope& scope, std::uint64_t id,
                                       CompositeWalker& walker);

}  // namespace detail

template <typename Visitor>
CompositeWalk walk_composite_unit(const ResourceScope& scope, std::uint64_t id, Visitor&& visit) {
  struct Adapter final : detail::CompositeWalker {
    explicit Adapter(Visitor& v) : fn(v) {}
    void visit(const PageObject& object, std::span<const CompositeObject* const> chain) override {
      fn(object, chain);
    }
    Visitor& fn;
  } adapter(visit);
  return detail::walk_composite_unit_with(scope, id, adapter);
}

}  // namespace ofd
