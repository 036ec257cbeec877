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
// Unchanged parts keep their bytes. The part map is read again as a
// package (the baseline: what the model was before any change), and a part
// is regenerated only when the records it is made from differ from the
// baseline's records for the same part. Otherwise it is not touched at
// all: not serialized, not compared, and its location not checked again,
// so a location that read fine but could not be written (a control
// character) never fails a write that does not change it. So a write never
// disturbs a part it has no news for: its number forms, its namespace
// prefixes, whatever this model does not keep, and every signature digest
// over it stay as they were.
//
// Two records of the package as read may name one part (two pages sharing
// a content file, a page file named as a resource file too). The part then
// stays one part with both references; when one of the records changed,
// its regenerated part is the one written. What a page took from its
// Document.xml entry goes back to the entry, not into the page file, so
// two pages that share a file and differ only in what their entries say
// still make one file. Only changed records that would give one part two
// different contents are refused.
//
// The signature list stays in the part it was read from: the BaseLoc of
// each entry is relative to the list, so moving the list would cut every
// signature off its Signature.xml. The same holds for a custom-tag list
// found beside Document.xml without Document.xml naming it.
#include "core/document/package_writer.h"

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/utf8.h"
#include "core/document/annotation_layout.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer_impl.h"
#include "core/model/annotation.h"
#include "core/model/attachment.h"
#include "core/model/color.h"
#include "core/model/custom_tag.h"
#include "core/model/document_root.h"
#include "core/model/entry_file.h"
#include "core/model/page.h"
#include "core/model/resource.h"
#include "core/model/resource_lookup.h"
#include "core/model/signature_list.h"
#include "core/package/part_path.h"
#include "core/package/zip_package.h"
#include "core/xml/xml_writer.h"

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

// The part a location names, as the reader looks it up, with no check.
std::string part_key(std::string_view loc, std::string_view base) {
  return normalize_part_path(resolve_loc(loc, base));
}

// A page as its page file writes it: every field but the ones the
// Document.xml entry carries (ID, BaseLoc) and the page's resource sets,
// which go to files of their own.
bool same_page_file(const OfdPage& a, const OfdPage& b) {
  if (a.page_res.size() != b.page_res.size()) return false;
  for (std::size_t i = 0; i < a.page_res.size(); ++i) {
    if (a.page_res[i].loc != b.page_res[i].loc) return false;
  }
  return a.area == b.area && a.template_ids == b.template_ids &&
         a.template_z_orders == b.template_z_orders && a.default_cs == b.default_cs &&
         a.annotations_loc == b.annotations_loc && a.layers == b.layers && a.blocks == b.blocks &&
         a.kept == b.kept && a.unread == b.unread;
}

// The records one regenerated part is made from.
using PartSource = std::variant<const ResourceSet*, const OfdPage*, const std::vector<OfdAnnot>*,
                                const std::vector<Attachment>*, const std::vector<CustomTag>*,
                                const SignatureList*>;

bool same_source(const PartSource& a, const PartSource& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto* left) {
        const auto* right = std::get<std::remove_cvref_t<decltype(left)>>(b);
        if constexpr (std::is_same_v<decltype(left), const OfdPage*>) {
          return same_page_file(*left, *right);
        } else {
          return *left == *right;
        }
      },
      a);
}

// One part a document's records make (all but Document.xml and OFD.xml).
struct PlannedPart {
  std::string loc;        // the location, defaults filled in
  std::string_view base;  // what it resolves against
  PartSource source;
  std::size_t page = SIZE_MAX;  // the page whose file this is
};

// What write_document makes of a document: the parts, and the locations
// Document.xml and OFD.xml name them by.
struct DocPlan {
  std::string doc_path;  // the rooted Document.xml path
  std::vector<PlannedPart> parts;
  // Per page, the location of each page resource file (defaults filled in
  // for sets made in memory; empty for a file without location and set).
  std::vector<std::vector<std::optional<std::string>>> page_res_locs;
  std::optional<std::string> public_res, document_res;  // given when the set is written
  std::optional<std::string> annotations_loc, attachments_loc, custom_tags_loc;
  bool write_signatures = false;
  std::optional<std::string> signatures_loc;  // where the list goes, from the package root
  bool signs_moved = false;                   // Document.xml's Signs named it: OFD.xml does now
};

