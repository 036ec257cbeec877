// Simple-font code resolution: one byte code of a simple font to one
// decoded glyph (text, glyph id, advance width), for the codes its
// ToUnicode map does not settle.
//
// map_standard_font tries, in order, and the first source that yields a
// glyph decides:
//   1. ZapfDingbats fonts: a substitute that is a dingbat program speaking
//      its own codes (the URW one) gives the glyph of the Differences name,
//      else of the code; otherwise the dingbat table through the face's
//      Unicode cmap;
//   2. Symbol fonts without embedded program: likewise a Symbol program
//      speaking its own codes first; then the Differences name or the
//      Symbol table through the substitute face;
//   3. the font's code_to_gid (text from the Differences name, else the
//      StandardEncoding name, else TeX OT1);
//   4. the Differences name: the embedded face's post or CFF glyph of that
//      name, else its Unicode value through the face's cmap;
//   5. the code as a character (an embedded face; a substitute face only
//      for the standard font names);
//   6. the base encoding (Type 1: OT1 without an Encoding, else WinAnsi,
//      MacRoman or OT1; other fonts only WinAnsi and MacRoman);
//   7. glyph names of an embedded face without cmap;
//   8. the raw code in the embedded face (symbol range, byte subtables,
//      the code as a glyph id, but not in a CFF or Type 1 program, whose
//      glyph ids are no codes);
//   9. no glyph: no text, the width of Widths or the default width.
// "The face" is the embedded face, else the substitute face. Text is only
// ever a Unicode scalar value. With JB2_DBG_ZD in the environment, step 1
// writes one line per dingbat code to standard error.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/pdf2ofd/resources/font_info.h"

namespace ofd::pdf2ofd {

DecodedGlyph map_standard_font(const PdfFontInfo& font, std::uint16_t code);

// True for a font without program of its own whose substitute is a Symbol
// or Zapf Dingbats program that speaks its own codes, not Unicode, in its
// cmap (the URW programs). A reader finds the glyphs of a text object by
// its Unicode text, which such a program does not map, so font loading
// draws these fonts' text as outlines.
bool substitute_speaks_own_codes(const PdfFontInfo& font);

// A glyph of the embedded face for `unicode`: its Unicode cmap; for a face
// without cmap, the glyph whose name means `unicode`; for a byte code, the
// byte subtables. None without an embedded face.
std::optional<std::uint16_t> code_to_glyph(const PdfFontInfo& font, std::uint16_t code,
                                           std::uint32_t unicode);

// The Widths or W entry whatever its value; a CID font's DW for a CID W
// leaves out; else the face's advance (> 0) scaled to thousandths of an
// em, else the default width when the font has widths, else 500.
double glyph_width(const PdfFontInfo& font, std::uint16_t code, std::uint16_t glyph);

}  // namespace ofd::pdf2ofd
