// Finding resources by ID, and following the references between them.
//
// Page objects name resources by ID. The resource files one page sees are
// merged in this order: PublicRes, DocumentRes, then the page's own
// resource files in the order the page names them; where two records
// carry one ID, the later wins, so the page's file wins over DocumentRes
// and DocumentRes over PublicRes, and within one file the later record
// wins (files are kept as read; resources are not renumbered). This is the
// one rule: the renderer, both conversions and the repair all find
// resources through it, so what a preview draws is what a repair changes.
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
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/limits.h"
#include "core/model/color.h"
#include "core/model/ofd_package.h"
#include "core/model/page.h"
#include "core/model/resource.h"

namespace ofd {

// The resource sets to search, in merge order: a later set wins. The
// pointers borrow from the model and must outlive the scope; a null entry
// is skipped. `bases[i]` is the reference path the file locations of
// `sets[i]` resolve against ("{folder}/Res.xml"); a set without one names
// no files.
struct ResourceScope {
  std::vector<const ResourceSet*> sets;
  std::vector<std::string> bases;
};

// The reference path of the file locations inside `set`, read from the
// part at `part_path`: "{folder}/Res.xml", the folder being the part's own
// without BaseLoc; with one (trailing "/" removed), the BaseLoc itself when
// it begins with "/" (a folder from the package root, "/Doc_0/Res"), else
// the part's folder joined with it. No part has this path itself;
// resolve_loc of a location against it gives the file.
std::string resource_file_base(std::string_view part_path, const ResourceSet& set);

// The sets a page of `doc` sees: the public ones, the document's, then
// each resource file of `page` (when given) that was read. The bases are
// the ones package reading kept for the document's files (else
// "{folder}/DocumentRes.xml"), and for a page file: the folder of its
// location resolved against Document.xml (a set without location: the
// page file's folder), with the set's BaseLoc as resource_file_base takes
// it.
ResourceScope resource_scope_of(const OfdDocument& doc, const OfdPage* page = nullptr);

// The same for a page some of whose resource files were read apart from
// it, once for several pages: `read_apart[i]`, when there and not null,
// is the set read from the location of page.page_res[i] and stands in for
// that entry's own (empty) resources; the pointers borrow as the scope's
// do.
ResourceScope resource_scope_of(const OfdDocument& doc, const OfdPage& page,
                                std::span<const ResourceSet* const> read_apart);

// The colour spaces plain values of `page` (when given), else of the
// document's own parts, are written in (color.h, ColorSpaces):
//   default_kind  the Type of the colour space the DefaultCS names (the
//                 page's when it has one, else the document's), Gray, RGB
//                 or CMYK in any letter case; RGB without a DefaultCS, when
//                 it names no colour space or one of another Type;
//   declared      per kind, the first colour space of the scope of that
//                 Type that a value can name as it is: no Profile, no
//                 Palette, 8 bits per component (or none given).
ColorSpaces color_spaces_of(const OfdDocument& doc, const OfdPage* page = nullptr);

// Whether any default space of the document (its own, or a page's) is
// another than RGB, so that values may need declared spaces.
bool has_other_default_space(const OfdDocument& doc);

// Declares in the document's resources (DocumentRes, else PublicRes, else a
// new DocumentRes with BaseLoc "Res") one colour space of each kind of `kinds` ("Gray", "RGB",
// "CMYK", no Profile), with IDs past MaxUnitID and every resource ID of the
// document, and raises MaxUnitID to the last. Nothing without CommonData.
void declare_color_spaces(OfdDocument& doc, const std::vector<SpaceKind>& kinds);

// The record with the ID that the merge keeps (the last one), or nullptr.
const ColorSpaceResource* lookup_color_space(const ResourceScope& scope, std::uint64_t id);
const FontResource* lookup_font(const ResourceScope& scope, std::uint64_t id);
const MultiMedia* lookup_multimedia(const ResourceScope& scope, std::uint64_t id);
const DrawParam* lookup_draw_param(const ResourceScope& scope, std::uint64_t id);
const CompositeGraphicUnit* lookup_composite_unit(const ResourceScope& scope, std::uint64_t id);

// The part path of a font's program, or a media object's file: the
// location of the last record with the ID that names one, resolved against
// its set's base. A later record without a location leaves the path of an
// earlier one standing (it replaces the record, not the file).
std::optional<std::string> lookup_font_file(const ResourceScope& scope, std::uint64_t id);
std::optional<std::string> lookup_media_file(const ResourceScope& scope, std::uint64_t id);

// Every ID of a scope with what the lookups above give for it, for callers
// that look up many: one pass over the sets.
struct ResourceIndex {
  std::unordered_map<std::uint64_t, const ColorSpaceResource*> color_spaces;
  std::unordered_map<std::uint64_t, const FontResource*> fonts;
  std::unordered_map<std::uint64_t, const MultiMedia*> multimedias;
  std::unordered_map<std::uint64_t, const DrawParam*> draw_params;
  std::unordered_map<std::uint64_t, const CompositeGraphicUnit*> composite_units;
  std::unordered_map<std::uint64_t, std::string> font_files;
  std::unordered_map<std::uint64_t, std::string> media_files;
};
ResourceIndex index_resources(const ResourceScope& scope);

// The effective drawing parameter `id`: its own values, each absent one
// taken from its Relative, then from that one's Relative, and so on; the
// chain ends at a Relative already met on it (a cycle), at one that is not
// found, or after kMaxDrawParamChain parameters. The result has no
// `relative` (it is resolved). None when `id` itself is not found.
std::optional<DrawParam> resolve_draw_param(const ResourceScope& scope, std::uint64_t id);

namespace detail {
// Copies into `out` each value it lacks from `base`.
void fill_draw_param_gaps(DrawParam& out, const DrawParam& base);
}  // namespace detail

// The same rule over any lookup (`find(id)` gives the parameter or null),
// for readers that index the parameters their own way.
template <typename Find>
std::optional<DrawParam> resolve_draw_param_with(std::uint64_t id, Find&& find) {
  const DrawParam* param = find(id);
  if (!param) return std::nullopt;
  DrawParam out = *param;
  std::unordered_set<std::uint64_t> seen{id};
  std::optional<std::uint64_t> next = param->relative;
  for (std::size_t length = 1; next && length < kMaxDrawParamChain && seen.insert(*next).second;
       ++length) {
    const DrawParam* base = find(*next);
    if (!base) break;
    detail::fill_draw_param_gaps(out, *base);
    next = base->relative;
  }
  out.relative.reset();
  return out;
}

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
