// The mends run over the model and, for template page files, over the
// files themselves (read as pages, changed, written back only when
// something changed). Renumbering follows the order in which the check
// counts IDs, so that the first holder of an ID keeps it.
#include "archive/repair/structure_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "archive/check/package_paths.h"
#include "archive/check/structure_check.h"
#include "archive/repair/object_refs.h"
#include "archive/repair/part_keys.h"
#include "archive/repair/resource_paths.h"
#include "base/ascii.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/custom_tag.h"
#include "core/limits.h"
#include "core/model/page.h"
#include "core/model/resource_lookup.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::archive {
namespace {

// ---- locations --------------------------------------------------------------

// A location whose part exists only in another letter case is rewritten to
// the part's own path, from the package root; true when it was.
bool fix_case(std::string& loc, std::string_view base, const PartMap& parts, std::vector<RepairAction>& actions) {
  const std::string path = resolve_loc(loc, base);
  if (parts.contains(normalize_part_path(path))) return false;
  const auto key = find_part_key(parts, path);
  if (!key) return false;
  record_action(&actions, "location-case-fixed", path,
                fmt::format("位置仅在大小写上与包内部件相符，已改为 /{}", *key));
  loc = "/" + *key;
  return true;
}

// A named list or resource file that is not in the package: its location
// goes (the model holds nothing read from it).
void clear_if_missing(std::optional<std::string>& loc, std::string_view base, const PartMap& parts,
                      std::vector<RepairAction>& actions) {
  if (!loc) return;
  const std::string path = resolve_loc(*loc, base);
  if (find_part(parts, path)) return;
  record_action(&actions, "dangling-ref-removed", path, "部件不在包内（悬空引用），位置已清除");
  loc.reset();
}

void mend_locations(OfdPackage& package, OfdDocument& doc, std::vector<RepairAction>& actions) {
  const PartMap& parts = package.parts;
  const std::string d = document_xml(doc);
  if (doc.root.common_data) {
    CommonData& common = *doc.root.common_data;
    clear_if_missing(common.public_res, d, parts, actions);
    clear_if_missing(common.document_res, d, parts, actions);
    for (std::optional<std::string>* loc : {&common.public_res, &common.document_res})
      if (*loc) fix_case(**loc, d, parts, actions);
  }
  clear_if_missing(doc.root.annotations_loc, d, parts, actions);
  clear_if_missing(doc.root.attachments_loc, d, parts, actions);
  if (doc.root.annotations_loc) fix_case(*doc.root.annotations_loc, d, parts, actions);
  for (OfdPage& page : doc.root.pages) {
    if (page.base_loc) fix_case(*page.base_loc, d, parts, actions);
    std::erase_if(page.page_res, [&](PageResource& res) {
      if (!res.loc) return false;
      std::optional<std::string> loc = res.loc;
      clear_if_missing(loc, d, parts, actions);
      if (!loc) return true;
      fix_case(*res.loc, d, parts, actions);
      return false;
    });
  }
  for (TemplatePage& tpl : doc.root.templates)
    if (tpl.base_loc && tpl.blocks.empty()) fix_case(*tpl.base_loc, d, parts, actions);
  for (const ResourceSetRef& ref : document_resource_sets(doc)) {
    for (FontResource& font : ref.set->fonts)
      if (font.font_file) fix_case(*font.font_file, ref.base, parts, actions);
    for (MultiMedia& media : ref.set->multimedias)
      if (media.media_file) fix_case(*media.media_file, ref.base, parts, actions);
  }
}

// ---- resources, pages, templates and annotations ------------------------

// What an ID reference can name. Entries nothing names by ID (annotation
// entries, a unit's content) are Unnamed.
enum class Holds { ColorSpace, Font, Media, DrawParam, Unit, Page, Template, Unnamed };
constexpr std::size_t kHoldsKinds = 8;

struct Holder {
  std::optional<std::uint64_t>* id;
  Holds kind;
};

// The IDs every kind of reference names, from the XML the package writes:
// resource references of page objects, layers, drawing parameters and
// colours wherever they stand (pattern cells and clips too), template
// references, and page references (PageRef, PageID, a Dest of "#id").
using NamedIds = std::array<std::set<std::uint64_t>, kHoldsKinds>;

// The attributes that name an ID of one kind wherever they stand; a
// ResourceID names a unit on a CompositeObject and media elsewhere, a
// Relative a drawing parameter on a DrawParam, a Dest of "#id" a page.
struct NamingAttribute {
  std::string_view name;
  Holds kind;
};
constexpr NamingAttribute kNamingAttributes[] = {
    {"Font", Holds::Font},           {"ImageMask", Holds::Media},    {"Thumbnail", Holds::Media},
    {"Substitution", Holds::Media},  {"DrawParam", Holds::DrawParam}, {"ColorSpace", Holds::ColorSpace},
    {"TemplateID", Holds::Template}, {"PageRef", Holds::Page},       {"PageID", Holds::Page},
};

void collect_names(const XmlElement& element, NamedIds& named, std::size_t depth) {
  if (depth > kXmlMaxDepth) return;  // the XML reader's own nesting bound
  auto name = [&](Holds kind, std::string_view text) {
    if (auto id = parse_refid(trimmed(text))) named[static_cast<std::size_t>(kind)].insert(*id);
  };
  for (const XmlAttribute& a : element.attributes) {
    for (const NamingAttribute& n : kNamingAttributes)
      if (a.name == n.name) name(n.kind, a.value);
    if (a.name == "ResourceID") name(element.name == "CompositeObject" ? Holds::Unit : Holds::Media, a.value);
    if (a.name == "Relative" && element.name == "DrawParam") name(Holds::DrawParam, a.value);
    if (a.name == "Dest" && a.value.starts_with("#")) name(Holds::Page, a.value);
  }
  if (element.name == "DefaultCS") name(Holds::ColorSpace, element.text);
  for (const XmlElement& child : element.children) collect_names(child, named, depth + 1);
}

std::optional<NamedIds> named_ids(const OfdPackage& package) {
  auto parts = write_package_parts(package);
  if (!parts) return std::nullopt;
  NamedIds named;
  for (const auto& [path, bytes] : *parts) {
    if (!base::ascii_lower(path).ends_with(".xml")) continue;
    if (auto root = parse_xml_dom(std::span<const std::uint8_t>(*bytes))) collect_names(*root, named, 0);
  }
  return named;
}

void hold_resources(ResourceSet& set, std::vector<Holder>& out) {
  for (ColorSpaceResource& r : set.color_spaces) out.push_back({&r.id, Holds::ColorSpace});
  for (FontResource& r : set.fonts) out.push_back({&r.id, Holds::Font});
  for (MultiMedia& r : set.multimedias) out.push_back({&r.id, Holds::Media});
  for (DrawParam& r : set.draw_params) out.push_back({&r.id, Holds::DrawParam});
  for (CompositeGraphicUnit& r : set.composite_units) {
    out.push_back({&r.id, Holds::Unit});
    out.push_back({&r.content_id, Holds::Unnamed});
  }
}

// The holders of IDs that the content mend keeps, in the order the check
// counts them.
std::vector<Holder> id_holders(OfdDocument& doc) {
  std::vector<Holder> out;
  for (std::optional<ResourceSet>* set : {&doc.public_res, &doc.document_res})
    if (*set) hold_resources(**set, out);
  // A resource file several pages name holds its IDs once; its copies in
  // the other pages follow (share_page_resources).
  const std::string d = document_xml(doc);
  std::set<std::string> page_res_files;
  for (OfdPage& page : doc.root.pages) {
    out.push_back({&page.id, Holds::Page});
    for (PageResource& res : page.page_res)
      if (res.resources && (!res.loc || page_res_files.insert(resolve_loc(*res.loc, d)).second))
        hold_resources(*res.resources, out);
  }
  for (TemplatePage& tpl : doc.root.templates) out.push_back({&tpl.id, Holds::Template});
  if (doc.annotations)
    for (OfdAnnot& annot : *doc.annotations) out.push_back({&annot.id, Holds::Unnamed});
  return out;
}

// Every page's copy of a resource file several pages name made equal to
// the first page's, which the mend changed.
void share_page_resources(OfdDocument& doc) {
  const std::string d = document_xml(doc);
  std::map<std::string, const ResourceSet*> first;
  for (OfdPage& page : doc.root.pages)
    for (PageResource& res : page.page_res) {
      if (!res.resources || !res.loc) continue;
      const auto [it, fresh] = first.try_emplace(resolve_loc(*res.loc, d), &*res.resources);
      if (!fresh) *res.resources = *it->second;
    }
}

// IDs given anew to pages and templates that references name, by kind:
// old ID -> new ID. The references of that kind follow them.
struct IdRenames {
  std::map<std::uint64_t, std::uint64_t> pages, templates;
  bool empty() const { return pages.empty() && templates.empty(); }
};

// The kinds whose references the mend can rewrite: a page is named by
// PageRef, PageID and a Dest of "#id", a template by TemplateID, wherever
// they stand. Resources are named from page content and lists the model
// does not all hold; their IDs are not moved from under a reference.
bool rewritable(Holds kind) { return kind == Holds::Page || kind == Holds::Template; }

// Resources, pages and templates without ID get a fresh one (nothing can
// name them). An ID held twice stays with one holder: the one a reference
// of its kind names when that kind's references cannot be rewritten (a
// resource), else the first named holder, else the first holder. The
// others get fresh IDs; a named page or template among them takes the
// references of its kind with it (`renames`), unless the keeper is of its
// kind too (two pages of one ID: readers find the first, so the references
// mean it). An ID 0 that a reference names moves the same way. When
// references name two resources of one ID, or a resource of ID 0, they are
// ambiguous and the IDs stay, for the driver to refuse. Returns the next
// fresh ID.
std::uint64_t mend_fixed_ids(OfdPackage& package, OfdDocument& doc, std::uint64_t next,
                             std::vector<RepairAction>& actions, IdRenames& renames) {
  std::vector<Holder> holders = id_holders(doc);
  std::map<std::uint64_t, std::vector<Holder*>> by_id;
  bool any_fault = false;
  for (Holder& h : holders) {
    // A unit without a Content ID, or an annotation entry of the standard
    // layout, needs none.
    if (!*h.id && h.kind == Holds::Unnamed) continue;
    if (!*h.id || **h.id == 0) any_fault = true;
    if (*h.id) by_id[**h.id].push_back(&h);
  }
  for (const auto& [id, list] : by_id) any_fault = any_fault || (id != 0 && list.size() > 1);
  if (!any_fault) return next;
  const std::optional<NamedIds> named = named_ids(package);
  if (!named) return next;
  auto is_named = [&](const Holder& h, std::uint64_t id) {
    return h.kind != Holds::Unnamed && (*named)[static_cast<std::size_t>(h.kind)].contains(id);
  };
  const std::uint64_t first = next;
  std::size_t missing = 0, renumbered = 0;
  for (Holder& h : holders) {
    if (*h.id || h.kind == Holds::Unnamed) continue;
    *h.id = next++;
    ++missing;
  }
  for (auto& [id, list] : by_id) {
    if (id != 0 && list.size() < 2) continue;
    std::vector<Holder*> fixed_named, named_holders;
    for (Holder* h : list) {
      if (!is_named(*h, id)) continue;
      named_holders.push_back(h);
      if (!rewritable(h->kind)) fixed_named.push_back(h);
    }
    if (fixed_named.size() > 1 || (id == 0 && !fixed_named.empty())) continue;
    Holder* keeper = nullptr;
    if (id != 0) {
      keeper = !fixed_named.empty()     ? fixed_named.front()
               : !named_holders.empty() ? named_holders.front()
                                        : list.front();
    }
    for (Holder* h : list) {
      if (h == keeper) continue;
      const std::uint64_t fresh = next++;
      if (is_named(*h, id) && rewritable(h->kind) && !(keeper && keeper->kind == h->kind)) {
        auto& map = h->kind == Holds::Page ? renames.pages : renames.templates;
        map.emplace(id, fresh);  // the first of the kind takes the references
      }
      *h->id = fresh;
      ++renumbered;
    }
  }
  share_page_resources(doc);
  if (missing > 0) {
    record_action(&actions, "missing-ids-assigned", "资源/页面/模板",
                  fmt::format("缺少 ID 的条目 {} 个已获新 ID {}–{}", missing, first, first + missing - 1));
  }
  if (renumbered > 0) {
    record_action(&actions, "duplicate-ids-renumbered", "资源/页面/模板/注释",
                  fmt::format("重复或为 0 的 ID {} 个已改为新 ID {}–{}（被引用的资源保留原 ID，页面与模板的引用随之改写）",
                              renumbered, first + missing, next - 1));
  }
  return next;
}

// ---- content ----------------------------------------------------------------

// Gives every object of page content whose ID is 0 or already taken a new
// ID past the largest in use, and drops DrawParam references that find no
// parameter.
class ContentMender {
 public:
  ContentMender(std::set<std::uint64_t> taken, std::uint64_t largest)
      : taken_(std::move(taken)), first_(largest + 1), next_(largest + 1) {}

