// The mends run over the model and, for template page files, over the
// files themselves (read as pages, changed, written back only when
// something changed). Renumbering follows the order in which the check
// counts IDs, so that the first holder of an ID keeps it.
#include "archive/repair/structure_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "archive/check/package_paths.h"
#include "archive/check/structure_check.h"
#include "archive/repair/part_keys.h"
#include "archive/repair/resource_paths.h"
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

// ---- content ----------------------------------------------------------------

// Gives every object of page content whose ID is 0 or already taken a new
// ID past the largest in use, and drops DrawParam references that find no
// parameter.
class ContentMender {
 public:
  ContentMender(std::set<std::uint64_t> taken, std::uint64_t largest)
      : taken_(std::move(taken)), first_(largest + 1), next_(largest + 1) {}

  void fix(std::optional<std::uint64_t>& id) {
    if (!id) return;
    if (*id != 0 && taken_.insert(*id).second) return;
    id = next_++;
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

  void page(OfdPage& page, const ResourceIndex& index) {
    for (Layer& layer : page.layers) {
      fix(layer.id);
      draw_param(layer.draw_param, index);
      blocks(layer.blocks, index);
    }
    blocks(page.blocks, index);
  }

  // A change count, to tell whether a file needs writing.
  std::uint64_t changes() const { return (next_ - first_) + draw_params_dropped_; }

  void record(std::vector<RepairAction>& actions) const {
    if (next_ > first_) {
      record_action(&actions, "duplicate-ids-renumbered", "页面内容",
                    fmt::format("重复或为 0 的对象 ID {} 个已改为新 ID {}–{}", next_ - first_, first_, next_ - 1));
    }
    if (draw_params_dropped_ > 0) {
      record_action(&actions, "drawparam-ref-removed", "页面内容",
                    fmt::format("指向不存在的绘制参数的 DrawParam 引用 {} 处已移除（绘制效果不变）",
                                draw_params_dropped_));
    }
  }

 private:
  std::set<std::uint64_t> taken_;
  std::uint64_t first_, next_;
  std::uint64_t draw_params_dropped_ = 0;
};

void mend_content(OfdPackage& package, OfdDocument& doc, std::vector<RepairAction>& actions) {
  const std::uint64_t largest =
      std::max(find_structure_faults(package).max_id,
               doc.root.common_data ? doc.root.common_data->max_unit_id.value_or(0) : 0);
  ContentMender mender(fixed_ids(package), largest);
  const ResourceIndex doc_index = index_resources(resource_scope_of(doc));
  // In the order the check counts IDs: composite units, pages, templates.
  for (std::optional<ResourceSet>* set : {&doc.public_res, &doc.document_res})
    if (*set)
      for (CompositeGraphicUnit& unit : (*set)->composite_units) mender.blocks(unit.blocks, doc_index);
  for (OfdPage& page : doc.root.pages) {
    if (page.unread) continue;
    mender.page(page, page.page_res.empty() ? doc_index : index_resources(resource_scope_of(doc, &page)));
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
  mender.record(actions);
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
  mend_content(package, *doc, actions);
  raise_max_unit_id(package, *doc, actions);
}

}  // namespace ofd::archive
