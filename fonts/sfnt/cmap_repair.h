// Unicode cmap repair: making a font map the characters a converted text
// needs to the glyphs it draws.
//
// add_unicode_cmap takes a font file (a plain TrueType font, or a collection
// whose first face is repaired) and the wanted map from code point to glyph
// id. Entries whose glyph id is not below the face's glyph count are
// dropped first. The font needs no change when one of its Unicode subtables
// maps every wanted code point to its glyph and the character lookup (the
// first Unicode subtable that maps a code point, cmap.h) gives those glyphs
// too: a mapping that the lookup would not pick is not one readers see.
//
// Otherwise a new cmap table is written after the old file: every old record
// with a copy of its subtable (clipped to the file, its length field
// adjusted), plus one (3, 1) record with build_cmap_subtable of the wanted
// entries. The new record comes last, unless an old record that a reader
// would take first is there (a Unicode record, or one the reader cannot get
// past): then it comes first, so that the wanted mappings are found before
// the old ones. The first face's cmap record is pointed at the new table and
// head's checkSumAdjustment is recomputed; the old cmap bytes stay in the
// file, unreferenced by that face. The result is parsed again and the
// character lookup must give every wanted glyph.
//
// Results: nullopt (nothing to change), the repaired bytes, or a FontError:
//   the parser's kind name (Parse)           the first face does not parse
//   require_truetype's texts                 damaged directory, CFF outlines
//   "无 cmap 表，无法补 Unicode 映射" (Table)  no cmap table
//   "cmap 表损坏" (Table)                    cmap shorter than 4 bytes
//   "cmap 子表记录越界" (Table)               records run past the file end
//   "cmap 格式 4 子表需要 {} 段，超过上限 8189" (Table)  too many segments
//   "新 cmap 表超过 {} 字节上限" (Table)       limits::kMaxRepairedCmapBytes
//   "补 cmap 后字体不可解析: {}" (Parse)       the result does not parse
//   "补 cmap 后无 cmap 表" (Table)            the result has no cmap
//   "补 cmap 后字符 U+{} 未映射到字形 {}" (Table)  a wanted mapping is missing
//     (always so for a code point above U+FFFF that no old subtable maps to
//     its glyph: format 4 cannot carry it)
// The input bytes are never changed. Pure and reentrant.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fonts/font_error.h"
#include "fonts/sfnt/cmap_build.h"

namespace ofd::fonts {

std::expected<std::optional<std::vector<std::uint8_t>>, FontError> add_unicode_cmap(
    std::span<const std::uint8_t> font, const UnicodeToGlyph& unicode_to_glyph);

}  // namespace ofd::fonts
