// A program fitted to the document that embeds it: advances set to the
// widths the document gives its glyphs, and characters mapped to the
// glyphs the document draws for them.
//
// A PDF places its text by the widths of its font dictionary, in 1/1000 of
// the text size, while a reader of a converted document that has no
// per-glyph positions steps by the program's own advances (hmtx, in font
// units). In a program of 2048 units per em a width of 1/1000 em is no
// whole number of units, so the two drift apart over a line, by up to half
// a unit per glyph. And a reader that is given characters without glyph
// ids finds the glyphs through the program's Unicode cmap, which PDF
// programs often lack (bare CFF, symbolic TrueType) or fill otherwise.
//
// fit_program gives the program back with
//   * every listed glyph's advance equal to its width: a program whose
//     units per em hold the widths exactly (1000, 2000, or any size when
//     the widths fall on whole units) only has its hmtx rewritten; a
//     TrueType-outline program of another size is first scaled to the
//     multiple of 1000 units per em nearest its own that holds them (2048
//     becomes 2000, 256 becomes 1000): every glyph point, component offset,
//     the control values and the head, hhea, OS/2 and post measures are
//     multiplied and rounded, so a point moves by half a new unit at most
//     and the glyphs keep about their size in bytes, and tables whose
//     numbers the scaling would leave wrong (kern, GPOS, vertical and
//     device metrics and the like) are left
//     out; a CFF-outline program ("OTTO", whose charstrings hold their own
//     scale) keeps its size and takes the widths rounded to its units.
//     Glyphs not listed keep their advance (scaled with the program); in
//     hmtx the glyphs at the end that share the last advance keep only
//     their side bearings, and a scaled glyf takes short loca offsets when
//     they reach;
//   * every listed character found at its glyph by the character lookup
//     (cmap.h): where the program's own cmap does not give all of them, a
//     (3, 1) format 4 subtable of the listed characters comes first in a new
//     cmap table, before the old records and subtables, which answer for
//     every other character. Characters above U+FFFF are not listed.
//
// "No result" means keep the program as it is: nothing to change, a
// collection or a file the face parser refuses, a glyph outline that does
// not parse or whose scaled points leave the 16-bit range when scaling is
// needed, a damaged cmap, or a result that does not read back with the
// advances and characters asked for, or whose outlines do not open where
// the program's did (outline.h, on this thread). Pure and reentrant; the
// input is not changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "fonts/sfnt/cmap_build.h"

namespace ofd::fonts {

struct ProgramFit {
  // Glyph id -> advance in em (a PDF width of 600 is 0.6); ids at or above
  // the glyph count and values that are not finite or below 0 are ignored.
  std::map<std::uint16_t, double> advances;
  // Code point -> glyph id; code points above U+FFFF, glyph 0 and ids at or
  // above the glyph count are ignored.
  UnicodeToGlyph characters;
};

std::optional<std::vector<std::uint8_t>> fit_program(std::span<const std::uint8_t> font,
                                                     const ProgramFit& fit);

}  // namespace ofd::fonts
