/*
 * Completes the font programs in the registry once the drawn text is known. Substitute records
 * gain a new package file and a FontFile on their public resource; embedded records have their
 * existing package file replaced by one with a Unicode cmap. Both passes work on the shared
 * registry in place and tie record, file and resource together by font id, so they must run after
 * the last text is drawn and before the package files are written out.
 */
#include "convert/pdf2ofd/document/font_pass.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "fonts/sfnt/cmap_repair.h"
#include "fonts/subset/truetype_subset.h"

namespace ofd::pdf2ofd {

std::vector<MissingGlyphs> finish_substitute_fonts(ResourceRegistry& registry) {
  std::vector<MissingGlyphs> missing;
  for (const SubstituteFontRecord& record : registry.substitute_fonts) {
    if (record.text.empty()) continue;
    const base::SharedBuffer bytes = record.face_bytes ? record.face_bytes : registry.fallback_font_bytes;
    if (!bytes) continue;
    const std::string chars = distinct_chars(record.text);
    // A face that does not parse only skips the count; the subset below is still tried from the
    // bytes.
    if (const SharedFace face = owned_face_from_shared(bytes)) {
      std::uint64_t count = 0;
      for (std::size_t i = 0; i < chars.size();) {
        const base::DecodedChar d = base::decode_utf8(chars, i);
        const std::optional<std::uint16_t> glyph = face->glyph_for_char(d.code);
        if (!glyph || *glyph == 0) ++count;
        // Steps by the decoded length, so a three-byte character such as "中" is looked up and
        // counted once.
        i += d.size;
      }
      if (count > 0) missing.push_back(MissingGlyphs{record.name, count});
    }
    SharedBytes stored;
    std::string_view ext = "ttf";
    if (auto subset = fonts::subset_truetype(*bytes, 0, chars)) {
      stored = std::make_shared<const std::vector<std::uint8_t>>(std::move(subset->data));
    } else if (bytes->size() <= kMaxWholeSubstituteBytes && font_program_extension(*bytes) == "otf") {
      // CFF outlines, which are not subset: a small program goes whole.
      stored = std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
      ext = "otf";
    } else {
      // Reached, for example, by CFF programs above kMaxWholeSubstituteBytes. A count pushed above
      // is still returned.
      continue;
    }
    // The package path carries "Doc_0/", the resource's FontFile does not: id 1003 gives
    // "Doc_0/Res/Font_1003.ttf" and "Res/Font_1003.ttf".
    registry.package_files.emplace_back(fmt::format("Doc_0/Res/Font_{}.{}", record.font_id, ext), stored);
    for (FontResource& font : registry.public_res.fonts) {
      if (font.id == record.font_id) {
        font.font_file = fmt::format("Res/Font_{}.{}", record.font_id, ext);
        break;
      }
    }
  }
  return missing;
}

void complete_embedded_fonts(ResourceRegistry& registry) {
  for (const EmbeddedFontRecord& record : registry.embedded_fonts) {
    if (record.used.empty()) continue;
    // Must match the name the program was registered under, extension included; otherwise no file
    // is found and nothing changes.
    const std::string path = fmt::format("Doc_0/Res/Font_{}.{}", record.font_id, record.ext);
    for (auto& [file, bytes] : registry.package_files) {
      if (file != path) continue;
      fonts::UnicodeToGlyph map;
      for (const auto& [c, glyph] : record.used) map.emplace(static_cast<std::uint32_t>(c), glyph);
      auto updated = fonts::add_unicode_cmap(*bytes, map);
      // Both layers must hold a value before the pointer is swapped; otherwise the registered
      // program stays.
      if (updated && *updated)
        bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(**updated));
      break;
    }
  }
}

}  // namespace ofd::pdf2ofd
