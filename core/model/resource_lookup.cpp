// Resource lookup and the bounded walks along resource references.
//
// The walks are cut off by fixed bounds rather than by remembering what was
// visited: a unit may legitimately be drawn several times (two composite
// objects naming the same unit), so "seen before" is not an error, and a
// bound is the one rule that covers cycles and merely deep nests alike.
#include "core/model/resource_lookup.h"

#include <variant>

#include "core/limits.h"

namespace ofd {

namespace {

template <typename T>
const T* lookup_in(const ResourceScope& scope, std::vector<T> ResourceSet::*list,
                   std::uint64_t id) {
  for (const ResourceSet* set : scope.sets) {
    if (!set) continue;
    for (const T& record : set->*list) {
      if (record.id == id) return &record;
    }
  }
  return nullptr;
}

template <typename T>
void fill_gap(std::optional<T>& field, const std::optional<T>& from) {
  if (!field && from) field = from;
}

class Walk {
 public:
  Walk(const ResourceScope& scope, detail::CompositeWalker& walker)
      : scope_(scope), walker_(walker) {}

  // False once the visit budget is spent.
  bool unit(std::uint64_t id) {
    const CompositeGraphicUnit* found = lookup_composite_unit(scope_, id);
    if (!found) return true;
    for (const PageBlock& block : found->blocks) {
      if (!objects(block.objects)) return false;
    }
    return true;
  }

  CompositeWalk result() const { return result_; }

 private:
  bool objects(const std::vector<PageObject>& list) {
    for (const PageObject& object : list) {
      if (result_.visited >= kMaxCompositeVisits) {
        result_.truncated = true;
        return false;
      }
      ++result_.visited;
      walker_.visit(object, chain_);
      if (const auto* block = std::get_if<PageBlock>(&object.variant())) {
        if (!objects(block->objects)) return false;
      } else if (const auto* composite = std::get_if<CompositeObject>(&object.variant())) {
        if (!composite->resource_id) continue;
        // The units entered so far are the chain plus the outermost one;
        // the one named here would be one more.
        if (chain_.size() + 2 > kMaxCompositeNesting) {
          result_.truncated = true;  // beyond the nesting bound: absent
          continue;
        }
        chain_.push_back(composite);
        bool more = unit(*composite->resource_id);
        chain_.pop_back();
        if (!more) return false;
      }
    }
    return true;
  }

  const ResourceScope& scope_;
  detail::CompositeWalker& walker_;
  std::vector<const CompositeObject*> chain_;
  CompositeWalk result_;
};

}  // namespace

ResourceScope resource_scope_of(const OfdDocument& doc, const OfdPage* page) {
  ResourceScope scope;
  if (page && page->resources) scope.sets.push_back(&*page->resources);
  if (doc.document_res) scope.sets.push_back(&*doc.document_res);
  if (doc.public_res) scope.sets.push_back(&*doc.public_res);
  return scope;
}

const ColorSpaceResource* lookup_color_space(const ResourceScope& scope, std::uint64_t id) {
  return lookup_in(scope, &ResourceSet::color_spaces, id);
}

const FontResource* lookup_font(const ResourceScope& scope, std::uint64_t id) {
  return lookup_in(scope, &ResourceSet::fonts, id);
}

const MultiMedia* lookup_multimedia(const ResourceScope& scope, std::uint64_t id) {
  return lookup_in(scope, &ResourceSet::multimedias, id);
}

const DrawParam* lookup_draw_param(const ResourceScope& scope, std::uint64_t id) {
  return lookup_in(scope, &ResourceSet::draw_params, id);
}

const CompositeGraphicUnit* lookup_composite_unit(const ResourceScope& scope, std::uint64_t id) {
  return lookup_in(scope, &ResourceSet::composite_units, id);
}

std::optional<DrawParam> resolve_draw_param(const ResourceScope& scope, std::uint64_t id) {
  const DrawParam* param = lookup_draw_param(scope, id);
  if (!param) return std::nullopt;
  DrawParam out = *param;
  std::optional<std::uint64_t> next = param->relative;
  for (std::size_t link = 0; next && link < kMaxDrawParamChain; ++link) {
    const DrawParam* base = lookup_draw_param(scope, *next);
    if (!base) break;
    fill_gap(out.line_width, base->line_width);
    fill_gap(out.miter_limit, base->miter_limit);
    fill_gap(out.dash_offset, base->dash_offset);
    fill_gap(out.alpha, base->alpha);
    fill_gap(out.dash_pattern, base->dash_pattern);
    fill_gap(out.fill_color, base->fill_color);
    fill_gap(out.stroke_color, base->stroke_color);
    fill_gap(out.cap, base->cap);
    fill_gap(out.join, base->join);
    next = base->relative;
  }
  out.relative.reset();
  return out;
}

namespace detail {

CompositeWalk walk_composite_unit_with(const ResourceScope& scope, std::uint64_t id,
                                       CompositeWalker& walker) {
  Walk walk(scope, walker);
  walk.unit(id);
  return walk.result();
}

}  // namespace detail

}  // namespace ofd
