// Resource lookup and the bounded walks along resource references.
//
// The walks are cut off by fixed bounds rather than by remembering what was
// visited: a unit may legitimately be drawn several times (two composite
// objects naming the same unit), so "seen before" is not an error, and a
// bound is the one rule that covers cycles and merely deep nests alike.
#include "core/model/resource_lookup.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/limits.h"
#include "core/package/part_path.h"

namespace ofd {

namespace {

// The last record with the ID in the last set that has one.
template <typename T>
const T* lookup_in(const ResourceScope& scope, std::vector<T> ResourceSet::*list,
                   std::uint64_t id) {
  // The search runs from the last set and its last record backwards, so the first hit is the one
  // the merge keeps. If ID 7 is in PublicRes and twice in a page's file, the page file's second
  // record is returned. The pointer leads into the set's own vector and dangles once that vector
  // grows.
  for (auto set = scope.sets.rbegin(); set != scope.sets.rend(); ++set) {
    if (!*set) continue;
    const std::vector<T>& records = (*set)->*list;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
      // The record's ID is optional, and an empty optional is unequal to any number, so a record
      // without an ID is passed over even when 0 is asked for.
      if (record->id == id) return &*record;
    }
  }
  return nullptr;
}

// The file of the last record with the ID that names one.
template <typename T>
std::optional<std::string> file_in(const ResourceScope& scope, std::vector<T> ResourceSet::*list,
                                   std::optional<std::string> T::*file, std::uint64_t id) {
  // The loop counts indexes because the set's base is needed beside it. Testing before
  // decrementing keeps the unsigned index from wrapping, also when there are no sets.
  for (std::size_t i = scope.sets.size(); i-- > 0;) {
    const ResourceSet* set = scope.sets[i];
    if (!set || i >= scope.bases.size()) continue;
    const std::vector<T>& records = set->*list;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
      // A match without a file does not end the search. If font 5 has a file in PublicRes but none
      // in DocumentRes, lookup_font gives the DocumentRes record while this gives the PublicRes
      // file, resolved against the PublicRes base.
      if (record->id == id && (*record).*file)
        return resolve_loc(*((*record).*file), scope.bases[i]);
    }
  }
  return std::nullopt;
}

// Later records overwrite earlier ones, so the sets must be passed in merge order for the map to
// agree with lookup_in.
template <typename T>
void index_into(std::unordered_map<std::uint64_t, const T*>& out, const std::vector<T>& records) {
  for (const T& record : records) {
    if (record.id) out.insert_or_assign(*record.id, &record);
  }
}

// "Doc_0/Document.xml" gives "Doc_0"; a path without a slash gives an empty folder, and so does
// one whose only slash comes first.
std::string folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// A value already in the field stays, so whoever fills first wins.
template <typename T>
void fill_gap(std::optional<T>& field, const std::optional<T>& from) {
  if (!field && from) field = from;
}

// unit and objects call each other down the nest, sharing one chain and one count. The count is
// not reset between calls, so a Walk serves a single walk. It holds references, so the scope and
// the walker must outlive it.
class Walk {
 public:
  Walk(const ResourceScope& scope, detail::CompositeWalker& walker)
      : scope_(scope), walker_(walker) {}

