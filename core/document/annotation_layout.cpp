#include "core/document/annotation_layout.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/civil_time.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd {

namespace {

// Whether an entry says anything but its page.
bool bare_entry(const OfdAnnot& a) {
  return !a.id && a.kind == AnnotType::Other && !a.type_text && !a.remark && !a.author &&
         !a.creat_time && !a.file;
}

// The key of the part a location names, as the reader finds it: against
// the index first, then against Document.xml; a key that differs only in
// ASCII case is taken when no key matches exactly.
std::optional<std::string> part_key_of(const PartMap& parts, const std::string& loc,
                                       const std::string& index_path, const std::string& doc_path) {
  std::vector<std::string> candidates;
  for (const std::string* base : {&index_path, &doc_path})
    candidates.push_back(normalize_part_path(resolve_loc(loc, *base)));
  for (const std::string& path : candidates)
    if (has_part(parts, path)) return path;
  for (const std::string& path : candidates) {
    for (const auto& [key, bytes] : parts)
      if (key.size() == path.size() && base::equals_ascii_nocase(key, path)) return key;
  }
  return std::nullopt;
}

// Whether a new part can stand at `path`: no part is a folder of it, and
// it is no folder of parts.
bool room_for(const PartMap& parts, const std::string& path) {
  const std::string folder = path + '/';
  if (auto it = parts.lower_bound(folder); it != parts.end() && it->first.starts_with(folder)) return false;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (has_part(parts, std::string_view(path.data(), slash))) return false;
  return true;
}

}  // namespace

std::string annotation_fallback_date(const DocBody* body) {
  if (body && body->doc_info) {
    for (const std::optional<std::string>* text : {&body->doc_info->mod_date, &body->doc_info->creation_date}) {
      if (!*text) continue;
      if (const std::optional<std::string_view> d = leading_calendar_date(**text)) return std::string(*d);
    }
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return base::iso_date_text(now.count());
}

std::optional<StandardAnnotations> standard_annotations(const OfdDocument& doc,
                                                        const PartMap& parts,
                                                        const std::string& index_path,
                                                        std::string_view fallback_date) {
  if (!doc.annotations || std::ranges::all_of(*doc.annotations, annot_fits_page_entry))
    return std::nullopt;
  const std::vector<OfdAnnot>& list = *doc.annotations;
  const std::string doc_path = document_xml_path(doc);

  // IDs for annotations that have none start above every ID in sight.
  std::uint64_t next_id = doc.root.common_data ? doc.root.common_data->max_unit_id.value_or(0) : 0;
  for (const OfdAnnot& a : list) next_id = std::max(next_id, a.id.value_or(0));

  std::vector<std::uint64_t> page_order;
  std::map<std::uint64_t, std::vector<const OfdAnnot*>> by_page;
  StandardAnnotations out;
  for (const OfdAnnot& a : list) {
    if (!a.page_ref) {
      if (!bare_entry(a)) out.index.push_back(a);
      continue;
    }
    auto& entries = by_page[*a.page_ref];
    if (entries.empty()) page_order.push_back(*a.page_ref);
    entries.push_back(&a);
  }

  std::set<std::string> folded;  // every part taken into a new one
  std::set<std::string> taken;   // paths of the new parts
  std::vector<OfdAnnot> page_entries;
  for (const std::uint64_t page_id : page_order) {
    const std::vector<const OfdAnnot*>& entries = by_page[page_id];
    if (std::ranges::all_of(entries, [](const OfdAnnot* a) { return annot_fits_page_entry(*a); })) {
      for (const OfdAnnot* a : entries) page_entries.push_back(*a);
      continue;
    }
    std::vector<XmlElement> annots;
    std::vector<std::string> from;
    for (const OfdAnnot* entry : entries) {
      OfdAnnot a = *entry;
      const auto with_id = [&] {
        if (!a.id) {
          a.id = ++next_id;
          out.max_id = next_id;
        }
      };
      std::optional<std::string> key;
      if (a.file) key = part_key_of(parts, *a.file, index_path, doc_path);
      if (!key) {
        // No part (none named, or the one named is missing): the
        // annotation without appearance, unless there is nothing to it.
        if (bare_entry(*entry) || annot_fits_page_entry(*entry)) continue;
        with_id();
        annots.push_back(standard_annot_element(a, {}, fallback_date, next_id));
        continue;
      }
      auto root = parse_xml_dom(*parts.at(*key));
      if (!root) {
        out.index.push_back(*entry);
        continue;
      }
      if (root->name == "PageAnnot") {
        for (XmlElement& child : root->children)
          if (child.name == "Annot") annots.push_back(std::move(child));
        from.push_back(*key);
        continue;
      }
      auto groups = collect_annot_appearance(*root);
      if (!groups) {
        out.index.push_back(*entry);
        continue;
      }
      with_id();
      const std::uint64_t before = next_id;
      annots.push_back(standard_annot_element(a, std::move(*groups), fallback_date, next_id));
      if (next_id != before) out.max_id = next_id;  // the appearance's block took one
      from.push_back(*key);
    }
    folded.insert(from.begin(), from.end());
    if (annots.empty()) continue;

    const auto position = std::ranges::find_if(
        doc.root.pages, [&](const OfdPage& p) { return p.id && *p.id == page_id; });
    const std::string stem =
        position == doc.root.pages.end()
            ? fmt::format("PageID_{}", page_id)
            : fmt::format("Page_{}", position - doc.root.pages.begin());
    std::string loc = fmt::format("{}/Annotation.xml", stem);
    std::string path = normalize_part_path(resolve_loc(loc, index_path));
    for (int n = 1; taken.contains(path) || (has_part(parts, path) && !folded.contains(path)) ||
                    !room_for(parts, path);
         ++n) {
      loc = fmt::format("{}_{}/Annotation.xml", stem, n);
      path = normalize_part_path(resolve_loc(loc, index_path));
    }
    taken.insert(path);
    out.parts.emplace_back(path, serialize_xml_document(page_annot_element(std::move(annots))));
    OfdAnnot page;
    page.page_ref = page_id;
    page.file = std::move(loc);
    page_entries.push_back(std::move(page));
  }
  // The reader lists "Annot" entries before "Page" entries.
  out.index.insert(out.index.end(), page_entries.begin(), page_entries.end());

  // A part still named by an entry written stays.
  for (const OfdAnnot& a : out.index) {
    if (!a.file) continue;
    if (auto key = part_key_of(parts, *a.file, index_path, doc_path)) folded.erase(*key);
  }
  for (const std::string& path : folded)
    if (!taken.contains(path)) out.removed.push_back(path);
  return out;
}

}  // namespace ofd
