// The vocabulary with which simple-font codes become Unicode and glyphs:
// glyph names, the base encodings, the Symbol and ZapfDingbats tables and
// the glyph lookups by byte code in a face.
//
// Pure functions over the constant tables of encoding_tables.h. A Unicode
// value here is a 32-bit number that callers take as text only when
// is_scalar_value holds; these functions return such numbers without that
// check (uniD800 gives 0xD800).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/pdf2ofd/resources/owned_face.h"

namespace ofd::pdf2ofd {

// At most U+10FFFF and outside U+D800-U+DFFF.
constexpr bool is_scalar_value(std::uint32_t u) { return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF); }

// The Unicode value of a glyph name, in this order: one of the 181 known
// Latin names (their Adobe Glyph List value; quoteright is the apostrophe
// U+0027); "uniXXXX" with exactly four hex digits; "u" with four to six hex
// digits (no range check); a single ASCII letter or digit (its own code).
// Nothing else: names compare byte for byte, case included.
std::optional<std::uint32_t> glyph_name_to_code(std::string_view name);

// The character a glyph name stands for as text extractors read names: a
// name of glyph_name_to_code (a control character not), one of the names
// the base encodings decode to (emdash, bullet, ellipsis, fi, Euro, ...),
// a glyph list name of a Latin Extended-A letter (ccaron, uring), or any
// of them with a variant suffix (".sc", ".alt") cut off; none else.
std::optional<std::uint32_t> glyph_name_character(std::string_view name);

// WinAnsiEncoding: 0x20-0x7E and 0xA0-0xFF give themselves, the 27 defined
// codes of 0x80-0x9F their code page 1252 character, and the unused codes
// above 040 octal (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D) the bullet U+2022,
// as ISO 32000-1 Annex D maps them (and readers draw and extract them);
// the rest (the control codes, codes past 0xFF) none.
std::optional<std::uint32_t> winansi_high_to_unicode(std::uint16_t code);
// MacRomanEncoding (the whole Mac OS Roman set): 0x20-0x7E themselves,
// 0x80-0xFF Mac OS Roman with 0xBD the ohm sign, 0xDB the euro and the
// Apple logo 0xF0 none; the rest none.
std::optional<std::uint32_t> macroman_high_to_unicode(std::uint16_t code);
// TeX OT1: ligatures, dotless i and letters below 0x20, the quote and dash
// slots, every other code of 0x20-0x7A itself; the rest none.
std::optional<std::uint32_t> tex_ot1_to_unicode(std::uint16_t code);

// StandardEncoding's glyph name of a code (linear scan), or none.
std::optional<std::string_view> standard_encoding_name(std::uint32_t code);
// The Symbol table: a code's Unicode value, and the first code whose value
// is `unicode`; none when the table has no such entry.
std::optional<std::uint32_t> symbol_code_to_unicode(std::uint32_t code);
std::optional<std::uint32_t> symbol_unicode_to_code(std::uint32_t unicode);
// The ZapfDingbats table (binary search), or none.
std::optional<std::uint32_t> zapf_dingbats_to_unicode(std::uint32_t code);

// The glyph of byte `code` through the face's non-Unicode cmap subtables,
// in cmap order (platform 0, and platform 3 encodings 1 and 10, skipped):
// the first glyph found below the face's glyph count. None without cmap.
std::optional<std::uint16_t> byte_code_glyph(const OwnedFace& face, std::uint8_t code);
// The same for the code 0xF000 + `code` (symbol fonts' private-use range).
std::optional<std::uint16_t> symbol_code_glyph(const OwnedFace& face, std::uint8_t code);

}  // namespace ofd::pdf2ofd