// `annotations`: the index written in place of the document's own list
// (the standard layout of it), when given.
constexpr std::string_view kDefaultAnnotationsLoc = "Annots/Annotations.xml";

DocPlan plan_document(const OfdDocument& doc, const DocBody* body,
                      const std::vector<OfdAnnot>* annotations = nullptr) {
  DocPlan plan;
  plan.doc_path = document_xml_path(doc);
  const DocumentRoot& root = doc.root;

  // Each page's resources go to its PageRes parts (a default one by
  // position for a set made in memory). A page with a page file is written
  // there, whole, unless it could not be read: then the file keeps its
  // bytes.
  plan.page_res_locs.resize(root.pages.size());
  for (std::size_t n = 0; n < root.pages.size(); ++n) {
    const OfdPage& page = root.pages[n];
    std::size_t made = 0;
    for (const PageResource& res : page.page_res) {
      std::optional<std::string> loc = res.loc;
      if (!loc && res.resources) {
        loc = made == 0 ? fmt::format("Pages/Page_{}/PageRes.xml", n + 1)
                        : fmt::format("Pages/Page_{}/PageRes_{}.xml", n + 1, made + 1);
        ++made;
      }
      if (loc && res.resources) plan.parts.push_back({*loc, plan.doc_path, &*res.resources});
      plan.page_res_locs[n].push_back(std::move(loc));
    }
    if (page.base_loc && !page.unread) {
      plan.parts.push_back({*page.base_loc, plan.doc_path, &page, n});
    }
  }

  const std::optional<CommonData>& common = root.common_data;
  if (doc.public_res) {
    plan.public_res = common && common->public_res ? *common->public_res : "PublicRes.xml";
    plan.parts.push_back({*plan.public_res, plan.doc_path, &*doc.public_res});
  }
  if (doc.document_res) {
    plan.document_res = common && common->document_res ? *common->document_res : "DocumentRes.xml";
    plan.parts.push_back({*plan.document_res, plan.doc_path, &*doc.document_res});
  }

  plan.annotations_loc = root.annotations_loc;
  if (doc.annotations) {
    if (!plan.annotations_loc) plan.annotations_loc = std::string(kDefaultAnnotationsLoc);
    plan.parts.push_back(
        {*plan.annotations_loc, plan.doc_path, annotations ? annotations : &*doc.annotations});
  }
  plan.attachments_loc = root.attachments_loc;
  if (doc.attachments) {
    if (!plan.attachments_loc) plan.attachments_loc = "Attachs/Attachments.xml";
    plan.parts.push_back({*plan.attachments_loc, plan.doc_path, &*doc.attachments});
  }
  plan.custom_tags_loc = root.custom_tags_loc;
  if (doc.custom_tags) {
    if (!plan.custom_tags_loc && doc.custom_tags_loc && !doc.custom_tags_loc->starts_with('/')) {
      // A list found beside Document.xml stays where it is; Document.xml
      // names it from now on.
      std::string_view folder = plan.doc_path;
      folder = folder.substr(0, folder.rfind('/') + 1);  // "/Doc_0/"
      folder.remove_prefix(1);
      const std::string_view found = *doc.custom_tags_loc;
      plan.custom_tags_loc = found.starts_with(folder) && found.size() > folder.size()
                                 ? std::string(found.substr(folder.size()))
                                 : "/" + std::string(found);
    }
    if (!plan.custom_tags_loc) plan.custom_tags_loc = "Tags/CustomTags.xml";
    plan.parts.push_back({*plan.custom_tags_loc, plan.doc_path, &*doc.custom_tags});
  }

  if (doc.signatures) {
    plan.write_signatures = true;
    if (body && body->signatures) {
      plan.signatures_loc = body->signatures;
    } else if (root.signs_loc) {
      plan.signatures_loc = resolve_loc(*root.signs_loc, plan.doc_path);  // rooted
      plan.signs_moved = true;
    } else {
      plan.signatures_loc = "Signatures.xml";
    }
    plan.parts.push_back({*plan.signatures_loc, kMainEntryPath, &*doc.signatures});
  }
  return plan;
}

