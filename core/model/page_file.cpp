// Page files and template pages. A page file that is missing or broken
// leaves its entry as it was: a viewer still lists the page (blank), which
// is better than refusing the whole document for one damaged leaf.
#include "core/model/page_file.h"

#include <utility>

#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"

namespace ofd {

namespace {

std::optional<XmlElement> page_file_root(const PartMap& parts, std::string_view path) {
  PartBuffer part = find_part(parts, path);
  if (!part) return std::nullopt;
  auto tree = parse_xml_dom(std::span<const std::uint8_t>(*part));
  if (!tree) return std::nullopt;
  return std::move(*tree);
}

}  // namespace

OfdResult<OfdPage> combine_page_file(const PartMap& parts, const OfdPage& entry,
                                     std::string_view document_xml, bool* file_read) {
  if (file_read) *file_read = false;
  if (!entry.base_loc) return entry;
  std::string path = resolve_loc(*entry.base_loc, document_xml);
  auto root = page_file_root(parts, path);
  if (!root) return entry;
  if (root->name != "Page") {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "{} 根元素应为 <Page>，实际为 <{}>",
                              path, root->name));
  }
  if (file_read) *file_read = true;
  auto file = parse_page(*root);
  if (!file) return ofd_fail(std::move(file.error()));
  OfdPage page = std::move(*file);
  page.entry_kept = entry.kept;
  if (!page.id) page.id = entry.id;
  page.base_loc = entry.base_loc;
  if (page.template_ids.empty()) {
    page.template_ids = entry.template_ids;
    page.template_z_orders = entry.template_z_orders;
  }
  if (!page.area) page.area = entry.area;
  if (!page.page_res) page.page_res = entry.page_res;
  return page;
}

std::optional<OfdPage> load_template_page(const PartMap& parts, const OfdDocument& document,
                                          const TemplatePage& entry) {
  if (!entry.base_loc) return std::nullopt;
  auto root = page_file_root(parts, resolve_loc(*entry.base_loc, document_xml_path(document)));
  if (!root) return std::nullopt;
  auto page = parse_page(*root);
  if (!page) return std::nullopt;
  return std::move(*page);
}

}  // namespace ofd
