// Every part of a package that the writer can make, made by it: for
// comparing what the writer makes of other producers' packages with what
// they wrote (scripts/compare_rewrite_pixels.sh draws both; the census of a
// plain write reads the written forms).
//
// The parts the model describes are regenerated from their records
// (regenerate_every_part, changed or not). Of the parts the package writer
// keeps as read, those with records of their own are written again from
// them: template page files (parts rooted "Page" the model did not
// regenerate), page annotation files ("PageAnnot", each annotation through
// the writer of the standard layout) and Signature.xml files ("Signature").
// What stays byte for byte: custom tag data (a schema of its own),
// attachments, fonts, images, signature values, and parts that do not read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "core/document/package_writer.h"
#include "core/model/annotation.h"
#include "core/model/page.h"
#include "core/model/signature.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace testsupport {

// The written form of one part kept as read, or none when it has no
// records of its own or does not read. `last_id` is the largest ID in use,
// for the block a written annotation appearance may need.
inline std::optional<ofd::XmlElement> rewritten_kept_part(std::span<const std::uint8_t> bytes,
                                                         std::uint64_t& last_id) {
  auto root = ofd::parse_xml_dom(bytes);
  if (!root) return std::nullopt;
  if (root->name == "Page") {
    auto page = ofd::parse_page(*root);
    if (!page) return std::nullopt;
    page->id.reset();  // a page file's ID and BaseLoc belong to its entry
    page->base_loc.reset();
    return ofd::write_page(*page);
  }
  if (root->name == "PageAnnot") {
    auto entries = ofd::parse_page_annot(*root);
    if (!entries) return std::nullopt;
    std::vector<ofd::XmlElement> annots;
    for (ofd::PageAnnotEntry& entry : *entries)
      annots.push_back(ofd::standard_annot_element(entry.annot, std::move(entry.groups), "2000-01-01", last_id));
    return ofd::page_annot_element(std::move(annots));
  }
  if (root->name == "Signature") {
    auto signature = ofd::parse_signature_element(*root);
    if (!signature) return std::nullopt;
    return ofd::write_signature_element(*signature);
  }
  return std::nullopt;
}

inline ofd::OfdResult<ofd::PartMap> rewrite_every_part(const ofd::OfdPackage& package) {
  auto parts = ofd::regenerate_every_part(package);
  if (!parts) return parts;
  std::uint64_t last_id = 0;
  for (const ofd::OfdDocument& doc : package.documents)
    if (doc.root.common_data) last_id = std::max(last_id, doc.root.common_data->max_unit_id.value_or(0));
  for (auto& [path, bytes] : *parts) {
    const auto before = package.parts.find(path);
    if (before == package.parts.end() || *before->second != *bytes) continue;  // regenerated already
    if (path.size() < 4 || !ofd::base::equals_ascii_nocase(std::string_view(path).substr(path.size() - 4), ".xml"))
      continue;
    if (auto again = rewritten_kept_part(*bytes, last_id))
      bytes = std::make_shared<const std::vector<std::uint8_t>>(ofd::serialize_xml_document(*again));
  }
  return parts;
}

}  // namespace testsupport
