// The checks run over the model as package reading left it, plus the parts
// reading tolerated: resource, annotation and custom-tag files that are
// missing or not well-formed are absent from the model, so their parts are
// looked at here directly. Long lists are cut at a few entries per kind,
// with the number left out, so one broken file cannot make the report huge.
#include "archive/check/structure_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "archive/check/package_paths.h"
#include "core/limits.h"
#include "core/model/annotation.h"
#include "core/model/custom_tag.h"
#include "core/model/page_file.h"
#include "core/model/resource_lookup.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"

namespace ofd::archive {
namespace {

// Entries named per kind of fault before the rest is only counted.
constexpr std::size_t kListedPerKind = 5;

// A list of one kind of fault: the first few entries and a count.
struct Listing {
  std::vector<std::string> shown;
  std::size_t count = 0;
  void add(std::string entry) {
    if (shown.size() < kListedPerKind) shown.push_back(std::move(entry));
    ++count;
  }
  std::string text() const {
    std::string out;
    for (const std::string& s : shown) out += (out.empty() ? "" : " ") + s;
    // The number is the total, not the remainder: seven adds show five entries and end in " 等 7
    // 处".
    if (count > shown.size()) out += fmt::format(" 等 {} 处", count);
    return out;
  }
};

// The element name of a page object, for the list of objects without ID.
const char* object_kind(const PageObject& object) {
  return std::visit(
      [](const auto& o) -> const char* {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, PathObject>) return "PathObject";
        if constexpr (std::is_same_v<T, TextObject>) return "TextObject";
        if constexpr (std::is_same_v<T, ImageObject>) return "ImageObject";
        if constexpr (std::is_same_v<T, VideoObject>) return "VideoObject";
        if constexpr (std::is_same_v<T, CompositeObject>) return "CompositeObject";
        // A type not matched above ends here; walk takes page blocks out before it asks for a
        // name.
        return "PageBlock";
      },
      object.variant());
}

// Gathers the faults of one document in member counters and listings, which run turns into report
// lines. Nothing is reset between calls, so an instance serves a single call of run or fixed: a
// second would count each ID again and report it as repeated. It holds references to the parts and
// the document, which must outlive it.
class Checker {
 public:
  Checker(const OfdPackage& package, const OfdDocument& doc)
      : parts_(package.parts), doc_(doc), d_(document_xml(doc)) {}

  // Collects the IDs outside page content by making the same walk as run with content counting
  // off. Other findings of the walk stay in the members and go unused. An ID of 0 is not in the
  // result, as note_id keeps it out of id_count_.
  std::set<std::uint64_t> fixed() {
    content_ids_ = false;
    check_ids_and_refs();
    std::set<std::uint64_t> out;
    for (const auto& [id, n] : id_count_) out.insert(id);
    return out;
  }

  // Assembles the report only after both walks, because repeats, totals and the largest ID are not
  // known earlier. lines_ by then holds the pages that could not be read, so these come first.
  StructureFaults run() {
    check_parts();
    check_ids_and_refs();
    StructureFaults out;
    out.lines = std::move(lines_);
    if (case_only_.count) out.lines.push_back("位置仅在大小写上与包内部件相符: " + case_only_.text());
    if (missing_.count) out.lines.push_back("部件不在包内: " + missing_.text());
    if (not_xml_.count) out.lines.push_back("部件不是合规的 XML: " + not_xml_.text());
    std::vector<std::string> twice;
    // An ID counts once however often it occurs, and the ordered map lists them ascending: IDs 9,
    // 4, 4, 9, 4 give "ID 重复 2 个: 4 9".
    for (const auto& [id, n] : id_count_)
      if (n > 1) twice.push_back(fmt::format("{}", id));
    if (!twice.empty()) {
      Listing l;
      for (std::string& s : twice) l.add(std::move(s));
      out.lines.push_back(fmt::format("ID 重复 {} 个: {}", l.count, l.text()));
    }
    if (zero_ids_ > 0) out.lines.push_back(fmt::format("ID 为 0 的对象 {} 个", zero_ids_));
    if (!without_id_.empty()) {
      std::size_t total = 0;
      std::string kinds;
      // Two layers and one font without ID give "缺少 ID 的对象 3 个: Font 1 Layer 2", the kinds in the
      // map's order.
      for (const auto& [kind, n] : without_id_) {
        total += n;
        kinds += fmt::format("{}{} {}", kinds.empty() ? "" : " ", kind, n);
      }
      out.lines.push_back(fmt::format("缺少 ID 的对象 {} 个: {}", total, kinds));
    }
    if (unresolved_.count) out.lines.push_back("引用的资源不存在: " + unresolved_.text());
    const auto& common = doc_.root.common_data;
    const std::optional<std::uint64_t> max_unit = common ? common->max_unit_id : std::nullopt;
    // An absent MaxUnitID is reported even when no ID was found, with 0 as the largest; one equal
    // to the largest ID is accepted.
    if (!max_unit) {
      out.lines.push_back(fmt::format("MaxUnitID 缺失（最大 ID {}）", max_id_));
      out.max_unit_id_low = true;
    } else if (*max_unit < max_id_) {
      out.lines.push_back(fmt::format("MaxUnitID {} 小于最大 ID {}", *max_unit, max_id_));
      out.max_unit_id_low = true;
    }
    out.max_id = max_id_;
    return out;
  }

