// Format 4 subtable writing.
//
// Segments are gathered in one pass over the map, which is already ordered by
// code point: an entry extends the last segment when both its code and its
// glyph follow on (the glyph modulo 65536, the arithmetic idDelta uses), and
// starts a new segment otherwise. The header's binary-search fields follow
// from the segment count alone.
#include "fonts/sfnt/cmap_build.h"

#include <fmt/format.h>

#include "base/byte_order.h"
#include "fonts/limits.h"

namespace ofd::fonts {

namespace {

struct Segment {
  std::uint32_t start_code;
  std::uint32_t end_code;
  std::uint16_t start_glyph;
};

std::vector<Segment> segments_from_map(const UnicodeToGlyph& map) {
  std::vector<Segment> segs;
  for (const auto& [code, glyph] : map) {
    if (code > 0xFFFF) break;  // ordered: every later code is above too
    if (!segs.empty()) {
      Segment& last = segs.back();
      const auto next_glyph =
          static_cast<std::uint16_t>(last.start_glyph + (last.end_code - last.start_code) + 1);
      if (code == last.end_code + 1 && glyph == next_glyph) {
        last.end_code = code;
        continue;
      }
    }
    segs.push_back({code, code, glyph});
  }
  return segs;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FontError> build_cmap_subtable(
    const UnicodeToGlyph& unicode_to_glyph) {
  const std::vector<Segment> segs = segments_from_map(unicode_to_glyph);
  const std::uint64_t seg_count = segs.size() + 1;  // the closing segment
  if (seg_count > limits::kMaxFormat4Segments) {
    return std::unexpected(FontError::table(fmt::format("cmap 格式 4 子表需要 {} 段，超过上限 {}",
                                                        seg_count, limits::kMaxFormat4Segments)));
  }
  const auto s = static_cast<std::uint16_t>(seg_count);
  std::uint16_t search_range = 2;
  std::uint16_t entry_selector = 0;
  while (2u * search_range <= 2u * s) {
    search_range = static_cast<std::uint16_t>(search_range * 2);
    ++entry_selector;
  }

  std::vector<std::uint8_t> out;
  out.reserve(18 + 8 * std::size_t{s});
  base::put_u16(out, 4);
  base::put_u16(out, 0);  // length, written at the end
  base::put_u16(out, 0);  // language
  base::put_u16(out, static_cast<std::uint16_t>(2 * s));
  base::put_u16(out, search_range);
  base::put_u16(out, entry_selector);
  base::put_u16(out, static_cast<std::uint16_t>(2 * s - search_range));
  for (const Segment& g : segs) base::put_u16(out, static_cast<std::uint16_t>(g.end_code));
  base::put_u16(out, 0xFFFF);
  base::put_u16(out, 0);  // reservedPad
  for (const Segment& g : segs) base::put_u16(out, static_cast<std::uint16_t>(g.start_code));
  base::put_u16(out, 0xFFFF);
  for (const Segment& g : segs)
    base::put_u16(out, static_cast<std::uint16_t>(g.start_glyph - g.start_code));
  base::put_u16(out, 1);                                        // 0xFFFF + 1 wraps to glyph 0
  for (std::uint16_t i = 0; i < s; ++i) base::put_u16(out, 0);  // idRangeOffset
  base::put_u16(out, 0);  // a one-entry glyph id array, never referenced
  base::patch_u16(out, 2, static_cast<std::uint16_t>(out.size()));
  return out;
}

std::expected<std::vector<std::uint8_t>, FontError> build_cmap_table(
    const UnicodeToGlyph& unicode_to_glyph) {
  auto sub = build_cmap_subtable(unicode_to_glyph);
  if (!sub) return std::unexpected(std::move(sub.error()));
  std::vector<std::uint8_t> out;
  out.reserve(12 + sub->size());
  base::put_u16(out, 0);  // version
  base::put_u16(out, 1);  // numTables
  base::put_u16(out, 3);  // Windows
  base::put_u16(out, 1);  // Unicode BMP
  base::put_u32(out, 12);
  base::put_bytes(out, *sub);
  return out;
}

}  // namespace ofd::fonts
