// Package reading: archive -> part map -> entry file -> one document per
// DocBody.
//
// Each document is located from its DocRoot, which names either the
// Document.xml part or the folder holding it. The resolved path D of that
// part is kept in the document, and every location inside Document.xml is
// resolved against D itself rather than against a path rebuilt from the
// folder name, so a Document.xml with another file name, or one whose
// DocRoot uses odd separators, resolves its locations where they were
// written.
//
// Resource files are leaves with two rules: a public or document resource
// file that does not read leaves the document without it, while a page's
// resource file that does not read fails the read, as the page file would.
#include "core/document/package_reader.h"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/parallel_for.h"
#include "base/utf8.h"
#include "core/limits.h"
#include "core/model/page_file.h"
#include "core/model/resource_lookup.h"
#include "core/package/part_path.h"
#include "core/package/zip_package.h"
#include "core/xml/xml_reader.h"

namespace ofd {

namespace {

constexpr std::string_view kDocumentFile = "Document.xml";

// Below this many pages a document's pages are read on the calling thread
// alone: starting threads would cost more than they save.
constexpr std::size_t kMinParallelPages = 16;

OfdResult<XmlElement> parse_part(const PartBuffer& part) {
  return parse_xml_dom(std::span<const std::uint8_t>(*part));
}

// The record list of the part at `path`: none when the part is missing or
// not well-formed; its root must be `expected_root`, and the reader's error
// fails the read.
template <typename Reader>
auto load_list(const PartMap& parts, const std::string& path, std::string_view expected_root,
               Reader&& read)
    -> OfdResult<std::optional<typename decltype(read(std::declval<XmlElement>()))::value_type>> {
  using List = typename decltype(read(std::declval<XmlElement>()))::value_type;
  auto root = load_part_root(parts, path, expected_root);
  if (!root) return ofd_fail(std::move(root.error()));
  if (!*root) return std::optional<List>{};
  auto list = read(**root);
  if (!list) return ofd_fail(std::move(list.error()));
  return std::optional<List>(std::move(*list));
}

// The same for a location written in the part `base`, when there is one.
template <typename Reader>
auto load_list(const PartMap& parts, const std::optional<std::string>& loc, std::string_view base,
               std::string_view expected_root, Reader&& read)
    -> decltype(load_list(parts, std::string(), expected_root, read)) {
  using Result = decltype(load_list(parts, std::string(), expected_root, read));
  if (!loc) return Result(typename Result::value_type{});
  return load_list(parts, resolve_loc(*loc, base), expected_root, read);
}

// Without a usable named list, producers leave the custom tags in one of two
// customary places beside Document.xml. A candidate that fails in any way is
// passed over. The places are taken beside the Document.xml actually read,
// so a document in a nested folder finds its own list, not another's.
void find_custom_tags(const PartMap& parts, std::string_view doc_path, OfdDocument& doc) {
  for (std::string_view name : {"Tags/CustomTags.xml", "CustomTags.xml"}) {
    std::string candidate = resolve_loc(name, doc_path).substr(1);
    PartBuffer part = find_part(parts, candidate);
    if (!part) continue;
    auto tree = parse_part(part);
    if (!tree || tree->name != "CustomTags") continue;
    auto tags = parse_custom_tags(*tree);
    if (!tags) continue;
    doc.custom_tags = std::move(*tags);
    doc.custom_tags_loc = std::move(candidate);
    return;
  }
}

// AreaHolderBlocks.xml beside Document.xml, whatever its root; empty when it
// is missing or not well-formed.
std::vector<AreaHolderBlock> area_holder_blocks_beside(const PartMap& parts,
                                                       std::string_view doc_path) {
  PartBuffer part = find_part(parts, resolve_loc("AreaHolderBlocks.xml", doc_path));
  if (!part) return {};
  auto tree = parse_part(part);
  if (!tree) return {};
  auto blocks = parse_area_holder_blocks(*tree);
  return blocks ? std::move(*blocks) : std::vector<AreaHolderBlock>{};
}

// Whether read_document reads the page files, or leaves each page as its
// entry for read_page_file.
enum class PageFiles { Read, Apart };

// What a read has met so far in the documents before the current one:
// the page entries listed, the page and page resource files parsed (the
// parts themselves, however their locations spell them), and the bytes
// parsed again for every page or resource file after the first time.
struct PageTally {
  std::size_t pages = 0;
  std::unordered_set<const std::vector<std::uint8_t>*> parsed_parts;
  std::uint64_t repeated_bytes = 0;
};

// Fails once the page entries of the Document.xml `part` at `path` bring
// the package's count past kMaxPackagePages. They are counted by the
// tokenizer alone, before the part is built into a tree.
OfdResult<void> count_pages(const PartBuffer& part, std::string_view path, PageTally& tally) {
  tally.pages += count_list_entries(std::span<const std::uint8_t>(*part), "Document", "Pages", "Page");
  if (tally.pages > kMaxPackagePages) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "列出的页面超过上限 {} 页（读到 {} 时共 {} 页）",
                              kMaxPackagePages, path, tally.pages));
  }
  return {};
}

