/*
 * Counts how often the selected pages would parse each resource part, then reads pages one at a
 * time, handing out one parsed set where that count is two or more. The constructor fills the map,
 * and read_page looks each resource location up in it, going through take for a shared part and
 * through parse otherwise. The package is held by reference and parts are keyed by buffer address,
 * so the package must outlive this object.
 */
#include "convert/ofd2pdf/document/shared_page_resources.h"

#include <string>
#include <utility>

#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/part_path.h"

namespace ofd::ofd2pdf {

SharedPageResources::SharedPageResources(const OfdPackage& package, const std::vector<PagePair>& pages,
                                         ResourceFileParsed parsed)
    : package_(package), parsed_(std::move(parsed)) {
  std::vector<std::vector<const OfdPage*>> entries(package.documents.size());
  for (const PagePair& pair : pages)
    entries[pair.document].push_back(&package.documents[pair.document].root.pages[pair.page]);
  // Every parse a page would make of a part, across the documents too:
  // they share one part map, and a set does not depend on who names it.
  std::unordered_map<const std::vector<std::uint8_t>*, std::size_t> parses;
  for (std::size_t d = 0; d < entries.size(); ++d) {
    if (entries[d].empty()) continue;
    const std::string& document_xml = package.documents[d].doc_root_path;
    for (const std::vector<std::string>& locs : page_resource_locs(package.parts, entries[d], document_xml))
      for (const std::string& loc : locs)
        if (const PartBuffer part = find_part(package.parts, resolve_loc(loc, document_xml))) ++parses[part.get()];
  }
  for (const auto& [part, count] : parses) {
    // Three planned uses give takes_left = 3; a single use gets no entry, so read_page parses that
    // part straight into its page.
    if (count < 2) continue;
    auto shared = std::make_unique<Shared>();
    shared->takes_left = count;
    shared_.emplace(part, std::move(shared));
  }
}

OfdResult<std::optional<ResourceSet>> SharedPageResources::parse(std::string_view document_xml,
                                                                 std::string_view loc) {
  // Runs before the load, so failed parses are reported too; pages parsing different parts can
  // call it at the same time.
  if (parsed_) parsed_(resolve_loc(loc, document_xml));
  return load_page_resources(package_.parts, document_xml, loc);
}

OfdResult<std::shared_ptr<const ResourceSet>> SharedPageResources::take(Shared& part, std::string_view document_xml,
                                                                        std::string_view loc) {
  std::lock_guard<std::mutex> hold(part.lock);
  // Null here is not an error: it sends read_page on to its own parse.
  if (part.takes_left == 0) return std::shared_ptr<const ResourceSet>();
  if (!part.parsed) {
    auto set = parse(document_xml, loc);
    if (!set)
      part.result = ofd_fail(std::move(set.error()));
    else if (*set)
      part.result = std::make_shared<const ResourceSet>(std::move(**set));
    // Set after a failure or an absent set too, so later pages get the stored error, or null,
    // without a second attempt under this lock.
    part.parsed = true;
  }
  // Copied before the count drops: with takes_left at 1, the next line clears the stored result
  // while this page keeps its set.
  OfdResult<std::shared_ptr<const ResourceSet>> out = part.result;
  if (--part.takes_left == 0) part.result = std::shared_ptr<const ResourceSet>();
  return out;
}

OfdResult<PageToDraw> SharedPageResources::read_page(const PagePair& pair) {
  const OfdDocument& doc = package_.documents[pair.document];
  const std::string& document_xml = doc.doc_root_path;
  bool resources_due = false;
  auto page = read_page_file_only(package_.parts, doc.root.pages[pair.page], document_xml, resources_due);
  if (!page) return ofd_fail(std::move(page.error()));
  PageToDraw out{std::move(*page), {}, {}};
  // Both vectors stay empty on this path, not sized to page_res.
  if (!resources_due) return out;
  const std::size_t files = out.page.page_res.size();
  out.shared.resize(files);
  out.read_apart.resize(files, nullptr);
  // In the page's order, as read_page_file reads them: the first file that
  // fails is the page's error.
  for (std::size_t i = 0; i < files; ++i) {
    PageResource& file = out.page.page_res[i];
    if (!file.loc || file.resources) continue;
    if (!shared_.empty()) {
      const PartBuffer part = find_part(package_.parts, resolve_loc(*file.loc, document_xml));
      if (auto it = part ? shared_.find(part.get()) : shared_.end(); it != shared_.end()) {
        auto set = take(*it->second, document_xml, *file.loc);
        if (!set) return ofd_fail(std::move(set.error()));
        if (*set) {
          // The raw pointer is read before the move below, which leaves *set null.
          out.read_apart[i] = set->get();
          out.shared[i] = std::move(*set);
          continue;
        }
      }
    }
    auto set = parse(document_xml, *file.loc);
    if (!set) return ofd_fail(std::move(set.error()));
    file.resources = std::move(*set);
  }
  return out;
}

}  // namespace ofd::ofd2pdf
