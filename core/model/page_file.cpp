// Page files and template pages. A page file that is missing or broken
// leaves its entry as it was, which is better than refusing the whole
// document for one damaged leaf; a broken one is marked unread, so that
// nothing shows the page as if it were empty.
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
  PartBuffer part = find_part(parts, path);
  if (!part) return entry;
  auto root = parse_xml_dom(std::span<const std::uint8_t>(*part));
  if (!root) {
    // Tolerated, but not taken for an empty page.
    OfdPage unread = entry;
    unread.unread = display_ofd_error(root.error());
    return unread;
  }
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
  if (page.template_ids.empty() && !entry.template_ids.empty()) {
    page.template_ids = entry.template_ids;
    page.template_z_orders = entry.template_z_orders;
    page.from_entry.templates = true;
  }
  if (!page.area && entry.area) {
    page.area = entry.area;
    page.from_entry.area = true;
  }
  if (page.page_res.empty() && !entry.page_res.empty()) {
    page.page_res = entry.page_res;
    page.from_entry.page_res = true;
  }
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