// Counts the part at `part_path` as parsed once more: its size is added to
// the bytes parsed again when an earlier page or resource file of the
// package was that part. A missing part costs nothing.
void count_parsed_part(const PartMap& parts, const std::string& part_path, PageTally& tally) {
  PartBuffer part = find_part(parts, part_path);
  if (!part) return;
  if (!tally.parsed_parts.insert(part.get()).second) tally.repeated_bytes += part->size();
}

// Fails once the bytes parsed again pass kMaxRepeatedPageBytes; `path` is
// the Document.xml being read.
OfdResult<void> repeated_within_bound(const PageTally& tally, std::string_view path) {
  if (tally.repeated_bytes > kMaxRepeatedPageBytes) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "重复列出的页面文件超过上限 {}（读到 {} 时共 {}）",
                              limit_text(kMaxRepeatedPageBytes), path, limit_text(tally.repeated_bytes)));
  }
  return {};
}

// Fails when the page files the entries of `entries` name, parsed again
// for every entry after the first that names one, bring the package past
// kMaxRepeatedPageBytes. Sizes are those of the parts: nothing is parsed.
// An entry without a page file, or whose part is missing, costs nothing.
OfdResult<void> count_repeated_page_files(const PartMap& parts, const std::vector<OfdPage>& entries,
                                          std::string_view path, PageTally& tally) {
  for (const OfdPage& entry : entries) {
    if (entry.base_loc) count_parsed_part(parts, resolve_loc(*entry.base_loc, path), tally);
  }
  return repeated_within_bound(tally, path);
}

// The page of `entry` with its page file read and none of its resource
// files yet. `resources_due` is set to whether they are to be read: for an
// entry without a page file or whose file was read; an entry whose file
// is missing or broken keeps none, since they belong to content that was
// not read.
OfdResult<OfdPage> page_before_resources(const PartMap& parts, const OfdPage& entry,
                                         std::string_view document_xml, bool& resources_due) {
  bool file_read = false;
  auto page = combine_page_file(parts, entry, document_xml, &file_read);
  resources_due = page && (!page->base_loc || file_read);
  return page;
}

// Reads every resource file of `page` that is not read yet.
OfdResult<void> read_page_resources(const PartMap& parts, OfdPage& page, std::string_view document_xml) {
  for (PageResource& file : page.page_res) {
    if (!file.loc || file.resources) continue;
    auto res = load_page_resources(parts, document_xml, *file.loc);
    if (!res) return ofd_fail(std::move(res.error()));
    file.resources = std::move(*res);
  }
  return {};
}

// Fails when the resource files of `pages` that are still to be read,
// each page parsing its own, bring the package past kMaxRepeatedPageBytes
// with the page files counted before: a resource file named by many pages
// (or many entries of one page file) is parsed into every page's own set.
// Sizes are those of the parts: nothing is parsed.
OfdResult<void> count_repeated_resource_files(const PartMap& parts, std::span<const OfdResult<OfdPage>> pages,
                                              const std::vector<char>& resources_due, std::string_view path,
                                              PageTally& tally) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!resources_due[i]) continue;
    for (const PageResource& file : pages[i]->page_res) {
      if (file.loc && !file.resources) count_parsed_part(parts, resolve_loc(*file.loc, path), tally);
    }
  }
  return repeated_within_bound(tally, path);
}

