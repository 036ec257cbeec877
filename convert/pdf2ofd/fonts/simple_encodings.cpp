/*
 * Turns the glyph names and byte codes of simple PDF fonts into Unicode values or glyph numbers,
 * by lookups in constant tables and in a face's cmap. Nothing is kept between calls, so the
 * functions can run in any order, and a failed lookup gives an empty optional. Names have two
 * levels: glyph_name_character asks glyph_name_to_code first and widens the search only when that
 * gives no usable character. The binary searches need their tables sorted, by name in byte order
 * or by code.
 */
#include "convert/pdf2ofd/fonts/simple_encodings.h"

#include <algorithm>

#include "convert/pdf2ofd/fonts/encoding_tables.h"
#include "fonts/sfnt/cmap.h"

namespace ofd::pdf2ofd {
namespace {

// There is no overflow check, and empty input gives 0; glyph_name_to_code passes four to six
// digits, so the value stays at or below 0xFFFFFF.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
  std::uint32_t v = 0;
  for (const char c : digits) {
    std::uint32_t d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    v = v * 16 + d;
  }
  return v;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::uint16_t> glyph_in_byte_subtables(const OwnedFace& face, std::uint32_t code) {
  for (const fonts::CmapSubtable& sub : face.face().cmap_subtables()) {
    if (sub.platform_id == 0) continue;
    if (sub.platform_id == 3 && (sub.encoding_id == 1 || sub.encoding_id == 10)) continue;
    const std::optional<std::uint16_t> glyph = fonts::lookup_cmap(sub, code);
    // A glyph number at or past the glyph count does not end the search, since a later subtable
    // may still give a valid one.
    if (glyph && *glyph < face.glyph_count()) return glyph;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> glyph_name_to_code(std::string_view name) {
  const auto known = std::lower_bound(
      kKnownGlyphNames.begin(), kKnownGlyphNames.end(), name,
      [](const KnownGlyphName& entry, std::string_view n) { return entry.name < n; });
  if (known != kKnownGlyphNames.end() && known->name == name) return known->unicode;
  if (name.size() == 7 && name.starts_with("uni")) return hex_value(name.substr(3));
  if (name.size() >= 5 && name.size() <= 7 && name.front() == 'u') return hex_value(name.substr(1));
  if (name.size() == 1 && is_ascii_alnum(name.front()))
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name.front()));
  return std::nullopt;
}

std::optional<std::uint32_t> glyph_name_character(std::string_view name) {
  // The first pass tries the whole name, the second the part before its first dot: "a.sc" is cut
  // to "a" and gives 0x61. The cut name has no dot left, so two passes are enough.
  for (int pass = 0; pass < 2; ++pass) {
    // A surrogate or control value is not accepted here, and the search goes on in the tables
    // below.
    if (const auto u = glyph_name_to_code(name); u && is_scalar_value(*u) && *u >= 0x20) return u;
    for (const KnownGlyphName& e : kEncodedGlyphNames)
      if (e.name == name) return e.unicode;
    const auto extended = std::lower_bound(
        kExtendedGlyphNames.begin(), kExtendedGlyphNames.end(), name,
        [](const KnownGlyphName& entry, std::string_view n) { return entry.name < n; });
    if (extended != kExtendedGlyphNames.end() && extended->name == name) return extended->unicode;
    const std::size_t dot = name.find('.');
    // A leading dot would leave an empty name, so ".notdef" ends here with none.
    if (dot == 0 || dot == std::string_view::npos) break;
    name = name.substr(0, dot);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> winansi_high_to_unicode(std::uint16_t code) {
  if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF)) return code;
  // Bit k of the mask stands for code 0x80 + k. This test has to come before the bullet line,
  // whose range covers the same codes.
  if (code >= 0x80 && code <= 0x9F && ((kWinAnsiHighMask >> (code - 0x80)) & 1) != 0)
    return kWinAnsiHigh[code - 0x80];
  if (code >= 0x7F && code <= 0x9F) return 0x2022;
  return std::nullopt;
}

std::optional<std::uint32_t> macroman_high_to_unicode(std::uint16_t code) {
  if (code >= 0x20 && code <= 0x7E) return code;
  // A zero entry marks a code without a character, so it gives none and not U+0000.
  if (code >= 0x80 && code <= 0xFF && kMacRomanHigh[code - 0x80] != 0) return kMacRomanHigh[code - 0x80];
  return std::nullopt;
}

std::optional<std::uint32_t> tex_ot1_to_unicode(std::uint16_t code) {
  if (code < kTexOt1.size() && kTexOt1[code] != 0) return kTexOt1[code];
  return std::nullopt;
}

std::optional<std::string_view> standard_encoding_name(std::uint32_t code) {
  for (const StandardEncodingEntry& e : kStandardEncodingTable) {
    if (e.code == code) return e.name;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> symbol_code_to_unicode(std::uint32_t code) {
  for (const CodeUnicode& e : kSymbolUnicodeTable) {
    if (e.code == code) return e.unicode;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> symbol_unicode_to_code(std::uint32_t unicode) {
  for (const CodeUnicode& e : kSymbolUnicodeTable) {
    if (e.unicode == unicode) return e.code;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> zapf_dingbats_to_unicode(std::uint32_t code) {
  const auto it = std::lower_bound(kZapfDingbatsTable.begin(), kZapfDingbatsTable.end(), code,
                                   [](const CodeUnicode& e, std::uint32_t c) { return e.code < c; });
  if (it != kZapfDingbatsTable.end() && it->code == code) return it->unicode;
  return std::nullopt;
}

std::optional<std::uint16_t> byte_code_glyph(const OwnedFace& face, std::uint8_t code) {
  return glyph_in_byte_subtables(face, code);
}

std::optional<std::uint16_t> symbol_code_glyph(const OwnedFace& face, std::uint8_t code) {
  return glyph_in_byte_subtables(face, 0xF000u + code);
}

}  // namespace ofd::pdf2ofd
