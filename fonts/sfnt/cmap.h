// Character maps (the cmap table): subtables, lookup and walks.
//
// A cmap table holds encoding records (platform, encoding, offset) that point
// at subtables of formats 0, 2, 4, 6, 8, 10, 12, 13 and 14. load_cmap reads
// the records in table order and stops at the first subtable it cannot read
// (offset outside the table, unknown format, arrays that do not fit), as if
// the list ended there: every user of this list sees the same prefix.
//
// lookup follows each format's definition in the OpenType cmap chapter with
// these conventions, which the rewriting code and the renderer share:
//   * format 0: glyph id 0 counts as unmapped;
//   * formats 12 and 13: a resulting glyph id above 65535 counts as unmapped;
//   * formats 8 and 14 never map (mixed 16/32-bit codes and variation
//     sequences are not character maps in this system's sense);
//   * elsewhere a mapping to glyph 0 is a mapping (the caller decides what
//     glyph 0 means).
// walk_code_points yields the code points a subtable lists, in the order the
// subtable lists them, without looking their glyphs up; it is bounded by
// limits::kMaxCmapWalkCodePoints.
//
// Subtables are views into the font bytes; they stay valid while the bytes do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ofd::fonts {

struct CmapSubtable {
  std::uint16_t platform_id = 0;
  std::uint16_t encoding_id = 0;
  std::uint16_t format = 0;
  // From the subtable's first byte to the end of the cmap table (the length
  // fields of real fonts are not trusted; every array is checked against
  // these bytes instead).
  std::span<const std::uint8_t> bytes;
  // Format 4 only: the segments' end codes never decrease (as the format
  // requires), so a lookup may search them by halves. Damaged tables keep
  // the walk in table order, which gives the same answer on sorted ones.
  bool ends_sorted = false;

  // Platform 0 (any encoding), platform 3 encoding 1, or platform 3
  // encoding 10 in format 12 or 13.
  bool is_unicode() const;
};

// The readable prefix of the cmap table's subtables, in record order. An
// empty or damaged header gives an empty list.
std::vector<CmapSubtable> load_cmap(std::span<const std::uint8_t> cmap_table);

// The glyph of `code` in this subtable, or nullopt when it does not map it.
std::optional<std::uint16_t> lookup_cmap(const CmapSubtable& subtable, std::uint32_t code);

// Calls `visit` with each code point the subtable lists, in its own order
// (format 0: the codes 0..255 whose glyph is not 0). Formats 8 and 14 list
// nothing. Codes above U+10FFFF are not yielded.
void walk_code_points(const CmapSubtable& subtable,
                      const std::function<void(std::uint32_t)>& visit);

// The character lookup: the glyph from the first Unicode subtable, in list
// order, that maps `code`.
std::optional<std::uint16_t> lookup_unicode(std::span<const CmapSubtable> subtables,
                                            std::uint32_t code);

}  // namespace ofd::fonts