 private:
  // The part at `path`: found exactly, or only in another letter case
  // (noted), or missing (noted when `must_exist`). XML parts are parsed.
  void named_part(const std::string& path, bool must_exist, bool xml) {
    // The map is searched directly first, since find_part alone would not tell an exact hit from
    // one in another letter case.
    const std::string key = normalize_part_path(path);
    auto exact = parts_.find(key);
    PartBuffer bytes;
    if (exact != parts_.end()) {
      bytes = exact->second;
    } else if (PartBuffer folded = find_part(parts_, path)) {
      // The part is still used after the note, so its XML is checked as well.
      case_only_.add(path);
      bytes = folded;
    } else {
      // With must_exist false, as for font and media files, absence adds nothing, yet a case-only
      // match is still noted above.
      if (must_exist) missing_.add(path);
      return;
    }
    // Several references to one part cost a single parse and give a single entry. The key is
    // inserted only when xml is set, so a call without parsing does not block a later one that
    // parses.
    if (!xml || !checked_xml_.insert(key).second) return;
    if (auto tree = parse_xml_dom(std::span<const std::uint8_t>(*bytes)); !tree) {
      not_xml_.add(fmt::format("{}（{}）", path, display_ofd_error(tree.error())));
    }
  }

  void check_parts() {
    const auto& common = doc_.root.common_data;
    // A resource file or a page file the model holds was read well-formed:
    // only the others are parsed again.
    if (common && common->public_res)
      named_part(resolve_loc(*common->public_res, d_), true, !doc_.public_res);
    if (common && common->document_res)
      named_part(resolve_loc(*common->document_res, d_), true, !doc_.document_res);
    for (std::size_t i = 0; i < doc_.root.pages.size(); ++i) {
      const OfdPage& page = doc_.root.pages[i];
      if (page.unread) {
        // Read as its Document.xml entry alone: named with the reason.
        lines_.push_back(fmt::format("第 {} 页（#{}）的页面文件无法读取: {}", i + 1, id_or_zero(page.id),
                                     *page.unread));
      } else if (page.base_loc) {
        // Looked up but not parsed, since a page without an unread reason is taken as read
        // already.
        named_part(resolve_loc(*page.base_loc, d_), true, false);
      }
      for (const PageResource& res : page.page_res)
        if (res.loc) named_part(resolve_loc(*res.loc, d_), true, !res.resources);
    }
    // Only a template without inline blocks is looked up, as its content then comes from the file;
    // check_ids_and_refs loads it under the same test on the blocks.
    for (const TemplatePage& tpl : doc_.root.templates)
      if (tpl.base_loc && tpl.blocks.empty()) named_part(resolve_loc(*tpl.base_loc, d_), false, true);
    // The guard matters: without a location, annotation_list_path falls back to the default
    // folder, and a document that names no annotation list would be reported as lacking one.
    if (doc_.root.annotations_loc) named_part(annotation_list_path(doc_), true, true);
    if (doc_.annotations) {
      // annotation_file_path gives a path only for a part that exists, so what is left to find
      // here is a case difference or malformed XML.
      for (const OfdAnnot& annot : *doc_.annotations)
        if (auto path = annotation_file_path(doc_, annot, parts_)) named_part(*path, false, true);
    }
    if (doc_.root.attachments_loc) named_part(resolve_loc(*doc_.root.attachments_loc, d_), true, true);
    if (doc_.custom_tags_loc) {
      named_part(*doc_.custom_tags_loc, true, true);
      if (doc_.custom_tags) {
        // These locations resolve against the tag list that holds them, not against Document.xml.
        for (const CustomTag& tag : *doc_.custom_tags)
          if (tag.file_loc) named_part(resolve_loc(*tag.file_loc, *doc_.custom_tags_loc), false, true);
      }
    }
    const ResourceScope scope = resource_scope_of(doc_);
    for (std::size_t s = 0; s < scope.sets.size(); ++s) {
      // sets and bases run in parallel: the locations in sets[s] resolve against bases[s]. Without
      // a set there is nothing to look up, and without a base nothing to resolve against.
      if (!scope.sets[s] || scope.bases[s].empty()) continue;
      for (const FontResource& font : scope.sets[s]->fonts)
        if (font.font_file) named_part(resolve_loc(*font.font_file, scope.bases[s]), false, false);
      for (const MultiMedia& media : scope.sets[s]->multimedias)
        if (media.media_file) named_part(resolve_loc(*media.media_file, scope.bases[s]), false, false);
    }
  }