  // An ID that is absent, 0 or already taken becomes the next fresh one.
  // On a page, an ID that only one object of the page held is noted, so
  // that what names it there (a custom tag's ObjectRef) can follow.
  void fix(std::optional<std::uint64_t>& id) {
    if (id && *id != 0 && taken_.insert(*id).second) return;
    const std::optional<std::uint64_t> was = id;
    id = next_++;
    if (page_ && was && page_counts_[*was] == 1) renames_[*page_][*was] = *id;
  }

  // The same on a page object element of an annotation file; true when its
  // ID changed.
  bool fix_element(XmlElement& element) {
    std::optional<std::uint64_t> id = attr_u64(element, "ID");
    const std::optional<std::uint64_t> was = id;
    fix(id);
    if (id == was) return false;
    set_attr_u64(element, "ID", *id);
    return true;
  }

  // Every page object element of an annotation file's tree, at any depth;
  // the number whose ID changed.
  std::uint64_t elements(XmlElement& element, std::size_t depth = 0) {
    if (depth > kXmlMaxDepth) return 0;
    std::uint64_t changed = 0;
    for (XmlElement& child : element.children) {
      if (kObjectElements.contains(child.name) && fix_element(child)) ++changed;
      changed += elements(child, depth + 1);
    }
    return changed;
  }