// The parts of the package as read, by part path: the records each was
// made from (several when records of the package share a part).
using BaselineParts = std::map<std::string, std::vector<PartSource>, std::less<>>;

BaselineParts baseline_parts(const DocPlan& plan) {
  BaselineParts out;
  for (const PlannedPart& part : plan.parts) {
    out[part_key(part.loc, part.base)].push_back(part.source);
  }
  return out;
}

// The paths one write has stored a regenerated part at.
struct WriteState {
  PartMap& parts;
  std::set<std::string, std::less<>> written;
};

// Stores `bytes` at `path` unless this write already stored other bytes
// there. Two changed records naming one part with different content (two
// pages made with one BaseLoc, a page file at Document.xml's path) would
// otherwise leave only the last one, and the package would read back with
// pages merged or lost; the same bytes twice are harmless and stored once.
OfdResult<void> claim_part(std::string_view loc, const std::string& path,
                           std::vector<std::uint8_t> bytes, WriteState& state) {
  if (!state.written.insert(path).second) {
    if (PartBuffer earlier = find_part(state.parts, path); earlier && *earlier == bytes) return {};
    return ofd_fail(
        ofd_error(OfdErrorKind::InvalidPackage, "位置 '{}' 指向的包内路径 {} 已写入另一部件",
                  base::utf8_lossy(loc), path));
  }
  put_part(state.parts, path, std::move(bytes));
  return {};
}

// Stores content at the part a location names, resolved against `base`.
OfdResult<void> store_bytes_at(std::string_view loc, std::string_view base,
                               std::vector<std::uint8_t> bytes, WriteState& state) {
  auto path = file_path_of(loc, base, state.parts);
  if (!path) return ofd_fail(std::move(path.error()));
  return claim_part(loc, *path, std::move(bytes), state);
}

// A page file carries no ID or BaseLoc: those belong to the Document.xml
// entry, which the reader combines with the file. Its PageRes locations are
// the ones the write gives the page's resource files.
XmlElement page_file_element(const OfdPage& page,
                             const std::vector<std::optional<std::string>>& res_locs) {
  XmlElement element;
  if (page.from_entry.area || page.from_entry.templates || page.from_entry.page_res) {
    OfdPage own = page;  // what the file itself says
    if (page.from_entry.area) own.area.reset();
    if (page.from_entry.templates) {
      own.template_ids.clear();
      own.template_z_orders.clear();
    }
    if (page.from_entry.page_res) own.page_res.clear();
    element = write_page(own);
    if (page.from_entry.page_res) return element;
  } else {
    element = write_page(page);
  }
  std::erase_if(element.attributes,
                [](const XmlAttribute& a) { return a.name == "ID" || a.name == "BaseLoc"; });
  bool defaults = false;
  for (std::size_t i = 0; i < page.page_res.size(); ++i) {
    defaults = defaults || page.page_res[i].loc != res_locs[i];
  }
  if (!defaults) return element;
  // Sets made in memory got a location: write the PageRes children anew.
  auto first = std::ranges::find_if(element.children,
                                    [](const XmlElement& c) { return c.name == "PageRes"; });
  std::size_t at = static_cast<std::size_t>(first - element.children.begin());
  if (first == element.children.end()) {
    at = static_cast<std::size_t>(std::ranges::count_if(
        element.children, [](const XmlElement& c) { return c.name == "Template"; }));
  }
  std::erase_if(element.children, [](const XmlElement& c) { return c.name == "PageRes"; });
  std::vector<XmlElement> res;
  for (const auto& loc : res_locs) {
    if (!loc) continue;
    XmlElement child;
    child.name = "PageRes";
    child.text = *loc;
    res.push_back(std::move(child));
  }
  element.children.insert(element.children.begin() + static_cast<std::ptrdiff_t>(at),
                          std::make_move_iterator(res.begin()), std::make_move_iterator(res.end()));
  return element;
}