  // An ID of the model's page content (layers, blocks, objects of pages,
  // inline templates and composite units), which the repair may renumber.
  void note_content_id(const std::optional<std::uint64_t>& id, const char* kind) {
    // Absence is counted even with content_ids_ off; only the ID itself is then held back from
    // id_count_ and max_id_.
    if (!id) ++without_id_[kind];
    if (content_ids_) note_id(id);
  }

  // An ID the schema requires: its absence is counted under `kind`.
  void note_required_id(const std::optional<std::uint64_t>& id, const char* kind) {
    if (!id) ++without_id_[kind];
    note_id(id);
  }

  // Zero is tallied on its own and enters neither id_count_ nor max_id_, so several zeros are not
  // reported as one repeated ID. An absent ID is passed over silently, which is why the two
  // callers above count it first.
  void note_id(const std::optional<std::uint64_t>& id) {
    if (!id) return;
    if (*id == 0) {
      ++zero_ids_;
      return;
    }
    max_id_ = std::max(max_id_, *id);
    ++id_count_[*id];
  }

  void note_resources(const ResourceSet& set) {
    for (const ColorSpaceResource& r : set.color_spaces) note_required_id(r.id, "ColorSpace");
    for (const FontResource& r : set.fonts) note_required_id(r.id, "Font");
    for (const MultiMedia& r : set.multimedias) note_required_id(r.id, "MultiMedia");
    for (const DrawParam& r : set.draw_params) note_required_id(r.id, "DrawParam");
    for (const CompositeGraphicUnit& r : set.composite_units) {
      note_required_id(r.id, "CompositeGraphicUnit");
      // Optional, unlike the unit's own ID: when present it takes part in the search for repeats
      // and counts as fixed, when absent it is no fault.
      note_id(r.content_id);
    }
  }

  // Records a reference that is set but leads to no known resource: object 12 naming an absent
  // font 7 gives "#12 的 Font 7", and an object without ID shows as "#0". Callers must test the
  // optional before looking it up, since the arguments are evaluated before this function can
  // return early.
  void expect(const char* kind, std::optional<std::uint64_t> object, std::optional<std::uint64_t> ref,
              bool found) {
    if (!ref || found) return;
    unresolved_.add(fmt::format("#{} 的 {} {}", id_or_zero(object), kind, *ref));
  }

