// A Type 1 font program converted to a bare CFF program (Adobe TN5176)
// with Type 2 charstrings, for the fonts PDF files embed as FontFile.
//
// What survives: the glyph names, the outlines, the stem hints (moved to
// the origin and, where the program replaces them along a path, switched
// by hint masks, see type1_charstring.h), the built-in encoding and the
// FontMatrix scale. What does not: advance widths (PDF gives its own),
// subroutines (expanded in place), alignment zones, font information and
// every other dictionary entry.
//
// The output, in this order: the header 01 00 04 02; a Name INDEX with
// "Type1C"; the Top DICT INDEX; a String INDEX with the glyph names that are
// not standard strings, in glyph order; an empty Global Subr INDEX; a format
// 0 charset; a format 0 Encoding when the program has a built-in one (for
// glyphs 1..n, n at most 255: the smallest code naming the glyph, 0 when
// none does); the CharStrings INDEX; the Private DICT 8B 14 8B 15
// (defaultWidthX 0, nominalWidthX 0). The Top DICT holds a FontMatrix s 0 0
// s 0 0 only when the scale s differs from 0.001, then the charset, the
// Encoding (when present), the CharStrings and the Private offsets, each in
// the five-byte integer form.
//
// Glyph order: the CharStrings order with ".notdef" exchanged into place
// 0; a program without ".notdef" gets an empty one in front.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/fonts/type1_program.h"

namespace ofd::pdf2ofd {

// The CFF program, or the reason the program was refused (its kind and its
// text). Either way nothing is reported here: font loading records its own
// outcome and falls back to outlines or a substitute.
Type1Result<std::vector<std::uint8_t>> convert_type1_font(std::span<const std::uint8_t> program);

// The CFF program of already converted glyphs (names[0] is ".notdef").
std::vector<std::uint8_t> assemble_cff_font(
    const std::vector<std::string>& glyph_names,
    const std::vector<std::vector<std::uint8_t>>& charstrings, double font_matrix_scale,
    const std::optional<std::vector<std::pair<std::uint8_t, std::string>>>& encoding);

// A CFF DICT real (operand byte 30 and packed nibbles) from the shortest
// decimal text of the value without exponent.
void write_cff_real(std::vector<std::uint8_t>& out, double value);

}  // namespace ofd::pdf2ofd