  void draw_param(std::optional<std::uint64_t>& ref, const ResourceIndex& index) {
    if (!ref || index.draw_params.contains(*ref)) return;
    ref.reset();
    ++draw_params_dropped_;
  }

  void objects(std::vector<PageObject>& list, const ResourceIndex& index) {
    for (PageObject& object : list) {
      if (auto* block = std::get_if<PageBlock>(&object)) {
        if (!block->loose) fix(block->id);
        objects(block->objects, index);
        continue;
      }
      std::visit(
          [&](auto& o) {
            if constexpr (requires { o.props; }) {
              fix(o.props.id);
              draw_param(o.props.draw_param, index);
            }
          },
          object.variant());
    }
  }

  void blocks(std::vector<PageBlock>& list, const ResourceIndex& index) {
    for (PageBlock& block : list) {
      if (!block.loose) fix(block.id);
      objects(block.objects, index);
    }
  }

  // The content of `page`; `page_id` is the page's ID when it is a page of
  // the document (none for a template's page file).
  void page(OfdPage& page, const ResourceIndex& index, std::optional<std::uint64_t> page_id = std::nullopt) {
    page_ = page_id;
    page_counts_.clear();
    if (page_id) count_ids(page);
    for (Layer& layer : page.layers) {
      fix(layer.id);
      draw_param(layer.draw_param, index);
      blocks(layer.blocks, index);
    }
    blocks(page.blocks, index);
    page_.reset();
  }