OfdResult<OfdDocument> read_document(const PartMap& parts, const DocBody& body, PageFiles page_files,
                                     PageTally& tally) {
  if (!body.doc_root) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "DocBody 缺少 DocRoot"));
  }
  std::string path = resolve_loc(*body.doc_root, kMainEntryPath);
  if (!find_part(parts, path) && !path.ends_with(kDocumentFile)) {
    // The DocRoot names the document's folder. A DocRoot that resolves to
    // the package root itself gives /Document.xml, not //Document.xml.
    if (path != "/") path += '/';
    path += kDocumentFile;
  }

  OfdDocument doc;
  std::size_t last_slash = path.rfind('/');  // resolve_loc paths begin with "/"
  doc.folder_path = last_slash == 0 ? std::string() : path.substr(0, last_slash);
  std::size_t folder_slash = doc.folder_path.rfind('/');
  doc.folder =
      folder_slash == std::string::npos ? std::string() : doc.folder_path.substr(folder_slash + 1);

  PartBuffer part = find_part(parts, path);
  if (!part) return ofd_fail(ofd_error(OfdErrorKind::NotFound, path));
  if (auto counted = count_pages(part, path, tally); !counted) return ofd_fail(std::move(counted.error()));
  auto tree = parse_part(part);
  if (!tree) return ofd_fail(std::move(tree.error()));
  if (tree->name != "Document") {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage,
                              "文档根元素应为 <Document>，实际为 <{}>", tree->name));
  }
  auto root = parse_document_xml(*tree);
  if (!root) return ofd_fail(std::move(root.error()));
  doc.root = std::move(*root);
  doc.doc_root_path = path;

  if (const auto& common = doc.root.common_data) {
    if (auto res = load_resource_file(path, parts, common->public_res)) {
      doc.public_res = std::move(res->first);
      doc.public_res_base = std::move(res->second);
    }
    if (auto res = load_resource_file(path, parts, common->document_res)) {
      doc.document_res = std::move(res->first);
      doc.document_res_base = std::move(res->second);
    }
  }

  // Pages are independent parts: each is parsed into its own slot, on a
  // few threads for a long document, first the page files and then their
  // resource files, so that the resource files can be bounded before any
  // is parsed. The results are taken in page order, so the first failing
  // page fails the read as it would in a plain loop; the pages after a
  // page whose file fails have their resource files neither counted nor
  // read.
  if (page_files == PageFiles::Read) {
    auto bounded = count_repeated_page_files(parts, doc.root.pages, path, tally);
    if (!bounded) return ofd_fail(std::move(bounded.error()));
    const std::size_t count = doc.root.pages.size();
    std::vector<OfdResult<OfdPage>> read_pages(count, OfdPage{});
    std::vector<char> resources_due(count, 0);
    base::parallel_for(count, base::loop_threads(count, kMinParallelPages), [&](std::size_t i) {
      bool due = false;
      read_pages[i] = page_before_resources(parts, doc.root.pages[i], path, due);
      resources_due[i] = due ? 1 : 0;
    });
    const std::size_t read_upto = static_cast<std::size_t>(
        std::ranges::find_if(read_pages, [](const OfdResult<OfdPage>& p) { return !p.has_value(); }) -
        read_pages.begin());
    auto resources_bounded = count_repeated_resource_files(
        parts, std::span(read_pages).first(read_upto), resources_due, path, tally);
    if (!resources_bounded) return ofd_fail(std::move(resources_bounded.error()));
    std::vector<OfdResult<void>> read_resources(read_upto);
    base::parallel_for(read_upto, base::loop_threads(read_upto, kMinParallelPages), [&](std::size_t i) {
      if (resources_due[i]) read_resources[i] = read_page_resources(parts, *read_pages[i], path);
    });
    for (std::size_t i = 0; i < read_upto; ++i) {
      if (!read_resources[i]) return ofd_fail(std::move(read_resources[i].error()));
      doc.root.pages[i] = std::move(*read_pages[i]);
    }
    if (read_upto < count) return ofd_fail(std::move(read_pages[read_upto].error()));
  }
  auto annotations = load_list(parts, doc.root.annotations_loc, path, "Annotations",
                               [](const XmlElement& index) -> OfdResult<std::vector<OfdAnnot>> {
                                 return parse_annotations_xml(index);
                               });
  if (!annotations) return ofd_fail(std::move(annotations.error()));
  doc.annotations = std::move(*annotations);
  auto attachments =
      load_list(parts, doc.root.attachments_loc, path, "Attachments", parse_attachments);
  if (!attachments) return ofd_fail(std::move(attachments.error()));
  doc.attachments = std::move(*attachments);

  if (doc.root.custom_tags_loc) {
    std::string tags_path = resolve_loc(*doc.root.custom_tags_loc, path);
    auto tags = load_list(parts, tags_path, "CustomTags", parse_custom_tags);
    if (!tags) return ofd_fail(std::move(tags.error()));
    doc.custom_tags = std::move(*tags);
    doc.custom_tags_loc = std::move(tags_path);
  }
  if (!doc.custom_tags) find_custom_tags(parts, path, doc);

  // The DocBody's signature list wins over the Document's Signs location.
  auto signatures =
      body.signatures
          ? load_list(parts, body.signatures, kMainEntryPath, "Signatures", parse_signatures_xml)
          : load_list(parts, doc.root.signs_loc, path, "Signatures", parse_signatures_xml);
  if (!signatures) return ofd_fail(std::move(signatures.error()));
  doc.signatures = std::move(*signatures);

  doc.area_holder_blocks = area_holder_blocks_beside(parts, path);
  return doc;
}

