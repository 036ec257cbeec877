// Package writing.
//
// Locations written by the model are resolved exactly as the reader
// resolves them (against the path of the part that holds them), so a
// package that is read and written again puts every regenerated part where
// it was read from. A location that resolves to nothing a file can be
// ("", ".", "..", a trailing "/") or to a path that is a folder of other
// parts is refused instead of being stored: such a part would give an
// archive entry with an empty name, or one path as both file and folder,
// which no reader can unpack.
//
// Unchanged parts keep their bytes. A regenerated part is compared with
// the part the same writers make from the package as it was read (the part
// map read again); when the two are the same, nothing in the model touched
// that part and the original bytes go into the archive instead. So a write
// never disturbs a part it has no news for: its number forms, its namespace
// prefixes, whatever this model does not keep, and every signature digest
// over it stay as they were.
//
// The signature list stays in the part it was read from: the BaseLoc of
// each entry is relative to the list, so moving the list would cut every
// signature off its Signature.xml. The same holds for a custom-tag list
// found beside Document.xml without Document.xml naming it.
#include "core/document/package_writer.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/model/annotation.h"
#include "core/model/attachment.h"
#include "core/model/custom_tag.h"
#include "core/model/document_root.h"
#include "core/model/entry_file.h"
#include "core/model/page.h"
#include "core/model/resource.h"
#include "core/model/signature_list.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer_impl.h"
#include "core/package/part_path.h"
#include "core/package/zip_package.h"
#include "core/xml/xml_writer.h"
#include "base/utf8.h"

namespace ofd {

namespace {

OfdError not_a_file(std::string_view loc) {
  return ofd_error(OfdErrorKind::InvalidPackage, "位置 '{}' 不指向包内文件", loc);
}

// The part path a location names, or the refusal when it names no file
// that can stand in the archive beside `parts`.
OfdResult<std::string> file_path_of(std::string_view loc, std::string_view base,
                                    const PartMap& parts) {
  // The last step must name a file: "", ".", ".." and a trailing separator
  // name folders, whatever they resolve to.
  std::string_view last = loc.substr(loc.find_last_of("/\\") + 1);
  if (last.empty() || last == "." || last == "..") return ofd_fail(not_a_file(loc));
  // The location is written into an XML part; one the serializer would have
  // to change (a control character, bytes that are not UTF-8) would name
  // another part once read back, and the part stored here would be lost.
  if (!is_xml_writable(loc)) {
    return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "位置 '{}' 含有不能写入 XML 的字符",
                              base::utf8_lossy(loc)));
  }
  std::string path = normalize_part_path(resolve_loc(loc, base));
  if (path.empty()) return ofd_fail(not_a_file(loc));
  // Parts below the path: it is a folder.
  std::string folder = path + '/';
  if (auto it = parts.lower_bound(folder); it != parts.end() && it->first.starts_with(folder)) {
    return ofd_fail(
        ofd_error(OfdErrorKind::InvalidPackage, "位置 '{}' 与包内路径 {} 冲突", loc, it->first));
  }
  // A part at a folder of the path: the path would sit below a file.
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string_view above(path.data(), slash);
    if (has_part(parts, above)) {
      return ofd_fail(
          ofd_error(OfdErrorKind::InvalidPackage, "位置 '{}' 与包内路径 {} 冲突", loc, above));
    }
  }
  return path;
}

// A page file carries no ID or BaseLoc: those belong to the Document.xml
// entry, which the reader combines with the file.
XmlElement page_without_entry_fields(const OfdPage& page) {
  XmlElement element = write_page(page);
  std::erase_if(element.attributes,
                [](const XmlAttribute& a) { return a.name == "ID" || a.name == "BaseLoc"; });
  return element;
}

std::vector<std::uint8_t> bytes_of(const XmlElement& root) {
  return serialize_xml_document(root);
}

// The paths one write has stored a regenerated part at.
using WrittenPaths = std::set<std::string, std::less<>>;

// Stores `bytes` at `path` unless this write already stored other bytes
// there: two records naming one part (two pages with the same BaseLoc, a
// page file at Document.xml's path) would otherwise leave only the last
// one, and the package would read back with pages merged or lost. The
// same bytes twice are harmless and stored once.
OfdResult<void> claim_part(std::string_view loc, const std::string& path,
                           std::vector<std::uint8_t> bytes, PartMap& parts,
                           WrittenPaths& written) {
  if (!written.insert(path).second) {
    if (PartBuffer earlier = find_part(parts, path); earlier && *earlier == bytes) return {};
    return ofd_fail(
        ofd_error(OfdErrorKind::InvalidPackage, "位置 '{}' 指向的包内路径 {} 已写入另一部件",
                  base::utf8_lossy(loc), path));
  }
  put_part(parts, path, std::move(bytes));
  return {};
}