  // The objects that took new IDs, by page and old ID.
  const ObjectRenames& renames() const { return renames_; }

  // A change count, to tell whether a file needs writing.
  std::uint64_t changes() const { return (next_ - first_) + draw_params_dropped_; }

  std::uint64_t next() const { return next_; }

  void record(std::vector<RepairAction>& actions) const {
    if (next_ > first_) {
      record_action(&actions, "duplicate-ids-renumbered", "页面内容",
                    fmt::format("缺少、重复或为 0 的对象 ID {} 个已改为新 ID {}–{}", next_ - first_, first_,
                                next_ - 1));
    }
    if (draw_params_dropped_ > 0) {
      record_action(&actions, "drawparam-ref-removed", "页面内容",
                    fmt::format("指向不存在的绘制参数的 DrawParam 引用 {} 处已移除（绘制效果不变）",
                                draw_params_dropped_));
    }
  }

 private:
  void count_objects(const std::vector<PageObject>& list, std::size_t depth) {
    if (depth > kXmlMaxDepth) return;
    for (const PageObject& object : list) {
      if (const auto* block = std::get_if<PageBlock>(&object)) {
        if (block->id) ++page_counts_[*block->id];
        count_objects(block->objects, depth + 1);
        continue;
      }
      std::visit(
          [&](const auto& o) {
            if constexpr (requires { o.props; })
              if (o.props.id) ++page_counts_[*o.props.id];
          },
          object.variant());
    }
  }
  void count_ids(const OfdPage& page) {
    for (const Layer& layer : page.layers) {
      if (layer.id) ++page_counts_[*layer.id];
      for (const PageBlock& block : layer.blocks) {
        if (block.id) ++page_counts_[*block.id];
        count_objects(block.objects, 0);
      }
    }
    for (const PageBlock& block : page.blocks) {
      if (block.id) ++page_counts_[*block.id];
      count_objects(block.objects, 0);
    }
  }