  // Notes the ID of each object and tests its references against the index, going down into nested
  // page blocks. Only an object list comes in, so the ID of the block around it is the caller's to
  // note.
  void walk(const std::vector<PageObject>& objects, const ResourceIndex& index, std::size_t depth) {
    // Bounds the recursion, which would otherwise use more stack with each nested block; objects
    // beyond the limit are neither counted nor checked.
    if (depth > kXmlMaxDepth) return;
    for (const PageObject& object : objects) {
      if (const auto* block = std::get_if<PageBlock>(&object)) {
        // For a loose block neither the ID nor its absence is noted, but its objects are walked as
        // usual.
        if (!block->loose) note_content_id(block->id, "PageBlock");
        walk(block->objects, index, depth + 1);
        continue;
      }
      const GraphicProps& props = std::visit(
          [](const auto& o) -> const GraphicProps& {
            if constexpr (requires { o.props; }) {
              return o.props;
            } else {
              // Static because a reference to it is returned; a local value would be gone by the
              // time the caller reads it.
              static const GraphicProps kNone;
              return kNone;
            }
          },
          object.variant());
      note_content_id(props.id, object_kind(object));
      expect("DrawParam", props.id, props.draw_param,
             props.draw_param && index.draw_params.contains(*props.draw_param));
      if (const auto* text = std::get_if<TextObject>(&object)) {
        expect("Font", props.id, text->font, text->font && index.fonts.contains(*text->font));
      } else if (const auto* image = std::get_if<ImageObject>(&object)) {
        expect("ResourceID", props.id, image->resource_id,
               image->resource_id && index.multimedias.contains(*image->resource_id));
        expect("ImageMask", props.id, image->image_mask,
               image->image_mask && index.multimedias.contains(*image->image_mask));
      } else if (const auto* video = std::get_if<VideoObject>(&object)) {
        expect("ResourceID", props.id, video->resource_id,
               video->resource_id && index.multimedias.contains(*video->resource_id));
      } else if (const auto* composite = std::get_if<CompositeObject>(&object)) {
        // The label is the same as for images and videos, but a composite object is looked up
        // among the composite units, not the multimedia entries.
        expect("ResourceID", props.id, composite->resource_id,
               composite->resource_id && index.composite_units.contains(*composite->resource_id));
      }
    }
  }

  // Serves pages and template content loaded from a file alike. The page's own ID is left to the
  // caller, because a template's counts as "Template" rather than "Page".
  void walk_page(const OfdPage& page, const ResourceIndex& index) {
    for (const Layer& layer : page.layers) {
      note_content_id(layer.id, "Layer");
      expect("DrawParam", layer.id, layer.draw_param,
             layer.draw_param && index.draw_params.contains(*layer.draw_param));
      for (const PageBlock& block : layer.blocks) {
        if (!block.loose) note_content_id(block.id, "PageBlock");
        walk(block.objects, index, 0);
      }
    }
    for (const PageBlock& block : page.blocks) {
      if (!block.loose) note_content_id(block.id, "PageBlock");
      walk(block.objects, index, 0);
    }
  }

