// Per-font glyph services for drawing text: outlines (decoded once per font
// and glyph), outlines placed as page geometry, advances, the character a
// glyph stands for, and the check that a glyph id a document gives may be
// drawn for a character.
//
// All of them work on a LoadedFont and keep their caches inside it: the
// FreeType face is opened on the first outline request and kept, each glyph
// is decoded once (a glyph without outline is remembered as such), and the
// reverse character map is built on the first char_for_glyph. Outlines are
// unhinted and in font units with y upwards. Nothing here fails: a missing
// table or a glyph that cannot be decoded gives no outline, an advance of 0
// or no character. One thread per font (the caches take no lock).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "fonts/outline.h"
#include "render/font/loaded_font.h"
#include "render/records/render_records.h"

namespace ofd::render {

// The glyph's outline (TrueType, else CFF, else CFF2; variable fonts at
// their default instance), decoded on first request; null when the glyph
// has none (an empty glyph such as a space, an id out of range, a damaged
// glyph program).
std::shared_ptr<const fonts::GlyphOutline> cached_glyph_outline(const LoadedFont& font,
                                                                std::uint16_t glyph);

// The outline in millimetres: with k = size / units_per_em, font point
// (X, Y) goes to (x0 + X k sx, y0 - Y k sy), y turned downwards; non-zero
// rule. None when the glyph has no outline.
std::optional<PathGeometry> placed_glyph_path(const LoadedFont& font, std::uint16_t glyph, double x0,
                                              double y0, double size, double sx, double sy);

// The advance width from hmtx in font units (ids past the metric records
// take the last record); 0 without horizontal metrics for the glyph.
double glyph_advance(const LoadedFont& font, std::uint16_t glyph);

// The first code point mapped to the glyph by the Unicode cmap subtables
// (0/*, 3/1, 3/10 in formats 12 and 13), in table order and each
// subtable's own order, surrogates skipped; none when no subtable maps it.
std::optional<std::uint32_t> char_for_glyph(const LoadedFont& font, std::uint16_t glyph);

// Whether glyph id `glyph` may be drawn for `ch`:
//   * a glyph no cmap maps is trusted when the font has embedded bitmaps
//     (EBLC) or an outline with at least one segment;
//   * a glyph whose character equals ch, both decomposed
//     (decompose_for_fallback), is right;
//   * a combining mark glyph is right when ch's decomposition holds it;
//   * a letter glyph (is_script_letter) never stands for another letter;
//     glyphs of punctuation, symbols and other non-letters are trusted.
bool glyph_matches_char(const LoadedFont& font, std::uint32_t glyph, std::uint32_t ch);

// Letters of the Latin, Greek, Cyrillic, Hebrew, Arabic, Devanagari,
// Bengali, Tamil and Thai blocks, kana, Hangul and CJK ideographs.
bool is_script_letter(std::uint32_t ch);

// The combining marks glyph_matches_char looks for inside decompositions.
bool is_combining_mark(std::uint32_t ch);

}  // namespace ofd::render