// Stores content at the part a location names, resolved against `base`.
OfdResult<void> store_bytes_at(std::string_view loc, std::string_view base,
                               std::vector<std::uint8_t> bytes, PartMap& parts,
                               WrittenPaths& written) {
  auto path = file_path_of(loc, base, parts);
  if (!path) return ofd_fail(std::move(path.error()));
  return claim_part(loc, *path, std::move(bytes), parts, written);
}

// Stores the serialized element at the part a location names.
OfdResult<void> store_at(std::string_view loc, std::string_view base, const XmlElement& root,
                         PartMap& parts, WrittenPaths& written) {
  return store_bytes_at(loc, base, bytes_of(root), parts, written);
}

// put_part_at_loc within one write.
OfdResult<void> put_at_loc(std::string_view base, PartMap& parts, WrittenPaths& written,
                           std::optional<std::string>& slot, std::string_view default_loc,
                           std::optional<std::vector<std::uint8_t>> content) {
  if (!content) return {};
  std::string loc = slot ? *slot : std::string(default_loc);
  if (auto s = store_bytes_at(loc, base, std::move(*content), parts, written); !s) return s;
  slot = std::move(loc);
  return {};
}

// The location, relative to Document.xml, of a custom-tag list that was
// found beside it (a path without leading "/"); rooted when it lies
// elsewhere.
std::string location_of_found_part(std::string_view found, std::string_view doc_path) {
  std::string_view folder = doc_path.substr(0, doc_path.rfind('/') + 1);  // "/Doc_0/"
  folder.remove_prefix(1);
  if (found.starts_with(folder) && found.size() > folder.size()) {
    return std::string(found.substr(folder.size()));
  }
  return "/" + std::string(found);
}

// `relocated` collects the parts whose written form moves a location or
// fills in a default: those are never taken back to their original bytes.
OfdResult<void> write_document(const OfdDocument& doc, DocBody* body, PartMap& parts,
                               WrittenPaths& written, std::vector<std::string>& relocated) {
  const std::string doc_path = document_xml_path(doc);
  const std::string doc_key = doc_path.substr(1);
  DocumentRoot r = doc.root;

  // Each page's resources go to its PageRes part (a default one per
  // position when it names none). A page with a page file is written there,
  // whole; Document.xml keeps only the reference. A page without one is
  // written inside Document.xml.
  for (std::size_t n = 0; n < r.pages.size(); ++n) {
    OfdPage& page = r.pages[n];
    std::optional<std::string> res_loc = page.page_res;
    if (page.resources) {
      std::string loc =
          page.page_res ? *page.page_res : fmt::format("Pages/Page_{}/PageRes.xml", n + 1);
      if (auto s = store_at(loc, doc_path, write_resources(*page.resources), parts, written); !s) return s;
      res_loc = std::move(loc);
    }
    if (!page.base_loc) {
      page.page_res = std::move(res_loc);
      continue;
    }
    if (auto s = store_at(*page.base_loc, doc_path, page_without_entry_fields(page), parts, written); !s) {
      return s;
    }
    // The entry is the standard's reference, ID and BaseLoc; the area and
    // templates are in the page file. A default resource location the page
    // file does not name stays on the entry, where the reader finds it.
    OfdPage entry;
    entry.id = page.id;
    entry.base_loc = std::move(page.base_loc);
    entry.kept = std::move(page.entry_kept);
    if (res_loc != page.page_res) entry.page_res = std::move(res_loc);
    page = std::move(entry);
  }

  if (!r.common_data) {
    CommonData common;
    common.max_unit_id = 1;
    PageArea area;
    area.physical_box = StBox{0, 0, 210, 297};
    common.page_area = area;
    r.common_data = std::move(common);
    relocated.push_back(doc_key);
  }

  struct DocResources {
    const std::optional<ResourceSet>& set;
    std::optional<std::string>& loc;
    std::string_view default_loc;
  };
  for (const DocResources& res :
       {DocResources{doc.public_res, r.common_data->public_res, "PublicRes.xml"},
        DocResources{doc.document_res, r.common_data->document_res, "DocumentRes.xml"}}) {
    if (!res.set) continue;
    std::string loc = res.loc ? *res.loc : std::string(res.default_loc);
    if (auto s = store_at(loc, doc_path, write_resources(*res.set), parts, written); !s) return s;
    res.loc = std::move(loc);
  }

  if (doc.annotations) {
    if (auto s = put_at_loc(doc_path, parts, written, r.annotations_loc, "Annots/Annotations.xml",
                                 bytes_of(write_annotations_xml(*doc.annotations)));
        !s) {
      return s;
    }
  }

  if (doc.attachments) {
    if (auto s = put_at_loc(doc_path, parts, written, r.attachments_loc, "Attachs/Attachments.xml",
                                 bytes_of(write_attachments(*doc.attachments)));
        !s) {
      return s;
    }
  }

  if (doc.custom_tags) {
    if (!r.custom_tags_loc && doc.custom_tags_loc && !doc.custom_tags_loc->starts_with('/')) {
      // Not a relocation either: kept as read, Document.xml still has the
      // list found beside it.
      r.custom_tags_loc = location_of_found_part(*doc.custom_tags_loc, doc_path);
    }
    if (auto s = put_at_loc(doc_path, parts, written, r.custom_tags_loc, "Tags/CustomTags.xml",
                                 bytes_of(write_custom_tags(*doc.custom_tags)));
        !s) {
      return s;
    }
  }

  if (doc.signatures) {
    std::optional<std::string> loc;
    if (body && body->signatures) {
      loc = body->signatures;
    } else if (r.signs_loc) {
      loc = resolve_loc(*r.signs_loc, doc_path);  // rooted: OFD.xml names it from now on
      relocated.push_back(std::string(kMainEntryPath.substr(1)));
    }
    if (auto s = put_at_loc(kMainEntryPath, parts, written, loc, "Signatures.xml",
                                 bytes_of(write_signatures_xml(*doc.signatures)));
        !s) {
      return s;
    }
    if (body) body->signatures = std::move(loc);  // beyond the list: named nowhere
  }
  // Not a relocation: a Document.xml that is otherwise unchanged keeps its
  // bytes (a signature may cover it) and with them its Signs location,
  // which names the same list OFD.xml now names.
  r.signs_loc.reset();

  return store_at(doc_path, kMainEntryPath, write_document_xml(r), parts, written);
}

}  // namespace