  // Fills the ID counts and the unresolved references from document resources, composite units,
  // pages, templates and annotations in turn. A source reached by several routes must be noted
  // only once, or its IDs would be reported as repeated.
  void check_ids_and_refs() {
    const ResourceScope doc_scope = resource_scope_of(doc_);
    const ResourceIndex doc_index = index_resources(doc_scope);
    for (const ResourceSet* set : doc_scope.sets)
      if (set) note_resources(*set);
    // Units are checked once, against the document's resources.
    for (const ResourceSet* set : doc_scope.sets) {
      if (!set) continue;
      for (const CompositeGraphicUnit& unit : set->composite_units)
        for (const PageBlock& block : unit.blocks) walk(block.objects, doc_index, 0);
    }
    // Gathered before the page loop, because pages are checked ahead of the templates they name.
    std::set<std::uint64_t> template_ids;
    for (const TemplatePage& tpl : doc_.root.templates)
      if (tpl.id) template_ids.insert(*tpl.id);
    for (const OfdPage& page : doc_.root.pages) {
      note_required_id(page.id, "Page");
      for (std::uint64_t id : page.template_ids)
        if (!template_ids.contains(id)) unresolved_.add(fmt::format("页面 #{} 的模板 {}", id_or_zero(page.id), id));
      const ResourceScope scope = resource_scope_of(doc_, &page);
      // A resource file several pages name is counted once.
      for (const PageResource& res : page.page_res)
        if (res.resources && (!res.loc || page_res_files_.insert(resolve_loc(*res.loc, d_)).second))
          note_resources(*res.resources);
      // A page that names no resource files reuses the document's index, which spares building one
      // for it.
      walk_page(page, page.page_res.empty() ? doc_index : index_resources(scope));
    }
    for (const TemplatePage& tpl : doc_.root.templates) {
      note_required_id(tpl.id, "Template");
      for (const PageBlock& block : tpl.blocks) {
        if (!block.loose) note_content_id(block.id, "PageBlock");
        walk(block.objects, doc_index, 0);
      }
      // Inline blocks were walked above, so loading the file as well is left to templates that
      // have none. A failed load adds nothing here; check_parts looks at the file itself.
      if (!tpl.blocks.empty()) continue;
      if (auto page = load_template_page(parts_, doc_, tpl)) {
        OfdPage content = std::move(*page);
        content.id.reset();  // the template's own ID, counted above
        walk_page(content, doc_index);
      }
    }
    if (!doc_.annotations) return;
    // An annotation is drawn over the page it names, with that page's
    // resources: an appearance may draw an image of the page's PageRes.
    // One that names no page (drawn over every page) or a page that is not
    // there is checked against the document's.
    std::map<std::uint64_t, const OfdPage*> pages_by_id;
    for (const OfdPage& page : doc_.root.pages)
      if (page.id) pages_by_id.try_emplace(*page.id, &page);
    for (const OfdAnnot& annot : *doc_.annotations) {
      // Goes through note_id directly, so an annotation's ID counts as fixed even with content
      // counting off, and its absence is not reported.
      note_id(annot.id);
      const auto path = annotation_file_path(doc_, annot, parts_);
      // Entries may share one file, whose objects are walked for the first entry alone so that
      // their IDs do not look repeated. The page of that entry then decides which resources apply.
      if (!path || !annotation_files_.insert(*path).second) continue;
      // The pointer is not null, as annotation_file_path returned this path only after finding its
      // part. A parse failure is skipped below because check_parts reports it.
      auto root = parse_xml_dom(*find_part(parts_, *path));
      if (!root) continue;
      auto groups = collect_annot_appearance(*root);
      if (!groups) continue;
      const auto page = annot.page_ref ? pages_by_id.find(*annot.page_ref) : pages_by_id.end();
      const bool own_scope = page != pages_by_id.end() && !page->second->page_res.empty();
      // The empty index is a mere placeholder: without a scope of its own the group is walked with
      // doc_index.
      const ResourceIndex index = own_scope ? index_resources(resource_scope_of(doc_, page->second)) : ResourceIndex{};
      for (const AnnotObjectGroup& group : *groups) walk(group, own_scope ? index : doc_index, 0);
    }
  }

  const PartMap& parts_;
  const OfdDocument& doc_;
  const std::string d_;
  std::vector<std::string> lines_;
  Listing case_only_, missing_, not_xml_, unresolved_;
  // Each set keeps one file from being handled twice: the first holds normalised part paths, the
  // other two resolved locations.
  std::set<std::string> checked_xml_, annotation_files_, page_res_files_;
  // How often each non-zero ID was noted; more than once makes it a repeat.
  std::map<std::uint64_t, std::size_t> id_count_;
  std::size_t zero_ids_ = 0;
  std::map<std::string, std::size_t> without_id_;  // kind of object without ID → count
  std::uint64_t max_id_ = 0;
  bool content_ids_ = true;  // false: page content (annotation files' too) is not counted
};

}  // namespace

std::set<std::uint64_t> fixed_ids(const OfdPackage& package) {
  // Only the first document is looked at, and a package with none gives an empty set.
  const OfdDocument* doc = first_document(package);
  if (!doc) return {};
  return Checker(package, *doc).fixed();
}

StructureFaults find_structure_faults(const OfdPackage& package) {
  const OfdDocument* doc = first_document(package);
  // A package without documents gives the default result, with no report lines added.
  if (!doc) return {};
  return Checker(package, *doc).run();
}

}  // namespace ofd::archive
