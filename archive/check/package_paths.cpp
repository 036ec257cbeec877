/*
 * Works out the part paths of a document, looks parts up and reads small texts for the other
 * checks. A location is resolved against the file that holds it, so the annotation file lookup
 * builds on the annotation list path, which in turn builds on the path of Document.xml. No state
 * is kept between calls.
 */
#include "archive/check/package_paths.h"

#include "base/utf8.h"
#include "core/package/part_path.h"

namespace ofd::archive {

std::string document_xml(const OfdDocument& doc) { return document_xml_path(doc); }

std::string annotation_list_path(const OfdDocument& doc) {
  if (doc.root.annotations_loc) return resolve_loc(*doc.root.annotations_loc, document_xml(doc));
  return doc.folder_path + "/Annots/Annotations.xml";
}

std::optional<std::string> annotation_file_path(const OfdDocument& doc, const OfdAnnot& annot,
                                                const PartMap& parts) {
  if (!annot.file) return std::nullopt;
  std::string path = resolve_loc(*annot.file, annotation_list_path(doc));
  // A path is returned only once find_part has found it, which lets a caller look the part up
  // again without a null test.
  if (find_part(parts, path)) return path;
  path = resolve_loc(*annot.file, document_xml(doc));
  if (find_part(parts, path)) return path;
  return std::nullopt;
}

bool has_encryption_part(const PartMap& parts) {
  constexpr std::string_view kName = "Encryption.xml";
  for (const auto& [path, bytes] : parts) {
    if (path.size() >= kName.size() && std::string_view(path).ends_with(kName)) return true;
  }
  return false;
}

std::vector<std::string> collect_font_names(
    std::initializer_list<const std::optional<std::string>*> candidates) {
  std::vector<std::string> out;
  for (const std::optional<std::string>* candidate : candidates) {
    if (*candidate && !(*candidate)->empty()) out.push_back(**candidate);
  }
  return out;
}

std::string font_display_name(const FontResource& font) {
  const auto names = collect_font_names({&font.font_name, &font.family_name});
  return names.empty() ? std::string("未知字型") : names.front();
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  // One sign at most: "+12" reads as 12, "++12" fails on the second "+", and "+" alone is left
  // empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 still fits and gives UINT64_MAX, while for 6
    // the limit drops to 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string trimmed(std::string_view text) { return std::string(base::trim_unicode_space(text)); }

// The pointer leads into the package's own documents, so it lasts only as long as they stay in
// place.
const OfdDocument* first_document(const OfdPackage& package) {
  return package.documents.empty() ? nullptr : &package.documents.front();
}

OfdDocument* first_document(OfdPackage& package) {
  return package.documents.empty() ? nullptr : &package.documents.front();
}

bool part_exists(const PartMap& parts, std::string_view path) {
  return find_part(parts, path) != nullptr;
}

}  // namespace ofd::archive