XmlElement element_of(const PlannedPart& part, const DocPlan& plan, const OfdDocument& doc) {
  return std::visit(
      [&](const auto* record) -> XmlElement {
        using Record = std::remove_cvref_t<decltype(*record)>;
        if constexpr (std::is_same_v<Record, ResourceSet>) {
          return write_resources(*record);
        } else if constexpr (std::is_same_v<Record, OfdPage>) {
          // A page's own DefaultCS rules its content.
          const ColorSpacesScope page_space(color_spaces_of(doc, record));
          return page_file_element(*record, plan.page_res_locs[part.page]);
        } else if constexpr (std::is_same_v<Record, std::vector<OfdAnnot>>) {
          return write_annotations_xml(*record);
        } else if constexpr (std::is_same_v<Record, std::vector<Attachment>>) {
          return write_attachments(*record);
        } else if constexpr (std::is_same_v<Record, std::vector<CustomTag>>) {
          return write_custom_tags(*record);
        } else {
          return write_signatures_xml(*record);
        }
      },
      part.source);
}

// The Document.xml entry of a page: for a page with a page file, the
// reference (ID, BaseLoc and what else the entry held) and what the page
// took from the entry as read; for a page without one, the whole page.
OfdPage page_entry(const OfdPage& page, const std::vector<std::optional<std::string>>& res_locs) {
  std::vector<PageResource> locations;
  for (const auto& loc : res_locs) locations.push_back({loc, std::nullopt});
  if (!page.base_loc) {
    OfdPage inline_page = page;
    inline_page.page_res = std::move(locations);
    return inline_page;
  }
  if (page.unread) return page;  // the entry as read, nothing else known
  OfdPage entry;
  entry.id = page.id;
  entry.base_loc = page.base_loc;
  entry.kept = page.entry_kept;
  if (page.from_entry.area) entry.area = page.area;
  if (page.from_entry.templates) {
    entry.template_ids = page.template_ids;
    entry.template_z_orders = page.template_z_orders;
  }
  if (page.from_entry.page_res) entry.page_res = std::move(locations);
  return entry;
}

// True when the Document.xml of `doc` would say what the one of
// `baseline` says: the same root but for the pages, the same page entries,
// and the same locations of the parts it names.
bool same_document_xml(const OfdDocument& doc, const DocPlan& plan, const OfdDocument& baseline,
                       const DocPlan& baseline_plan) {
  if (plan.doc_path != baseline_plan.doc_path || !same_except_pages(doc.root, baseline.root) ||
      plan.public_res != baseline_plan.public_res ||
      plan.document_res != baseline_plan.document_res ||
      plan.annotations_loc != baseline_plan.annotations_loc ||
      plan.attachments_loc != baseline_plan.attachments_loc ||
      plan.custom_tags_loc != baseline_plan.custom_tags_loc ||
      doc.root.pages.size() != baseline.root.pages.size()) {
    return false;
  }
  for (std::size_t n = 0; n < doc.root.pages.size(); ++n) {
    const OfdPage& page = doc.root.pages[n];
    const OfdPage& before = baseline.root.pages[n];
    if (page.base_loc.has_value() != before.base_loc.has_value()) return false;
    if (plan.page_res_locs[n] != baseline_plan.page_res_locs[n]) return false;
    if (!page.base_loc) {
      if (!(page == before)) return false;  // written inside Document.xml
      continue;
    }
    if (!(page_entry(page, plan.page_res_locs[n]) ==
          page_entry(before, baseline_plan.page_res_locs[n]))) {
      return false;
    }
  }
  return true;
}

