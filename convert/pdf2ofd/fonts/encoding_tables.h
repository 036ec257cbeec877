// The constant tables of simple-font text: Adobe StandardEncoding, the
// Symbol and ZapfDingbats built-in encodings with Unicode values, the upper
// halves of WinAnsiEncoding and MacRomanEncoding, TeX's OT1 layout and the
// glyph names the converter knows.
//
// The data is generated once by scripts/gen_pdf_font_tables.py from the
// published tables installed on the generating machine (fontTools, Python's
// codecs, Tcl's encoding files) plus the choices the script lists, and is
// checked in as encoding_tables.cpp; a test compares it with its sources
// where they are installed. Everything is read-only and shared by all
// threads. simple_encodings.h holds the functions over these tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ofd::pdf2ofd {

struct StandardEncodingEntry {
  std::uint8_t code;
  std::string_view name;
};

struct CodeUnicode {
  std::uint32_t code;
  std::uint32_t unicode;
};

struct KnownGlyphName {
  std::string_view name;
  std::uint32_t unicode;
};

// StandardEncoding's 149 named codes in ascending code order.
extern const std::array<StandardEncodingEntry, 149> kStandardEncodingTable;
// Symbol's codes with a Unicode value outside the Private Use Area, in
// ascending code order; codes 0x20-0x7E not listed stand for themselves.
extern const std::array<CodeUnicode, 132> kSymbolUnicodeTable;
// ZapfDingbats' codes but the space, in ascending code order.
extern const std::array<CodeUnicode, 201> kZapfDingbatsTable;
// Code page 1252 at 0x80-0x9F (0: undefined) and the mask of its defined
// codes (bit n for 0x80 + n).
extern const std::array<std::uint32_t, 32> kWinAnsiHigh;
extern const std::uint32_t kWinAnsiHighMask;
// Mac OS Roman at 0x80-0xFF (0: none, the Apple logo).
extern const std::array<std::uint32_t, 128> kMacRomanHigh;
// TeX OT1 at 0x00-0x7F (0: none).
extern const std::array<std::uint32_t, 128> kTexOt1;
// The 181 known glyph names, sorted by name (byte order).
extern const std::array<KnownGlyphName, 181> kKnownGlyphNames;
// The glyph names of the values the base encodings and OT1 decode to that
// no known name gives (the glyph list's names and the f-ligatures'), sorted
// by value, then name: glyphs of an embedded program without cmap are
// found by them; they give no text.
extern const std::array<KnownGlyphName, 64> kEncodedGlyphNames;
// The glyph list's names of the Latin Extended-A letters (U+0100-U+017F)
// that neither table above gives, sorted by name (byte order): the letters
// of Central European text a Differences array names (ccaron, uring,
// lslash), read as text as pdftotext and MuPDF read them.
extern const std::array<KnownGlyphName, 108> kExtendedGlyphNames;

}  // namespace ofd::pdf2ofd
