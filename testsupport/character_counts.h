// Text compared as multisets of characters, white space left out: what
// pdftotext reads from the pages of a PDF, and what an OFD page holds in
// the TextCode strings of its objects and of its annotations' appearances.
// Order, lines and spacing do not count, so two extractors that agree on
// the characters agree however they lay them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "core/model/annotation.h"
#include "core/model/ofd_package.h"
#include "core/package/part_map.h"
#include "core/xml/xml_reader.h"
#include "testsupport/run_program.h"

namespace testsupport {

using CharacterCounts = std::map<char32_t, std::size_t>;

// Adds the characters of UTF-8 text, leaving out white space, control
// characters and bytes that do not decode.
inline void count_characters(std::string_view text, CharacterCounts& counts) {
  for (std::size_t pos = 0; pos < text.size();) {
    const ofd::base::DecodedChar d = ofd::base::decode_utf8(text, pos);
    pos += d.size;
    if (d.code == ofd::base::kBadSequence || d.code <= 0x20 || d.code == 0x7F ||
        ofd::base::is_unicode_space(d.code))
      continue;
    ++counts[d.code];
  }
}

inline std::size_t character_total(const CharacterCounts& counts) {
  std::size_t n = 0;
  for (const auto& [c, k] : counts) n += k;
  return n;
}

// Σ min(a, b) over the characters: what the two texts share.
inline std::size_t shared_characters(const CharacterCounts& a, const CharacterCounts& b) {
  std::size_t n = 0;
  for (const auto& [c, k] : a) {
    const auto it = b.find(c);
    if (it != b.end()) n += std::min(k, it->second);
  }
  return n;
}

// pdftotext's text of pages first..last (1-based), one string per page (it
// ends each page with a form feed); none when pdftotext is missing or
// fails.
inline std::optional<std::vector<std::string>> pdftotext_pages(const std::filesystem::path& pdf,
                                                                std::size_t first, std::size_t last) {
  if (!program_on_path("pdftotext")) return std::nullopt;
  const auto run = run_program(
      {"pdftotext", "-q", "-f", std::to_string(first), "-l", std::to_string(last), pdf.string(), "-"});
  if (!run || run->exit_code != 0) return std::nullopt;
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = run->output.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(run->output.substr(start, ff - start));
  return pages;
}

// The characters of the TextCode strings of `objects`, blocks included.
inline void count_object_characters(const std::vector<ofd::PageObject>& objects, CharacterCounts& counts) {
  for (const ofd::PageObject& object : objects) {
    if (const auto* t = std::get_if<ofd::TextObject>(&object.variant())) {
      for (const auto& code : t->text_codes) count_characters(code.text, counts);
    } else if (const auto* b = std::get_if<ofd::PageBlock>(&object.variant())) {
      count_object_characters(b->objects, counts);
    }
  }
}

// The characters of one page of `doc`: its layers and blocks, then the
// appearances of the annotations that name it (the parts the annotation
// list points at, relative to the document's Annots folder or to the
// package root).
inline CharacterCounts ofd_page_characters(const ofd::OfdPackage& package, const ofd::OfdDocument& doc,
                                           const ofd::OfdPage& page) {
  CharacterCounts counts;
  for (const auto& layer : page.layers)
    for (const auto& block : layer.blocks) count_object_characters(block.objects, counts);
  for (const auto& block : page.blocks) count_object_characters(block.objects, counts);
  if (!doc.annotations || !page.id) return counts;
  for (const ofd::OfdAnnot& entry : *doc.annotations) {
    if (!entry.file || (entry.page_ref && *entry.page_ref != *page.id)) continue;
    ofd::PartBuffer part = ofd::find_part(package.parts, doc.folder_path + "/Annots/" + *entry.file);
    if (!part) part = ofd::find_part(package.parts, *entry.file);
    if (!part) continue;
    auto root = ofd::parse_xml_dom(*part);
    if (!root) continue;
    auto groups = ofd::collect_annot_appearance(*root);
    if (!groups) continue;
    for (const ofd::AnnotObjectGroup& group : *groups) count_object_characters(group, counts);
  }
  return counts;
}

}  // namespace testsupport
