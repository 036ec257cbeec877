// Type 1 charstrings rendered as Type 2 charstrings (Adobe TN5177).
//
// One glyph is converted by one Type2CharStringWriter: convert_charstring
// runs the glyph's charstring (subroutines expanded in place, each call
// decrypted on its own), finish_charstring puts the stem hints in front of
// the path and returns the Type 2 bytes. Widths are not kept (the CFF's
// defaultWidthX 0 stands for every glyph).
//
// Paths: every Type 1 drawing operator is written with its own operands
// (the last ones on the stack, as many as the operator takes: rlineto 2,
// hlineto and vlineto 1, rrcurveto 6, vhcurveto and hvcurveto 4), moves
// become one rmoveto from the point the output has reached, closepath
// writes nothing (Type 2 closes subpaths itself), flex sequences
// (othersubrs 0, 1, 2) become two rrcurveto, and hsbw, sbw and
// setcurrentpoint only move the current point. endchar and seac end the
// whole glyph, also inside a subroutine.
//
// Hints: Type 1 stems are relative to the left sidebearing point, Type 2
// stems to the origin, so each stem is moved by the sidebearing. Type 2
// allows stem hints only before the first drawing operator; a glyph whose
// hints change along its path (hint replacement: othersubr 3 and the stems
// of the subroutine it calls, or any stems met after drawing began) is
// written with hstemhm and vstemhm declaring the union of its stems and a
// hintmask, wherever the Type 1 program replaced its hints, that switches
// on the stems of the new set. Without replacement the stems are written
// as plain hstem and vstem. Past 96 distinct stems (the Type 2 limit of a
// hint mask) the stems met after drawing began are dropped.
//
// Refusals (CharstringFailed): nesting deeper than 64 levels, a number or
// escape cut off by the end of the bytes, div with fewer than 2 operands
// or by 0, seac or an accented endchar whose characters are not whole
// numbers 0..255, a glyph whose first operator is not hsbw or sbw (a wrong
// lenIV or a damaged charstring: BadLenIV), more than
// kType1GlyphWorkBudget bytes run for one glyph (subroutines that call
// each other without end), and a Type 2 charstring longer than 65,535
// bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/fonts/type1_program.h"
#include "convert/pdf2ofd/limits.h"

namespace ofd::pdf2ofd {

// One stem hint, in Type 2 coordinates (from the origin).
struct Type2Stem {
  bool vertical = false;  // vstem (an x range) or hstem (a y range)
  double edge = 0;
  double width = 0;
  friend bool operator==(const Type2Stem&, const Type2Stem&) = default;
};

struct Type2CharStringWriter {
  std::span<const std::optional<std::vector<std::uint8_t>>> subrs;
  int len_iv = 4;  // -1: charstrings are not encrypted

  std::vector<double> stack;
  std::vector<std::uint8_t> out;  // the Type 2 path, hints not yet in front
  std::optional<std::vector<std::pair<double, double>>> flex;
  double x = 0, y = 0;          // the Type 1 program's current point
  double pen_x = 0, pen_y = 0;  // the point the Type 2 output has reached
  double sbx = 0, sby = 0;      // the left sidebearing point
  int depth = 0;
  std::size_t work = 0;        // bytes run so far
  bool width_seen = false;     // hsbw or sbw ran
  bool ended = false;          // endchar or seac written
  bool drawing = false;        // a path operator has been written

  // Hints: the distinct stems in the order met; the set in force before
  // drawing began; each later set with the output position it starts at.
  std::vector<Type2Stem> stems;
  struct HintSet {
    std::size_t position = 0;
    std::vector<std::size_t> stems;  // indices into `stems`
  };
  std::vector<HintSet> hint_sets{HintSet{}};
  bool in_stem_run = false;  // the last operator was a stem
};

// The reason a charstring failed, in the system's words.
using CharstringResult = std::expected<void, Type1Error>;

// Runs one (encrypted) charstring into the writer.
CharstringResult convert_charstring(Type2CharStringWriter& writer,
                                    std::span<const std::uint8_t> charstring);

// The glyph's Type 2 charstring: the hints, the path with its hint masks,
// endchar when the program did not end itself.
Type1Result<std::vector<std::uint8_t>> finish_charstring(Type2CharStringWriter& writer);

// A Type 2 operand: whole numbers of -1131..1131 in their one- and two-byte
// forms, everything else as 255 and a 16.16 fixed-point value (rounded,
// saturated to 32 bits).
void write_number(std::vector<std::uint8_t>& out, double value);

}  // namespace ofd::pdf2ofd
