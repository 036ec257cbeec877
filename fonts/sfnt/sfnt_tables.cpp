// Fixed-layout sfnt tables; offsets follow the OpenType table chapters.
#include "fonts/sfnt/sfnt_tables.h"

#include <algorithm>

#include "base/byte_order.h"

namespace ofd::fonts {

using base::read_i16;
using base::read_u16;
using base::read_u32;

// Decodes big-endian fields at fixed offsets into plain structs. Each parser tests the table
// length before its first read, which is what allows the reads to be dereferenced unchecked; a
// lowered limit must still cover the furthest field, here bytes 50 and 51. HorizontalMetrics
// differs in that it keeps a view of hmtx and reads records on demand, so its bytes must outlive
// it.
std::optional<HeadTable> parse_head(std::span<const std::uint8_t> t) {
  if (t.size() < kHeadTableSize) return std::nullopt;
  HeadTable h;
  h.units_per_em = *read_u16(t, 18);
  h.x_min = *read_i16(t, 36);
  h.y_min = *read_i16(t, 38);
  h.x_max = *read_i16(t, 40);
  h.y_max = *read_i16(t, 42);
  h.mac_style = *read_u16(t, 44);
  h.index_to_loc_format = *read_i16(t, 50);
  // Every scaled metric divides by unitsPerEm.
  if (h.units_per_em == 0) return std::nullopt;
  return h;
}

std::optional<HheaTable> parse_hhea(std::span<const std::uint8_t> t) {
  if (t.size() < kHheaTableSize) return std::nullopt;
  HheaTable h;
  h.ascender = *read_i16(t, 4);
  h.descender = *read_i16(t, 6);
  h.line_gap = *read_i16(t, 8);
  h.advance_width_max = *read_u16(t, 10);
  h.number_of_hmetrics = *read_u16(t, 34);
  return h;
}

std::optional<MaxpTable> parse_maxp(std::span<const std::uint8_t> t) {
  // Six bytes cover both fields read, for either version; the rest of a 1.0 table is not looked
  // at.
  if (t.size() < 6) return std::nullopt;
  MaxpTable m;
  m.version = *read_u32(t, 0);
  m.num_glyphs = *read_u16(t, 4);
  if (m.version != 0x00005000 && m.version != 0x00010000) return std::nullopt;
  if (m.num_glyphs == 0) return std::nullopt;
  return m;
}

HorizontalMetrics::HorizontalMetrics(std::span<const std::uint8_t> hmtx,
                                     std::uint16_t number_of_hmetrics)
    : hmtx_(hmtx),
      count_(
          static_cast<std::uint16_t>(std::min<std::size_t>(number_of_hmetrics, hmtx.size() / 4))) {}

std::optional<std::uint16_t> HorizontalMetrics::advance(std::uint16_t glyph) const {
  // Must come first, since count_ - 1u would wrap at 0. With 3 records, glyph 10 uses record 2, at
  // byte 8.
  if (count_ == 0) return std::nullopt;
  const std::size_t rec = glyph < count_ ? glyph : count_ - 1u;
  return *read_u16(hmtx_, 4 * rec);
}

std::optional<std::int16_t> HorizontalMetrics::left_side_bearing(std::uint16_t glyph) const {
  if (glyph < count_) return *read_i16(hmtx_, 4 * std::uint64_t{glyph} + 2);
  // With 3 long records, glyph 5 reads at 12 + 2 * 2 = 16. The subtraction cannot go negative
  // after the test above, and a read past the end passes on its nullopt.
  return read_i16(hmtx_, 4 * std::uint64_t{count_} + 2 * (std::uint64_t{glyph} - count_));
}

std::optional<Os2Fields> parse_os2(std::span<const std::uint8_t> t) {
  if (t.size() < 6) return std::nullopt;
  Os2Fields f;
  f.version = *read_u16(t, 0);
  f.weight_class = *read_u16(t, 4);
  // Left empty for a short table, so callers can tell a missing field from one with no bits set.
  if (t.size() >= 64) f.fs_selection = *read_u16(t, 62);
  return f;
}

std::optional<PostHeader> parse_post(std::span<const std::uint8_t> t) {
  if (t.size() < 32) return std::nullopt;
  PostHeader p;
  p.version = *read_u32(t, 0);
  // The cast keeps the bit pattern and restores the sign: 0xFFF40000 becomes -786432, which is -12
  // degrees in 16.16.
  p.italic_angle = static_cast<std::int32_t>(*read_u32(t, 4));
  p.underline_position = *read_i16(t, 8);
  p.underline_thickness = *read_i16(t, 10);
  p.is_fixed_pitch = *read_u32(t, 12);
  return p;
}

}  // namespace ofd::fonts