// read_package_parts, with the pages read or left apart.
OfdResult<OfdPackage> read_parts(PartMap parts, PageFiles page_files) {
  auto main_entry = find_main_entry(parts);
  if (!main_entry) return ofd_fail(std::move(main_entry.error()));
  auto entry = parse_part(*main_entry);
  if (!entry) return ofd_fail(std::move(entry.error()));
  if (entry->name != "OFD") {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "主入口根元素应为 <OFD>，实际为 <{}>",
                              entry->name));
  }
  auto header = parse_ofd_xml(*entry);
  if (!header) return ofd_fail(std::move(header.error()));

  OfdPackage package;
  PageTally tally;
  for (const DocBody& body : header->bodies) {
    auto doc = read_document(parts, body, page_files, tally);
    if (!doc) return ofd_fail(std::move(doc.error()));
    package.documents.push_back(std::move(*doc));
  }
  package.version = std::move(header->version);
  package.doc_type = std::move(header->doc_type);
  package.bodies = std::move(header->bodies);
  package.parts = std::move(parts);
  return package;
}

}  // namespace

OfdResult<OfdPage> read_page_file(const PartMap& parts, const OfdPage& entry,
                                  std::string_view document_xml) {
  bool resources_due = false;
  auto page = page_before_resources(parts, entry, document_xml, resources_due);
  if (!page || !resources_due) return page;
  if (auto res = read_page_resources(parts, *page, document_xml); !res) return ofd_fail(std::move(res.error()));
  return page;
}

OfdResult<OfdPage> read_page_file_only(const PartMap& parts, const OfdPage& entry, std::string_view document_xml,
                                       bool& resources_due) {
  return page_before_resources(parts, entry, document_xml, resources_due);
}

