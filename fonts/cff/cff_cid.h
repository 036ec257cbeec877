// Rebuilding a CFF program as a CID-keyed program.
//
// build_cid_font keeps the charstrings, the global subroutines, one Private
// DICT and its local subroutines byte for byte and writes new structures
// around them: Name INDEX ("CidFont"), a Top DICT with ROS Adobe-Identity-0,
// a String INDEX ("Adobe", "Identity"), a format 0 charset, a CharStrings
// INDEX with an empty glyph 0 in front, a format 0 FDSelect and an FDArray
// of one Font DICT. Output glyph g + 1 carries source glyph g with CID g, so
// a PDF that uses the source font's glyph ids as CIDs shows the same
// outlines. The Top DICT carries no FontMatrix: readers use the default
// 1000 units per em, whatever the source's matrix.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ofd::fonts {

// The CID-keyed program, or nullopt when the source cannot be rebuilt: a
// damaged header, INDEX or DICT; charstrings or subroutines using hintmask,
// cntrmask or the accented-character endchar (uses_unsupported_ops); no
// Private DICT, or one of size 0 or outside the data; for a CID-keyed source
// a charset whose CIDs are not exactly 0..n-1, or an unreadable FDArray; a
// source of 65535 glyphs (the output would need one more). The output is
// read back with read_cff_summary and must have n + 1 glyphs.
std::optional<std::vector<std::uint8_t>> build_cid_font(std::span<const std::uint8_t> program);

// Writes the five-byte DICT integer 29 + value (big-endian) at `position`,
// which must leave five bytes inside the buffer.
void put_cff_int32(std::vector<std::uint8_t>& buffer, std::size_t position, std::int32_t value);

}  // namespace ofd::fonts