OfdResult<void> put_part_at_loc(std::string_view base, PartMap& parts,
                                std::optional<std::string>& slot, std::string_view default_loc,
                                std::optional<std::vector<std::uint8_t>> content) {
  WrittenPaths written;
  return put_at_loc(base, parts, written, slot, default_loc, std::move(content));
}

OfdResult<RegeneratedParts> regenerate_package_parts(const OfdPackage& package) {
  RegeneratedParts out{package.parts, {}};  // shares every buffer
  PartMap& parts = out.parts;
  std::vector<DocBody> bodies = package.bodies;
  WrittenPaths written;
  for (std::size_t i = 0; i < package.documents.size(); ++i) {
    DocBody* body = i < bodies.size() ? &bodies[i] : nullptr;
    if (auto r = write_document(package.documents[i], body, parts, written, out.relocated); !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  if (auto r = claim_part(
          kMainEntryPath, std::string(kMainEntryPath.substr(1)),
          serialize_xml_document(write_ofd_xml(package.version, package.doc_type, bodies)), parts,
          written);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  return out;
}

void keep_unchanged_parts(const PartMap& read, RegeneratedParts& regenerated) {
  PartMap& written = regenerated.parts;
  auto baseline = read_package_parts(read);
  if (!baseline) return;  // built in memory, or its skeleton was replaced
  auto before = regenerate_package_parts(*baseline);
  if (!before) return;
  for (auto& [path, part] : written) {
    PartBuffer original = find_part(read, path);
    if (!original || original == part) continue;  // new, or not regenerated
    if (std::ranges::find(regenerated.relocated, path) != regenerated.relocated.end()) continue;
    PartBuffer from_original = find_part(before->parts, path);
    if (from_original && from_original != original && *from_original == *part) part = original;
  }
}

OfdResult<std::vector<std::uint8_t>> write_package(const OfdPackage& package) {
  auto parts = regenerate_package_parts(package);
  if (!parts) return ofd_fail(std::move(parts.error()));
  keep_unchanged_parts(package.parts, *parts);
  return write_zip_parts(parts->parts);
}

}  // namespace ofd