std::vector<std::vector<std::string>> page_resource_locs(const PartMap& parts,
                                                         const std::vector<const OfdPage*>& entries,
                                                         std::string_view document_xml) {
  using Part = const std::vector<std::uint8_t>*;
  // The page file each entry names, and each distinct one scanned once.
  std::vector<Part> page_file(entries.size(), nullptr);
  std::unordered_map<Part, std::size_t> slot;
  std::vector<PartBuffer> files;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]->base_loc) continue;
    PartBuffer part = find_part(parts, resolve_loc(*entries[i]->base_loc, document_xml));
    page_file[i] = part.get();
    if (part && slot.try_emplace(part.get(), files.size()).second) files.push_back(std::move(part));
  }
  // A page file's own locations, as combine_page_file takes them: none
  // when its root is not a page (the page fails, or is refused unread).
  std::vector<std::optional<RootTexts>> own(files.size());
  base::parallel_for(files.size(), base::loop_threads(files.size(), kMinParallelPages), [&](std::size_t k) {
    own[k] = scan_root_texts(std::span<const std::uint8_t>(*files[k]), "Page", "PageRes", "PageRes");
  });
  auto entry_locs = [](const OfdPage& entry) {
    std::vector<std::string> locs;
    for (const PageResource& file : entry.page_res)
      if (file.loc) locs.push_back(*file.loc);
    return locs;
  };
  std::vector<std::vector<std::string>> out(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Without a page file the entry's own; with a missing one none (its
    // resources belong to content that is not there).
    if (!entries[i]->base_loc) {
      out[i] = entry_locs(*entries[i]);
      continue;
    }
    if (!page_file[i]) continue;
    const auto& file = own[slot.at(page_file[i])];
    if (!file) continue;
    if (!file->attribute && file->children.empty()) {
      out[i] = entry_locs(*entries[i]);  // a page file without any takes its entry's
      continue;
    }
    // As parse_page reads them: the attribute as written, the children
    // trimmed.
    if (file->attribute) out[i].push_back(*file->attribute);
    for (const std::string& text : file->children) out[i].emplace_back(base::trim_unicode_space(text));
  }
  return out;
}

std::optional<OfdError> first_page_file_error(const PartMap& parts, const std::vector<const OfdPage*>& entries,
                                              std::string_view document_xml) {
  using Part = const std::vector<std::uint8_t>*;
  auto part_of = [&](const std::string& loc) -> Part { return find_part(parts, resolve_loc(loc, document_xml)).get(); };
  // Page files: the entry that names a part first reads it for all.
  std::unordered_map<Part, std::size_t> first_entry;
  std::vector<std::size_t> reader(entries.size());
  std::vector<std::size_t> readers;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Part part = entries[i]->base_loc ? part_of(*entries[i]->base_loc) : nullptr;
    reader[i] = part ? first_entry.try_emplace(part, i).first->second : i;
    if (reader[i] == i) readers.push_back(i);
  }
  // What a page file tells, its page record let go at once: its error,
  // whether its resource files are read, and their locations when the file
  // names its own (else each entry's are read).
  struct PageFileFacts {
    std::optional<OfdError> error;
    bool resources_due = false;
    bool own_resources = false;
    std::vector<std::string> locs;
  };
  std::vector<PageFileFacts> facts(entries.size());
  base::parallel_for(readers.size(), base::loop_threads(readers.size(), kMinParallelPages), [&](std::size_t k) {
    PageFileFacts& f = facts[readers[k]];
    auto page = page_before_resources(parts, *entries[readers[k]], document_xml, f.resources_due);
    if (!page) {
      f.error = std::move(page.error());
      return;
    }
    f.own_resources = !page->from_entry.page_res && !page->page_res.empty();
    if (!f.own_resources) return;
    for (const PageResource& file : page->page_res)
      if (file.loc) f.locs.push_back(*file.loc);
  });
  // The resource file locations entry `i` would read, in order.
  auto resource_locs = [&](std::size_t i) {
    const PageFileFacts& f = facts[reader[i]];
    if (f.own_resources) return f.locs;
    std::vector<std::string> locs;
    for (const PageResource& file : entries[i]->page_res)
      if (file.loc) locs.push_back(*file.loc);
    return locs;
  };
  std::unordered_map<Part, std::optional<OfdError>> resource_errors;
  std::vector<std::pair<Part, std::string>> to_read;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (facts[reader[i]].error || !facts[reader[i]].resources_due) continue;
    for (const std::string& loc : resource_locs(i)) {
      const Part part = part_of(loc);
      if (part && resource_errors.try_emplace(part).second) to_read.emplace_back(part, loc);
    }
  }
  std::vector<std::optional<OfdError>> errors(to_read.size());
  base::parallel_for(to_read.size(), base::loop_threads(to_read.size(), kMinParallelPages), [&](std::size_t k) {
    auto res = load_page_resources(parts, document_xml, to_read[k].second);
    if (!res) errors[k] = std::move(res.error());
  });
  for (std::size_t k = 0; k < to_read.size(); ++k) resource_errors[to_read[k].first] = std::move(errors[k]);
  // The first failing entry in order, its page file before its resources.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PageFileFacts& f = facts[reader[i]];
    if (f.error) return f.error;
    if (!f.resources_due) continue;
    for (const std::string& loc : resource_locs(i)) {
      const auto found = resource_errors.find(part_of(loc));
      if (found != resource_errors.end() && found->second) return found->second;
    }
  }
  return std::nullopt;
}

