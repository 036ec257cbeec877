// TrueType subsetting: a font cut down to the glyphs one text needs.
//
// The result is always a plain single-face TrueType file (sfntVersion
// 0x00010000), also for a face of a collection, holding .notdef, the glyphs
// of the text and every glyph their composites refer to, renumbered in
// ascending order of their old ids (so .notdef keeps 0). It has long loca
// offsets, one full horizontal metric per glyph, a fresh (3, 1) format 4
// cmap of the text's characters and a 32-byte version 3.0 post table, and
// keeps name, OS/2, "cvt ", fpgm and prep unchanged when the face has them;
// every other table (kern, GSUB, GPOS, hdmx, vertical metrics, ...) is left
// out. maxp keeps its maximum-profile values.
//
// Failures are FontError values: a damaged collection header ("TTC 头损坏"),
// a face the font parser refuses (the parser's kind name), the directory
// errors of require_truetype (a CFF-outline font gives "不是 TrueType 字体
// （可能是 CFF）"), "缺少 {} 表" for the first missing one of glyf, loca, head,
// hhea, hmtx, maxp, "loca 越界" for a loca table too short for the glyph
// count, "head 表过短" / "hhea 表过短" for tables too short to patch, and the
// cmap builder's refusal of a text needing more than 8189 format 4 segments.
// Callers embed the whole font when subsetting fails.
//
// Damage that is not an error: a character the font does not map, or maps
// to a glyph id at or above its glyph count, is left out; a component id at
// or above the glyph count becomes a reference to glyph 0; a glyph whose
// loca range reaches past glyf is written empty.
//
// Pure and reentrant; the input bytes are not changed.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "fonts/font_error.h"

namespace ofd::fonts {

struct TrueTypeSubset {
  // The complete subset font file.
  std::vector<std::uint8_t> data;
  // Every character of the text that the font maps, with its glyph id in
  // the subset, ordered by code point (a character mapped to .notdef is
  // here with 0).
  std::map<std::uint32_t, std::uint16_t> char_to_glyph;
  // Number of glyphs in the subset font.
  std::uint16_t glyph_count = 0;
};

// The subset of face `face_index` (used only for collections; any index of a
// plain file means its one face) for `text`, UTF-8; ill-formed bytes of the
// text are not characters and are skipped. Characters are looked up with the
// face's character lookup (the first Unicode subtable that maps them).
std::expected<TrueTypeSubset, FontError> subset_truetype(std::span<const std::uint8_t> font,
                                                         std::uint32_t face_index,
                                                         std::string_view text);

// The subset for callers that draw by glyph id (the PDF writer's
// CIDToGIDMap): the same font file, made from .notdef, the given glyphs and
// their components; ids at or above the glyph count are left out. Its cmap
// maps no character, since such callers never look characters up in it.
struct TrueTypeGlyphSubset {
  // The complete subset font file.
  std::vector<std::uint8_t> data;
  // Old glyph id -> new glyph id for every glyph of the subset.
  std::map<std::uint16_t, std::uint16_t> old_to_new;
  // Number of glyphs in the subset font.
  std::uint16_t glyph_count = 0;
};

std::expected<TrueTypeGlyphSubset, FontError> subset_truetype_glyphs(
    std::span<const std::uint8_t> font, std::uint32_t face_index,
    std::span<const std::uint16_t> glyphs);

}  // namespace ofd::fonts
