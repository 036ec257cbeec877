// CFF charsets: the SID (name-keyed) or CID (CID-keyed) of each glyph.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ofd::fonts {

// The charset values of glyphs 1 to glyph_count - 1 (glyph 0 is .notdef or
// CID 0 and not stored), read at `offset`:
//   format 0: one Card16 per glyph, exactly glyph_count - 1 of them;
//   format 1: ranges (first Card16, nLeft Card8) of first, first+1, ...,
//             first+nLeft;
//   format 2: as format 1 with nLeft Card16;
//   another format: an empty list.
// Ranges stop as soon as glyph_count - 1 values exist. nullopt when the
// format byte is outside the data, the data ends before the values are
// complete, or a value would exceed 65535.
std::optional<std::vector<std::uint16_t>> read_charset(std::span<const std::uint8_t> data,
                                                       std::uint64_t offset,
                                                       std::uint32_t glyph_count);

// A name-keyed program's own encoding read at `offset` (a Top DICT Encoding
// that is neither 0, Standard, nor 1, Expert) as (code, glyph) pairs, the
// glyphs counted from 1 in charset order:
//   format 0: nCodes Card8, then one code for glyphs 1..nCodes;
//   format 1: nRanges Card8, then ranges (first Card8, nLeft Card8) giving
//             first..first+nLeft to the next glyphs;
// with the high bit of the format set, nSups Card8 and (code Card8, SID
// Card16) supplements follow, which name glyphs by SID and are left out.
// Glyphs at or past glyph_count are left out. nullopt when the data ends
// before the codes, or for another format.
std::optional<std::vector<std::pair<std::uint8_t, std::uint16_t>>> read_cff_encoding(
    std::span<const std::uint8_t> data, std::uint64_t offset, std::uint32_t glyph_count);

}  // namespace ofd::fonts
