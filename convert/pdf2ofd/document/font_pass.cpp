#include "convert/pdf2ofd/document/font_pass.h"

#include <unordered_set>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "fonts/sfnt/cmap_repair.h"
#include "fonts/subset/truetype_subset.h"

namespace ofd::pdf2ofd {
namespace {

// The distinct characters of UTF-8 text in order of first appearance, and
// the same as UTF-8.
struct DistinctText {
  std::vector<char32_t> chars;
  std::string utf8;
};

DistinctText distinct_characters(std::string_view text) {
  DistinctText out;
  std::unordered_set<char32_t> seen;
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, i);
    // A malformed sequence is no character: it is not drawn text.
    if (d.code != base::kBadSequence && seen.insert(d.code).second) {
      out.chars.push_back(d.code);
      out.utf8.append(text, i, d.size);
    }
    i += d.size;
  }
  return out;
}

}  // namespace

std::vector<MissingGlyphs> finish_substitute_fonts(ResourceRegistry& registry) {
  std::vector<MissingGlyphs> missing;
  for (const SubstituteFontRecord& record : registry.substitute_fonts) {
    if (record.text.empty()) continue;
    const SharedBytes bytes = record.face_bytes ? record.face_bytes : registry.fallback_font_bytes;
    if (!bytes) continue;
    const DistinctText chars = distinct_characters(record.text);
    if (const SharedFace face = owned_face_from_bytes(*bytes)) {
      std::uint64_t count = 0;
      for (const char32_t c : chars.chars) {
        const std::optional<std::uint16_t> glyph = face->glyph_for_char(c);
        if (!glyph || *glyph == 0) ++count;
      }
      if (count > 0) missing.push_back(MissingGlyphs{record.name, count});
    }
    auto subset = fonts::subset_truetype(*bytes, 0, chars.utf8);
    if (!subset) continue;
    registry.package_files.emplace_back(
        fmt::format("Doc_0/Res/Font_{}.ttf", record.font_id),
        std::make_shared<const std::vector<std::uint8_t>>(std::move(subset->data)));
    for (FontResource& font : registry.public_res.fonts) {
      if (font.id == record.font_id) {
        font.font_file = fmt::format("Res/Font_{}.ttf", record.font_id);
        break;
      }
    }
  }
  return missing;
}

void complete_embedded_fonts(ResourceRegistry& registry) {
  for (const EmbeddedFontRecord& record : registry.embedded_fonts) {
    if (record.used.empty()) continue;
    const std::string path = fmt::format("Doc_0/Res/Font_{}.{}", record.font_id, record.ext);
    for (auto& [file, bytes] : registry.package_files) {
      if (file != path) continue;
      fonts::UnicodeToGlyph map;
      for (const auto& [c, glyph] : record.used) map.emplace(static_cast<std::uint32_t>(c), glyph);
      auto updated = fonts::add_unicode_cmap(*bytes, map);
      if (updated && *updated)
        bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(**updated));
      break;
    }
  }
}

}  // namespace ofd::pdf2ofd