  std::set<std::uint64_t> taken_;
  std::uint64_t first_, next_;
  std::uint64_t draw_params_dropped_ = 0;
  std::optional<std::uint64_t> page_;
  std::map<std::uint64_t, std::size_t> page_counts_;
  ObjectRenames renames_;

  static inline const std::set<std::string, std::less<>> kObjectElements = {
      "PathObject", "TextObject", "ImageObject", "VideoObject", "CompositeObject", "PageBlock"};
};

// The custom tag files of the document, by part key.
std::set<std::string> custom_tag_files(const OfdDocument& doc, const PartMap& parts) {
  std::set<std::string> out;
  if (!doc.custom_tags || !doc.custom_tags_loc) return out;
  for (const CustomTag& tag : *doc.custom_tags)
    if (tag.file_loc)
      if (auto key = find_part_key(parts, resolve_loc(*tag.file_loc, *doc.custom_tags_loc))) out.insert(*key);
  return out;
}

// The attributes a reference to a renamed page or template stands in.
bool rename_references(XmlElement& element, const IdRenames& renames, std::size_t depth) {
  if (depth > kXmlMaxDepth) return false;
  bool changed = false;
  const auto renamed = [&](const std::map<std::uint64_t, std::uint64_t>& map, std::string& value, bool hash) {
    const std::string kept = trimmed(value);
    std::string_view text = kept;
    if (hash) {
      if (!text.starts_with('#')) return;
      text.remove_prefix(1);
    }
    const auto id = parse_refid(text);
    if (!id) return;
    const auto it = map.find(*id);
    if (it == map.end()) return;
    value = fmt::format("{}{}", hash ? "#" : "", it->second);
    changed = true;
  };
  for (XmlAttribute& a : element.attributes) {
    if (a.name == "PageRef" || a.name == "PageID") renamed(renames.pages, a.value, false);
    if (a.name == "Dest") renamed(renames.pages, a.value, true);
    if (a.name == "TemplateID") renamed(renames.templates, a.value, false);
  }
  for (XmlElement& child : element.children) changed = rename_references(child, renames, depth + 1) || changed;
  return changed;
}

// The references of renamed pages and templates, rewritten wherever they
// stand: the package is written, every OFD part naming one is changed
// (the outlines, bookmarks and actions of Document.xml, the annotation
// list and files, page and template files), the custom tag files' ObjectRef
// page references by their bytes, and the package is read again from those
// parts. False, the package unchanged, when it does not write or read back.
bool rewrite_references(OfdPackage& package, const IdRenames& renames) {
  const OfdDocument* doc = first_document(package);
  auto parts = write_package_parts(package);
  if (!doc || !parts) return false;
  const std::set<std::string> tags = custom_tag_files(*doc, *parts);
  static const std::set<std::string, std::less<>> kOfdRoots = {
      "OFD", "Document", "Page", "Res", "Annotations", "PageAnnot", "Annot", "Attachments", "CustomTags",
      "Signatures", "Signature", "DocVersion"};
  for (auto& [path, bytes] : *parts) {
    if (tags.contains(path)) {
      if (auto changed = rewrite_object_refs(*bytes, renames.pages, {}))
        bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*changed));
      continue;
    }
    if (!base::ascii_lower(path).ends_with(".xml")) continue;
    auto root = parse_xml_dom(std::span<const std::uint8_t>(*bytes));
    if (!root || !kOfdRoots.contains(root->name)) continue;
    if (rename_references(*root, renames, 0))
      bytes = std::make_shared<const std::vector<std::uint8_t>>(serialize_xml_document(*root));
  }
  auto reread = read_package_parts(std::move(*parts));
  if (!reread) return false;
  package = std::move(*reread);
  return true;
}