  // False once the visit budget is spent.
  bool unit(std::uint64_t id) {
    const CompositeGraphicUnit* found = lookup_composite_unit(scope_, id);
    // A unit that is not found counts as drawn empty: true lets the caller go on with the next
    // object, as false would end the whole walk.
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
      // The check comes before the visit, so a walk with exactly as many objects as the bound ends
      // untruncated; the flag is set when one more object turns up.
      if (result_.visited >= kMaxCompositeVisits) {
        result_.truncated = true;
        return false;
      }
      ++result_.visited;
      // The object is visited before it joins the chain, so a composite object does not see itself
      // there. The visitor's span views chain_ directly and must not be kept after the call, since
      // later pushes can move the storage.
      walker_.visit(object, chain_);
      if (const auto* block = std::get_if<PageBlock>(&object.variant())) {
        // A nested block leaves the chain as it is and does not count towards the nesting bound;
        // the visit budget is what limits its depth.
        if (!objects(block->objects)) return false;
      } else if (const auto* composite = std::get_if<CompositeObject>(&object.variant())) {
        if (!composite->resource_id) continue;
        // The units entered so far are the chain plus the outermost one;
        // the one named here would be one more.
        if (chain_.size() + 2 > kMaxCompositeNesting) {
          // With a bound of 3, a chain of one still enters the third unit, and a chain of two ends
          // up here. Only this branch is cut: the walk goes on with the next object, so a
          // truncated result may still cover later siblings.
          result_.truncated = true;  // beyond the nesting bound: absent
          continue;
        }
        chain_.push_back(composite);
        bool more = unit(*composite->resource_id);
        // The pop comes before the test of the result, so the chain is balanced on the early
        // return too.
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

// resource_scope_of, the sets of the page's resource files read apart
// standing in for those it holds none of.
ResourceScope resource_scope_of_page(const OfdDocument& doc, const OfdPage* page,
                                     std::span<const ResourceSet* const> read_apart) {
  ResourceScope scope;
  const std::string doc_xml = document_xml_path(doc);
  const std::string fallback = doc.folder_path + "/DocumentRes.xml";
  // Each set is pushed together with its base, since the lookups pair the two vectors by index.
  // The order of the pushes is the merge order.
  if (doc.public_res) {
    scope.sets.push_back(&*doc.public_res);
    scope.bases.push_back(doc.public_res_base.value_or(fallback));
  }
  if (doc.document_res) {
    scope.sets.push_back(&*doc.document_res);
    scope.bases.push_back(doc.document_res_base.value_or(fallback));
  }
  if (!page) return scope;
  for (std::size_t i = 0; i < page->page_res.size(); ++i) {
    const PageResource& file = page->page_res[i];
    // Resources held by the page itself win over the set read apart. An index past the end of
    // read_apart counts as not given, which is why an empty span works for callers that have none.
    const ResourceSet* set = file.resources ? &*file.resources
                             : i < read_apart.size() ? read_apart[i]
                                                     : nullptr;
    // An entry without resources adds neither set nor base, so positions in the scope need not
    // match positions in page_res.
    if (!set) continue;
    std::string path;
    if (file.loc) {
      path = resolve_loc(*file.loc, doc_xml);
    } else {
      // A set made in memory goes beside the page file when written.
      const std::string page_file =
          page->base_loc ? resolve_loc(*page->base_loc, doc_xml) : doc_xml;
      // The file name serves only to be cut off again by resource_file_base, which takes the
      // folder. A page without a location falls back to the folder of Document.xml.
      path = folder_of(page_file) + "/PageRes.xml";
    }
    scope.sets.push_back(set);
    scope.bases.push_back(resource_file_base(path, *set));
  }
  return scope;
}

}  // namespace

// For the part "Doc_0/Pages/P/PageRes.xml", no BaseLoc gives "Doc_0/Pages/P/Res.xml" and "Res/"
// gives "Doc_0/Pages/P/Res/Res.xml".
std::string resource_file_base(std::string_view part_path, const ResourceSet& set) {
  std::string folder = folder_of(part_path);
  if (set.base_loc) {
    std::string_view sub = *set.base_loc;
    while (sub.ends_with('/')) sub.remove_suffix(1);
    // A BaseLoc that begins with "/" is read as every such location is,
    // from the package root: e-invoices of the national tax platform write
    // BaseLoc="/Doc_0/Res" beside Doc_0/DocumentRes.xml, and joined to the
    // file's folder it led to Doc_0/Doc_0/Res, where nothing lies.
    if (set.base_loc->starts_with('/')) {
      // The test above looks at the untrimmed BaseLoc, because a plain "/" is trimmed to nothing;
      // it still lands here and gives "/Res.xml", the package root.
      folder = sub;
    } else {
      folder += '/';
      folder += sub;
    }
  }
  return folder + "/Res.xml";
}

ResourceScope resource_scope_of(const OfdDocument& doc, const OfdPage* page) {
  return resource_scope_of_page(doc, page, {});
}

ResourceScope resource_scope_of(const OfdDocument& doc, const OfdPage& page,
                                std::span<const ResourceSet* const> read_apart) {
  return resource_scope_of_page(doc, &page, read_apart);
}

namespace {

// Absent and unknown types both give nothing, which color_spaces_of treats as RGB for the default
// and passes over among the declared ones.
std::optional<SpaceKind> space_kind_named(const ColorSpaceResource& space) {
  if (!space.space_type) return std::nullopt;
  const std::string type = base::ascii_lower(base::trim_unicode_space(*space.space_type));
  if (type == "gray") return SpaceKind::Gray;
  if (type == "rgb") return SpaceKind::Rgb;
  if (type == "cmyk") return SpaceKind::Cmyk;
  return std::nullopt;
}

// Indexed by the numeric value of SpaceKind, so the order must follow that enum. Each name must
// also be one that space_kind_named recognises, or a declared space would not be found again.
constexpr const char* kSpaceTypes[kSpaceKinds] = {"Gray", "RGB", "CMYK"};

}  // namespace

ColorSpaces color_spaces_of(const OfdDocument& doc, const OfdPage* page) {
  ColorSpaces out;
  std::optional<std::uint64_t> id = page ? page->default_cs : std::nullopt;
  // The document's default is used only when the page names none; a page default that leads to no
  // colour space does not fall back to it.
  if (!id && doc.root.common_data) id = doc.root.common_data->default_cs;
  if (!id) return out;
  const ResourceScope scope = resource_scope_of(doc, page);
  const ColorSpaceResource* space = lookup_color_space(scope, *id);
  const std::optional<SpaceKind> kind = space ? space_kind_named(*space) : std::nullopt;
  // For an RGB default the declared list stays empty, even if the scope holds usable spaces.
  if (!kind || *kind == SpaceKind::Rgb) return out;
  out.default_kind = *kind;
  for (const ResourceSet* set : scope.sets) {
    if (!set) continue;
    for (const ColorSpaceResource& r : set->color_spaces) {
      const std::optional<SpaceKind> k = space_kind_named(r);
      if (!k || !r.id || r.profile || !r.palette.empty() || (r.bits && *r.bits != 8)) continue;
      // The record the merge keeps for this ID must be this one.
      if (lookup_color_space(scope, *r.id) != &r) continue;
      auto& slot = out.declared[static_cast<std::size_t>(*k)];
      // The scope is read front to back and the first fit stays, so a usable Gray space in
      // PublicRes is preferred to one in the page's file, the reverse of how a single ID is looked
      // up.
      if (!slot) slot = *r.id;
    }
  }
  return out;
}

bool has_other_default_space(const OfdDocument& doc) {
  if (color_spaces_of(doc).default_kind != SpaceKind::Rgb) return true;
  return std::ranges::any_of(doc.root.pages, [&](const OfdPage& page) {
    return page.default_cs && color_spaces_of(doc, &page).default_kind != SpaceKind::Rgb;
  });
}

// A space is added for each entry of kinds without checking for an existing one, so a repeated
// kind is declared twice. Growing the list can invalidate colour space pointers taken earlier, and
// a scope built before lacks a newly made DocumentRes; build scopes and indexes again afterwards.
void declare_color_spaces(OfdDocument& doc, const std::vector<SpaceKind>& kinds) {
  if (kinds.empty() || !doc.root.common_data) return;
  CommonData& common = *doc.root.common_data;
  std::uint64_t largest = common.max_unit_id.value_or(0);
  const auto note = [&](const std::optional<std::uint64_t>& id) { largest = std::max(largest, id.value_or(0)); };
  // Each resource list that carries IDs has to be counted here, or a new ID could collide with one
  // of its records.
  const auto note_set = [&](const ResourceSet& set) {
    for (const ColorSpaceResource& r : set.color_spaces) note(r.id);
    for (const FontResource& r : set.fonts) note(r.id);
    for (const MultiMedia& r : set.multimedias) note(r.id);
    for (const DrawParam& r : set.draw_params) note(r.id);
    for (const CompositeGraphicUnit& r : set.composite_units) note(r.id);
  };
  for (const std::optional<ResourceSet>* set : {&doc.public_res, &doc.document_res})
    if (*set) note_set(**set);
  for (const OfdPage& page : doc.root.pages) {
    note(page.id);
    for (const PageResource& res : page.page_res)
      if (res.resources) note_set(*res.resources);
  }
  // A new resource file names a BaseLoc, which the format requires: the
  // "Res" folder beside it, where files added to the set later go.
  ResourceSet& target = doc.document_res ? *doc.document_res
                        : doc.public_res ? *doc.public_res
                                         : doc.document_res.emplace(ResourceSet{.base_loc = "Res"});
  for (SpaceKind kind : kinds) {
    ColorSpaceResource space;
    // If MaxUnitID is 40 but a page's font has ID 52, Gray and CMYK get 53 and 54, and MaxUnitID
    // becomes 54.
    space.id = ++largest;
    space.space_type = kSpaceTypes[static_cast<std::size_t>(kind)];
    target.color_spaces.push_back(std::move(space));
  }
  common.max_unit_id = largest;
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

std::optional<std::string> lookup_font_file(const ResourceScope& scope, std::uint64_t id) {
  return file_in(scope, &ResourceSet::fonts, &FontResource::font_file, id);
}

std::optional<std::string> lookup_media_file(const ResourceScope& scope, std::uint64_t id) {
  return file_in(scope, &ResourceSet::multimedias, &MultiMedia::media_file, id);
}

// The sets are read front to back with overwriting, which ends at the same records as the backward
// searches. The pointers borrow from the sets, so the index is stale once a set's lists change.
ResourceIndex index_resources(const ResourceScope& scope) {
  ResourceIndex index;
  for (std::size_t i = 0; i < scope.sets.size(); ++i) {
    const ResourceSet* set = scope.sets[i];
    if (!set) continue;
    index_into(index.color_spaces, set->color_spaces);
    index_into(index.fonts, set->fonts);
    index_into(index.multimedias, set->multimedias);
    index_into(index.draw_params, set->draw_params);
    index_into(index.composite_units, set->composite_units);
    // A set without a base still has its records indexed; it just contributes no file paths.
    if (i >= scope.bases.size()) continue;
    for (const FontResource& font : set->fonts) {
      if (font.id && font.font_file) {
        index.font_files.insert_or_assign(*font.id, resolve_loc(*font.font_file, scope.bases[i]));
      }
    }
    for (const MultiMedia& media : set->multimedias) {
      if (media.id && media.media_file) {
        index.media_files.insert_or_assign(*media.id,
                                           resolve_loc(*media.media_file, scope.bases[i]));
      }
    }
  }
  return index;
}

std::optional<DrawParam> resolve_draw_param(const ResourceScope& scope, std::uint64_t id) {
  return resolve_draw_param_with(id,
                                 [&](std::uint64_t key) { return lookup_draw_param(scope, key); });
}

namespace detail {

// Called for the nearest Relative first, so nearer values win over farther ones. A field added to
// DrawParam is inherited only if it is listed here; the ID and the Relative are left out because
// they belong to the parameter itself.
void fill_draw_param_gaps(DrawParam& out, const DrawParam& base) {
  fill_gap(out.line_width, base.line_width);
  fill_gap(out.miter_limit, base.miter_limit);
  fill_gap(out.dash_offset, base.dash_offset);
  fill_gap(out.alpha, base.alpha);
  fill_gap(out.dash_pattern, base.dash_pattern);
  fill_gap(out.fill_color, base.fill_color);
  fill_gap(out.stroke_color, base.stroke_color);
  fill_gap(out.cap, base.cap);
  fill_gap(out.join, base.join);
}

CompositeWalk walk_composite_unit_with(const ResourceScope& scope, std::uint64_t id,
                                       CompositeWalker& walker) {
  Walk walk(scope, walker);
  // The returned flag can be dropped, as the result already records a cut. An unknown ID gives
  // zero visits and no truncation.
  walk.unit(id);
  return walk.result();
}

}  // namespace detail

}  // namespace ofd
