// Typed views of the fixed-layout sfnt tables: head, hhea, maxp, hmtx, and
// the raw fields of OS/2 and post that callers read.
//
// Each on-disk record below lists the fields this system uses, at the byte
// offsets of the OpenType table definitions; the parse functions return
// nullopt when the table is too short for what the record needs, which the
// face parser turns into its NoHeadTable / NoHheaTable / NoMaxpTable kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ofd::fonts {

// head (54 bytes).
struct HeadTable {
  std::uint16_t units_per_em = 0;        // at 18; 16..16384 in valid fonts
  std::int16_t x_min = 0;                // at 36: bounding box of all glyphs
  std::int16_t y_min = 0;                // at 38
  std::int16_t x_max = 0;                // at 40
  std::int16_t y_max = 0;                // at 42
  std::uint16_t mac_style = 0;           // at 44: bit 0 bold, bit 1 italic
  std::int16_t index_to_loc_format = 0;  // at 50: 0 short loca, 1 long
};
inline constexpr std::size_t kHeadTableSize = 54;
// head refused: shorter than 54 bytes, or unitsPerEm 0.
std::optional<HeadTable> parse_head(std::span<const std::uint8_t> table);

// hhea (36 bytes).
struct HheaTable {
  std::int16_t ascender = 0;             // at 4
  std::int16_t descender = 0;            // at 6
  std::int16_t line_gap = 0;             // at 8
  std::uint16_t advance_width_max = 0;   // at 10
  std::uint16_t number_of_hmetrics = 0;  // at 34
};
inline constexpr std::size_t kHheaTableSize = 36;
std::optional<HheaTable> parse_hhea(std::span<const std::uint8_t> table);

// maxp: version 0.5 (6 bytes, CFF outlines) or 1.0 (32 bytes, TrueType).
struct MaxpTable {
  std::uint32_t version = 0;     // at 0: 0x00005000 or 0x00010000
  std::uint16_t num_glyphs = 0;  // at 4; at least 1
};
// maxp refused: shorter than 6 bytes, another version, or no glyph.
std::optional<MaxpTable> parse_maxp(std::span<const std::uint8_t> table);

// Horizontal metrics: numberOfHMetrics long records (advance, lsb) followed
// by left side bearings only.
class HorizontalMetrics {
 public:
  HorizontalMetrics() = default;
  // The count is clipped to the records the table really holds.
  HorizontalMetrics(std::span<const std::uint8_t> hmtx, std::uint16_t number_of_hmetrics);
  // Advance of a glyph: its own record, or the last record's for glyphs
  // beyond the long records; nullopt without any record.
  std::optional<std::uint16_t> advance(std::uint16_t glyph) const;
  // Left side bearing: from the long record, else from the trailing array;
  // nullopt when the table does not hold it.
  std::optional<std::int16_t> left_side_bearing(std::uint16_t glyph) const;
  std::uint16_t long_metric_count() const { return count_; }

 private:
  std::span<const std::uint8_t> hmtx_;
  std::uint16_t count_ = 0;
};

// The fields of OS/2 that style detection and synthetic styles read.
struct Os2Fields {
  std::uint16_t version = 0;                  // at 0
  std::uint16_t weight_class = 0;             // at 4 (usWeightClass)
  std::optional<std::uint16_t> fs_selection;  // at 62; absent under 64 bytes
};
// nullopt when the table is shorter than 6 bytes.
std::optional<Os2Fields> parse_os2(std::span<const std::uint8_t> table);

// The header of post (32 bytes; the glyph names of version 2 are not read here).
struct PostHeader {
  std::uint32_t version = 0;             // at 0, 16.16 fixed
  std::int32_t italic_angle = 0;         // at 4, 16.16 fixed, degrees
  std::int16_t underline_position = 0;   // at 8
  std::int16_t underline_thickness = 0;  // at 10
  std::uint32_t is_fixed_pitch = 0;      // at 12
};
std::optional<PostHeader> parse_post(std::span<const std::uint8_t> table);

}  // namespace ofd::fonts