void mend_content(OfdPackage& package, std::vector<RepairAction>& actions) {
  OfdDocument* first = first_document(package);
  const std::uint64_t largest =
      std::max(find_structure_faults(package).max_id,
               first->root.common_data ? first->root.common_data->max_unit_id.value_or(0) : 0);
  IdRenames renames;
  const std::uint64_t next = mend_fixed_ids(package, *first, largest + 1, actions, renames);
  if (!renames.empty() && !rewrite_references(package, renames)) return;
  OfdDocument& doc = *first_document(package);
  ContentMender mender(fixed_ids(package), next - 1);
  const ResourceIndex doc_index = index_resources(resource_scope_of(doc));
  // In the order the check counts IDs: composite units, pages, templates.
  for (std::optional<ResourceSet>* set : {&doc.public_res, &doc.document_res})
    if (*set)
      // A unit's blocks stand for its Content, whose ID is the unit's
      // (counted with it): only the objects inside are content.
      for (CompositeGraphicUnit& unit : (*set)->composite_units)
        for (PageBlock& block : unit.blocks) mender.objects(block.objects, doc_index);
  for (OfdPage& page : doc.root.pages) {
    if (page.unread) continue;
    mender.page(page, page.page_res.empty() ? doc_index : index_resources(resource_scope_of(doc, &page)), page.id);
  }
  const std::string d = document_xml(doc);
  std::set<std::string> files_done;
  for (TemplatePage& tpl : doc.root.templates) {
    mender.blocks(tpl.blocks, doc_index);
    if (!tpl.blocks.empty() || !tpl.base_loc) continue;
    const auto key = find_part_key(package.parts, resolve_loc(*tpl.base_loc, d));
    if (!key || !files_done.insert(*key).second) continue;
    auto root = parse_xml_dom(*package.parts.at(*key));
    if (!root || root->name != "Page") continue;
    auto file = parse_page(*root);
    if (!file) continue;
    const std::uint64_t before = mender.changes();
    mender.page(*file, doc_index);
    if (mender.changes() != before) put_part(package.parts, *key, serialize_xml_document(write_page(*file)));
  }
  // Annotation files last, as the check counts them; their trees are kept
  // and only the ID attributes change.
  if (doc.annotations) {
    for (const OfdAnnot& annot : *doc.annotations) {
      const auto path = annotation_file_path(doc, annot, package.parts);
      if (!path) continue;
      const auto key = find_part_key(package.parts, *path);
      if (!key || !files_done.insert(*key).second) continue;
      auto root = parse_xml_dom(*package.parts.at(*key));
      if (!root) continue;
      if (mender.elements(*root) > 0) put_part(package.parts, *key, serialize_xml_document(*root));
    }
  }
  // A custom tag naming an object that took a new ID follows it.
  if (!mender.renames().empty()) {
    for (const std::string& key : custom_tag_files(doc, package.parts)) {
      if (auto changed = rewrite_object_refs(*package.parts.at(key), {}, mender.renames())) {
        put_part(package.parts, key, std::move(*changed));
        record_action(&actions, "object-refs-rewritten", "/" + key, "自定义标引引用的对象已改用新 ID");
      }
    }
  }
  mender.record(actions);
}