// Writes one document's parts and, when anything it is made from changed,
// its Document.xml. `baseline` is the same document as the part map reads
// (none for a package made in memory). `relocated` collects the parts whose
// written form moves a location or fills in a default.
OfdResult<void> write_document_once(const OfdDocument& doc, DocBody* body, const OfdDocument* baseline,
                                    const DocBody* baseline_body, WriteState& state,
                                    std::vector<std::string>& relocated) {
  // Values are written in the document's default space.
  const ColorSpacesScope doc_space(color_spaces_of(doc));
  // An index in the older form is written in the standard layout, with
  // the page parts that layout needs in place of the parts it named.
  std::optional<StandardAnnotations> standard;
  if (doc.annotations) {
    const std::string index_path = resolve_loc(
        doc.root.annotations_loc.value_or(std::string(kDefaultAnnotationsLoc)), document_xml_path(doc));
    standard = standard_annotations(doc, state.parts, index_path, annotation_fallback_date(body));
  }
  const DocPlan plan = plan_document(doc, body, standard ? &standard->index : nullptr);
  if (standard) {
    for (const std::string& path : standard->removed) remove_part(state.parts, path);
    for (auto& [path, bytes] : standard->parts) {
      if (auto r = store_bytes_at("/" + path, kMainEntryPath, std::move(bytes), state); !r) return r;
    }
  }
  std::optional<DocPlan> baseline_plan;
  BaselineParts as_read;
  if (baseline) {
    baseline_plan = plan_document(*baseline, baseline_body);
    as_read = baseline_parts(*baseline_plan);
  }

  for (const PlannedPart& part : plan.parts) {
    if (auto it = as_read.find(part_key(part.loc, part.base)); it != as_read.end()) {
      const auto same = [&](const PartSource& s) { return same_source(s, part.source); };
      if (std::ranges::any_of(it->second, same)) continue;  // unchanged: the bytes as read stay
    }
    auto stored =
        store_bytes_at(part.loc, part.base, serialize_xml_document(element_of(part, plan, doc)), state);
    if (!stored) return stored;
  }
  if (body && plan.write_signatures) body->signatures = plan.signatures_loc;
  if (plan.signs_moved) relocated.push_back(std::string(kMainEntryPath.substr(1)));

  const std::string doc_key = plan.doc_path.substr(1);
  const bool default_common = !doc.root.common_data;
  if (default_common) relocated.push_back(doc_key);
  const std::uint64_t annot_max_id = standard ? standard->max_id : 0;
  const bool raise_max_id =
      annot_max_id > 0 &&
      (default_common || doc.root.common_data->max_unit_id.value_or(0) < annot_max_id);
  if (baseline && !default_common && !raise_max_id &&
      same_document_xml(doc, plan, *baseline, *baseline_plan)) {
    return {};  // Document.xml as read
  }

  DocumentRoot r = doc.root;
  for (std::size_t n = 0; n < r.pages.size(); ++n) {
    r.pages[n] = page_entry(doc.root.pages[n], plan.page_res_locs[n]);
  }
  if (default_common) {
    CommonData common;
    common.max_unit_id = 1;
    PageArea area;
    area.physical_box = StBox{0, 0, 210, 297};
    common.page_area = area;
    r.common_data = std::move(common);
  }
  if (raise_max_id) r.common_data->max_unit_id = annot_max_id;
  if (plan.public_res) r.common_data->public_res = plan.public_res;
  if (plan.document_res) r.common_data->document_res = plan.document_res;
  r.annotations_loc = plan.annotations_loc;
  r.attachments_loc = plan.attachments_loc;
  r.custom_tags_loc = plan.custom_tags_loc;
  // Not a relocation: a Document.xml that is otherwise unchanged keeps its
  // bytes (a signature may cover it) and with them its Signs location,
  // which names the same list OFD.xml now names.
  r.signs_loc.reset();
  return store_bytes_at(plan.doc_path, kMainEntryPath,
                        serialize_xml_document(write_document_xml(r)), state);
}

