// Writing Unicode character maps: a format 4 subtable and a one-record cmap
// table.
//
// The subsetter puts build_cmap_table into every font it writes, and the
// Unicode cmap repair (cmap_repair.h) appends build_cmap_subtable to an
// existing table. Both take the map from code point to glyph id that the
// font should carry. Format 4 holds 16-bit codes only: code points above
// U+FFFF are left out, the entries around them are written as usual.
//
// The subtable is written the plain way: runs of consecutive code points
// mapped to consecutive glyph ids become one segment with an idDelta, every
// idRangeOffset is 0, and the closing segment 0xFFFF..0xFFFF maps 0xFFFF to
// glyph 0 as OpenType requires. A map whose segments (closing one included)
// exceed limits::kMaxFormat4Segments cannot be described by one subtable,
// whose length is 16-bit; it is refused with FontError::Table rather than
// written with a wrapped length.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "fonts/font_error.h"

namespace ofd::fonts {

// Code point -> glyph id, iterated in ascending code point order.
using UnicodeToGlyph = std::map<std::uint32_t, std::uint16_t>;

// The bytes of a format 4 subtable mapping exactly the entries of the map
// up to U+FFFF: length 18 + 8 * segCount, language 0, searchRange the largest
// power of two not above 2 * segCount (at least 2). An empty map gives the
// 26-byte subtable with the closing segment alone. Fails with
// FontError::Table "cmap 格式 4 子表需要 {} 段，超过上限 8189" when the map
// needs more segments than one subtable can hold.
std::expected<std::vector<std::uint8_t>, FontError> build_cmap_subtable(
    const UnicodeToGlyph& unicode_to_glyph);

// A complete cmap table: version 0, one (3, 1) record at offset 12, then
// the subtable of build_cmap_subtable (whose error it passes on).
std::expected<std::vector<std::uint8_t>, FontError> build_cmap_table(
    const UnicodeToGlyph& unicode_to_glyph);

}  // namespace ofd::fonts