std::optional<std::pair<ResourceSet, std::string>> load_resource_file(
    std::string_view document_xml, const PartMap& parts, const std::optional<std::string>& loc) {
  if (!loc) return std::nullopt;
  std::string path = resolve_loc(*loc, document_xml);
  PartBuffer part = find_part(parts, path);
  if (!part) return std::nullopt;
  auto tree = parse_part(part);
  if (!tree) return std::nullopt;
  auto set = parse_resources(*tree);
  if (!set) return std::nullopt;
  std::string base = resource_file_base(path, *set);
  return std::pair{std::move(*set), std::move(base)};
}

OfdResult<std::optional<ResourceSet>> load_page_resources(const PartMap& parts,
                                                          std::string_view document_xml,
                                                          std::string_view loc) {
  PartBuffer part = find_part(parts, resolve_loc(loc, document_xml));
  if (!part) return std::optional<ResourceSet>{};
  auto tree = parse_part(part);
  if (!tree) return ofd_fail(std::move(tree.error()));
  auto set = parse_resources(*tree);
  if (!set) return ofd_fail(std::move(set.error()));
  return std::optional<ResourceSet>(std::move(*set));
}

OfdResult<std::optional<XmlElement>> load_part_root(const PartMap& parts,
                                                    std::optional<std::string_view> path,
                                                    std::string_view expected_root) {
  if (!path) return std::optional<XmlElement>{};
  PartBuffer part = find_part(parts, *path);
  if (!part) return std::optional<XmlElement>{};
  auto tree = parse_part(part);
  if (!tree) return std::optional<XmlElement>{};  // not well-formed: absent
  if (tree->name != expected_root) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "{} 根元素应为 <{}>，实际为 <{}>",
                              *path, expected_root, tree->name));
  }
  return std::optional<XmlElement>(std::move(*tree));
}

OfdResult<OfdPackage> read_package(std::span<const std::uint8_t> bytes) {
  auto source = std::make_shared<ZipSource>();
  auto parts = open_zip_package(bytes, PackageReadLimits{}, source.get());
  if (!parts) return ofd_fail(std::move(parts.error()));
  auto package = read_package_parts(std::move(*parts));
  if (package) package->zip_source = std::move(source);
  return package;
}

OfdResult<OfdPackage> read_package_to_convert(std::span<const std::uint8_t> bytes) {
  auto parts = open_zip_package(bytes);
  if (!parts) return ofd_fail(std::move(parts.error()));
  return read_package_parts(std::move(*parts));
}

OfdResult<OfdPackage> read_package_parts(PartMap parts) {
  return read_parts(std::move(parts), PageFiles::Read);
}

OfdResult<OfdPackage> read_package_pages_apart(std::span<const std::uint8_t> bytes) {
  auto parts = open_zip_package(bytes);
  if (!parts) return ofd_fail(std::move(parts.error()));
  return read_parts(std::move(*parts), PageFiles::Apart);
}

OfdPackage new_package() {
  OfdPackage package;
  package.version = "1.0";
  package.doc_type = "OFD";
  DocBody body;
  body.doc_root = "Doc_0/Document.xml";
  body.doc_info = DocInfo{};
  package.bodies.push_back(std::move(body));

  OfdDocument doc;
  doc.folder = "Doc_0";
  doc.folder_path = "/Doc_0";
  doc.doc_root_path = "/Doc_0/Document.xml";
  CommonData common;
  common.max_unit_id = 1;
  PageArea area;
  area.physical_box = StBox{0, 0, 210, 297};
  common.page_area = area;
  doc.root.common_data = std::move(common);
  package.documents.push_back(std::move(doc));
  return package;
}

OfdDocument& first_document_mut(OfdPackage& package) {
  if (package.documents.empty()) package = new_package();
  return package.documents.front();
}

}  // namespace ofd
