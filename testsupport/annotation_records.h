// The annotations of a written document, one record each, whatever the
// layout: every "Annot" of the page parts that the index's "Page" entries
// name (with the page of its entry), and every index entry in the older
// "Annot" form as it stands. For tests that count or inspect annotations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/annotation.h"
#include "core/model/ofd_package.h"
#include "core/package/part_map.h"
#include "core/xml/xml_reader.h"

namespace testsupport {

struct AnnotationRecord {
  ofd::OfdAnnot annot;  // page_ref set from its Page entry
  std::vector<ofd::AnnotObjectGroup> groups;  // its appearance; empty when it has none
  bool part_found = true;  // false when the part its entry names is missing or does not read
};

// The part an index location names: against the document's Annots folder,
// then against the package root.
inline ofd::PartBuffer annotation_part(const ofd::OfdPackage& package, const ofd::OfdDocument& doc,
                                       const std::string& file) {
  ofd::PartBuffer part = ofd::find_part(package.parts, doc.folder_path + "/Annots/" + file);
  return part ? part : ofd::find_part(package.parts, file);
}

inline std::vector<AnnotationRecord> annotation_records(const ofd::OfdPackage& package,
                                                        const ofd::OfdDocument& doc) {
  std::vector<AnnotationRecord> out;
  if (!doc.annotations) return out;
  for (const ofd::OfdAnnot& entry : *doc.annotations) {
    const bool page_entry = ofd::annot_fits_page_entry(entry);
    ofd::PartBuffer part = entry.file ? annotation_part(package, doc, *entry.file) : nullptr;
    std::optional<ofd::XmlElement> root;
    if (part) {
      if (auto parsed = ofd::parse_xml_dom(*part)) root = std::move(*parsed);
    }
    if (page_entry && root && root->name == "PageAnnot") {
      auto entries = ofd::parse_page_annot(*root);
      if (!entries) {
        out.push_back({entry, {}, false});
        continue;
      }
      for (ofd::PageAnnotEntry& e : *entries) {
        e.annot.page_ref = entry.page_ref;
        e.annot.file = entry.file;
        out.push_back({std::move(e.annot), std::move(e.groups), true});
      }
      continue;
    }
    AnnotationRecord record{entry, {}, !entry.file || root.has_value()};
    if (root) {
      if (auto groups = ofd::collect_annot_appearance(*root)) record.groups = std::move(*groups);
    }
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace testsupport