// Writes one document (write_document_once). Under a default colour space
// other than RGB, a value of another kind names a declared space of its
// own kind; when the resources declare none, the first write says which
// kinds were missing, and the document is written again, from the parts as
// they were, with those spaces declared (the model itself is not changed).
OfdResult<void> write_document(const OfdDocument& doc, DocBody* body, const OfdDocument* baseline,
                               const DocBody* baseline_body, WriteState& state,
                               std::vector<std::string>& relocated) {
  if (!has_other_default_space(doc)) {
    return write_document_once(doc, body, baseline, baseline_body, state, relocated);
  }
  const PartMap parts_before = state.parts;
  const std::set<std::string, std::less<>> written_before = state.written;
  const std::size_t relocated_before = relocated.size();
  std::vector<SpaceKind> missing;
  {
    const UndeclaredSpaces undeclared;
    if (auto r = write_document_once(doc, body, baseline, baseline_body, state, relocated); !r) return r;
    missing = undeclared.kinds();
  }
  if (missing.empty()) return {};
  OfdDocument declared = doc;
  declare_color_spaces(declared, missing);
  state.parts = parts_before;
  state.written = written_before;
  relocated.resize(relocated_before);
  return write_document_once(declared, body, baseline, baseline_body, state, relocated);
}

}  // namespace

OfdResult<void> put_part_at_loc(std::string_view base, PartMap& parts,
                                std::optional<std::string>& slot, std::string_view default_loc,
                                std::optional<std::vector<std::uint8_t>> content) {
  if (!content) return {};
  WriteState state{parts, {}};
  std::string loc = slot ? *slot : std::string(default_loc);
  if (auto s = store_bytes_at(loc, base, std::move(*content), state); !s) return s;
  slot = std::move(loc);
  return {};
}

OfdResult<RegeneratedParts> regenerate_package_parts(const OfdPackage& package,
                                                     const OfdPackage* baseline) {
  RegeneratedParts out{package.parts, {}};  // shares every buffer
  WriteState state{out.parts, {}};
  std::vector<DocBody> bodies = package.bodies;
  std::vector<DocBody> baseline_bodies = baseline ? baseline->bodies : std::vector<DocBody>{};
  for (std::size_t i = 0; i < package.documents.size(); ++i) {
    DocBody* body = i < bodies.size() ? &bodies[i] : nullptr;
    const bool known = baseline && i < baseline->documents.size();
    const OfdDocument* before = known ? &baseline->documents[i] : nullptr;
    DocBody* before_body = known && i < baseline_bodies.size() ? &baseline_bodies[i] : nullptr;
    if (before_body && before->signatures) {
      // The baseline's own signature location, as its write would give it.
      before_body->signatures = plan_document(*before, before_body).signatures_loc;
    }
    if (auto r =
            write_document(package.documents[i], body, before, before_body, state, out.relocated);
        !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  const std::string main_key(kMainEntryPath.substr(1));
  const bool moved = std::ranges::find(out.relocated, main_key) != out.relocated.end();
  if (baseline && !moved && package.version == baseline->version &&
      package.doc_type == baseline->doc_type && bodies == baseline_bodies &&
      find_part(package.parts, main_key)) {
    return out;  // OFD.xml as read
  }
  if (auto r = claim_part(
          kMainEntryPath, main_key,
          serialize_xml_document(write_ofd_xml(package.version, package.doc_type, bodies)), state);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  return out;
}

OfdResult<PartMap> write_package_parts(const OfdPackage& package) {
  // The package as its part map reads: the model before any change. A map
  // that does not read (a package made in memory) has none, and every part
  // the model describes is regenerated.
  auto baseline = read_package_parts(package.parts);
  auto parts = regenerate_package_parts(package, baseline ? &*baseline : nullptr);
  if (!parts) return ofd_fail(std::move(parts.error()));
  return std::move(parts->parts);
}

OfdResult<PartMap> regenerate_every_part(const OfdPackage& package) {
  auto parts = regenerate_package_parts(package, nullptr);
  if (!parts) return ofd_fail(std::move(parts.error()));
  return std::move(parts->parts);
}

OfdResult<std::vector<std::uint8_t>> write_package(const OfdPackage& package) {
  auto parts = write_package_parts(package);
  if (!parts) return ofd_fail(std::move(parts.error()));
  return write_zip_parts(*parts, package.zip_source.get());
}

}  // namespace ofd