// Two pages naming one page file draw the same objects under the same IDs.
// Every page after the first that names a file gets a copy of it beside
// it, under a free name; the content mend then gives its objects fresh IDs
// and the package writer writes it there.
void split_shared_page_files(OfdPackage& package, OfdDocument& doc, std::vector<RepairAction>& actions) {
  const std::string d = document_xml(doc);
  struct Shared {
    std::size_t first_page;       // page number, from 1
    std::size_t next_suffix = 0;  // where the search for the next copy's name starts
  };
  std::map<std::string, Shared> shared;  // by part key
  for (std::size_t i = 0; i < doc.root.pages.size(); ++i) {
    OfdPage& page = doc.root.pages[i];
    if (!page.base_loc || page.unread) continue;
    const auto key = find_part_key(package.parts, resolve_loc(*page.base_loc, d));
    if (!key) continue;
    const auto [it, fresh] = shared.try_emplace(*key, Shared{i + 1});
    if (fresh) continue;
    // Names past "_z" go on as "_aa", "_ab" …: however many pages share
    // the file, each copy gets a name of its own.
    const std::string loc = free_part_location(*page.base_loc, "xml", d, package.parts, &it->second.next_suffix);
    const std::string path = normalize_part_path(resolve_loc(loc, d));
    put_part(package.parts, path, package.parts.at(*key));
    record_action(&actions, "shared-page-file-split", "/" + *key,
                  fmt::format("第 {} 页与第 {} 页共用页面文件，已另存为 /{}", i + 1, it->second.first_page, path));
    page.base_loc = loc;
  }
}

// MaxUnitID raised to the largest ID in use, or written when absent.
void raise_max_unit_id(OfdPackage& package, OfdDocument& doc, std::vector<RepairAction>& actions) {
  const StructureFaults faults = find_structure_faults(package);
  if (!faults.max_unit_id_low) return;
  CommonData& common = doc.root.common_data ? *doc.root.common_data : doc.root.common_data.emplace();
  const std::string was = common.max_unit_id ? fmt::format("{}", *common.max_unit_id) : "缺失";
  common.max_unit_id = faults.max_id;
  record_action(&actions, "max-unit-id-raised", "MaxUnitID",
                fmt::format("MaxUnitID 由 {} 改为最大 ID {}", was, faults.max_id));
}

}  // namespace

void mend_structure(OfdPackage& package, std::vector<RepairAction>& actions) {
  OfdDocument* doc = first_document(package);
  if (!doc) return;
  mend_locations(package, *doc, actions);
  split_shared_page_files(package, *doc, actions);
  mend_content(package, actions);
  raise_max_unit_id(package, *first_document(package), actions);
}

}  // namespace ofd::archive
