// cmap subtables: the readability check, lookup and walk of each format.
//
// The readability check (subtable_readable) verifies that every fixed array a
// format's lookup indexes directly lies inside the bytes; arrays addressed
// through offsets found in the data (format 2 and 4 glyph arrays) are checked
// per read instead. So lookup and walk never leave the subtable's bytes.
#include "fonts/sfnt/cmap.h"

#include <algorithm>

#include "base/byte_order.h"
#include "fonts/limits.h"

namespace ofd::fonts {

using base::fits;
using base::read_u16;
using base::read_u32;
using base::read_u8;

namespace {

// Format 2: 256 subHeaderKeys after the 6-byte header, then 8-byte subheaders.
constexpr std::uint64_t kF2SubHeaders = 6 + 512;

// Each key is a byte offset into the subheader array, so dividing by 8 gives an index. A largest
// key of 24 means index 3 and therefore 4 subheaders. The reads are unchecked: the caller must
// already know that all 518 bytes up to the subheaders are present.
std::uint64_t f2_subheader_count(std::span<const std::uint8_t> b) {
  std::uint64_t max_key = 0;
  for (unsigned i = 0; i < 256; ++i)
    max_key = std::max<std::uint64_t>(max_key, *read_u16(b, 6 + 2 * i) / 8);
  return max_key + 1;
}

// Passing this check is the precondition for every unchecked `*read_...` in the lookups and walks
// below. Formats 8 and 14 are accepted although they never map a code, because load_cmap stops at
// the first subtable refused here.
bool subtable_readable(std::uint16_t format, std::span<const std::uint8_t> b) {
  const std::uint64_t size = b.size();
  switch (format) {
    case 0:
      return size >= 6 + 256;
    case 2:
      // The size test must come first, since f2_subheader_count reads the key array without
      // checking.
      return size >= kF2SubHeaders && fits(size, kF2SubHeaders, 8 * f2_subheader_count(b));
    case 4: {
      auto seg_x2 = read_u16(b, 6);
      // Four parallel 16-bit arrays plus 16 fixed bytes. An odd doubled count is rounded down,
      // matching the `/ 2u` in the readers: 7 becomes 6, so 3 segments needing 16 + 24 = 40 bytes.
      return seg_x2 && fits(size, 0, 16 + 4 * std::uint64_t{*seg_x2 / 2u * 2u});
    }
    case 6: {
      auto count = read_u16(b, 8);
      return count && fits(size, 10, 2 * std::uint64_t{*count});
    }
    case 8: {
      auto groups = read_u32(b, 8204);
      return groups && fits(size, 8208, 12 * std::uint64_t{*groups});
    }
    case 10: {
      auto count = read_u32(b, 16);
      return count && fits(size, 20, 2 * std::uint64_t{*count});
    }
    case 12:
    case 13: {
      auto groups = read_u32(b, 12);
      return groups && fits(size, 16, 12 * std::uint64_t{*groups});
    }
    case 14: {
      auto records = read_u32(b, 6);
      return records && fits(size, 10, 11 * std::uint64_t{*records});
    }
    default:
      return false;
  }
}

std::optional<std::uint16_t> lookup_f2(std::span<const std::uint8_t> b, std::uint32_t code) {
  if (code > 0xFFFF) return std::nullopt;
  std::uint32_t k, low;
  if (code < 256) {
    // A single-byte character uses subheader 0; a byte whose key is not 0 is
    // the first byte of a two-byte character and maps nothing alone.
    if (*read_u16(b, 6 + 2 * code) != 0) return std::nullopt;
    k = 0;
    low = code;
  } else {
    // The high byte selects the subheader. Key 0 belongs to single-byte characters, so a two-byte
    // code that lands there has no mapping.
    k = *read_u16(b, 6 + 2 * (code >> 8)) / 8u;
    if (k == 0) return std::nullopt;
    low = code & 0xFF;
  }
  const std::uint64_t sh = kF2SubHeaders + 8 * std::uint64_t{k};
  const std::uint16_t first = *read_u16(b, sh);
  const std::uint16_t count = *read_u16(b, sh + 2);
  const std::uint16_t delta = *read_u16(b, sh + 4);
  const std::uint16_t range_offset = *read_u16(b, sh + 6);
  if (low < first || low >= std::uint32_t{first} + count) return std::nullopt;
  // The range offset counts from its own position, sh + 6, and comes from the data, so this read
  // can fall outside the bytes and is tested before use.
  auto g = read_u16(b, sh + 6 + std::uint64_t{range_offset} + 2 * std::uint64_t{low - first});
  if (!g) return std::nullopt;
  // Glyph 0 is returned as it stands. Adding the delta would turn "missing glyph" into an
  // unrelated one.
  if (*g == 0) return std::uint16_t{0};
  return static_cast<std::uint16_t>(*g + delta);
}

// Tells whether the binary search in lookup_f4 may be used. Equal neighbouring end codes pass, and
// so do zero or one segments.
bool f4_ends_sorted(std::span<const std::uint8_t> b) {
  const std::uint64_t s = *read_u16(b, 6) / 2u;
  for (std::uint64_t i = 1; i < s; ++i)
    if (*read_u16(b, 14 + 2 * i) < *read_u16(b, 12 + 2 * i)) return false;
  return true;
}

// The first segment in table order whose end code reaches the code decides alone. With sorted ends
// a binary search jumps to it; otherwise the loop below scans from segment 0, giving the same
// answer by the slower route.
std::optional<std::uint16_t> lookup_f4(std::span<const std::uint8_t> b, std::uint32_t code,
                                       bool ends_sorted) {
  if (code > 0xFFFF) return std::nullopt;
  const std::uint64_t s = *read_u16(b, 6) / 2u;
  std::uint64_t i = 0;
  if (ends_sorted) {
    // The first segment whose end code is at or past the code.
    std::uint64_t hi = s;
    while (i < hi) {
      const std::uint64_t mid = i + (hi - i) / 2;
      if (*read_u16(b, 14 + 2 * mid) < code)
        i = mid + 1;
      else
        hi = mid;
    }
  }
  for (; i < s; ++i) {
    if (*read_u16(b, 14 + 2 * i) < code) continue;
    const std::uint16_t start = *read_u16(b, 16 + 2 * s + 2 * i);
    // The code lies in the gap before this segment. Later segments are not tried, even if one of
    // them covers it.
    if (start > code) return std::nullopt;
    const std::uint16_t delta = *read_u16(b, 16 + 4 * s + 2 * i);
    const std::uint64_t ro_pos = 16 + 6 * s + 2 * i;
    const std::uint16_t ro = *read_u16(b, ro_pos);
    // The cast makes the sum wrap at 65536, which is how a delta lowers a code: 65 + 65500 = 65565
    // becomes glyph 29.
    if (ro == 0) return static_cast<std::uint16_t>(code + delta);
    // The offset is relative to the position of the range offset word itself. With 2 segments, i =
    // 1 and ro = 2, ro_pos is 30, so a code two past the start reads at 30 + 2 + 4 = 36.
    auto g = read_u16(b, ro_pos + ro + 2 * std::uint64_t{code - start});
    if (!g) return std::nullopt;
    if (*g == 0) return std::uint16_t{0};
    return static_cast<std::uint16_t>(*g + delta);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> lookup_f12_13(std::span<const std::uint8_t> b, std::uint16_t format,
                                           std::uint32_t code) {
  const std::uint64_t n = *read_u32(b, 12);
  // Groups are sorted by start code: find the last group starting at or
  // before the code.
  std::uint64_t lo = 0, hi = n;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (*read_u32(b, 16 + 12 * mid) <= code)
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo counts the groups starting at or before the code, so zero means it precedes them all, and
  // lo - 1 below would wrap.
  if (lo == 0) return std::nullopt;
  const std::uint64_t g = 16 + 12 * (lo - 1);
  const std::uint32_t start = *read_u32(b, g);
  const std::uint32_t end = *read_u32(b, g + 4);
  const std::uint64_t start_glyph = *read_u32(b, g + 8);
  if (code < start || code > end) return std::nullopt;
  // Format 12 numbers glyphs consecutively through a group, while format 13 gives the whole group
  // one glyph. For a group 32..126 starting at glyph 3, code 100 yields 71 in format 12 and 3 in
  // format 13. The 64-bit sum cannot wrap past the range test that follows.
  const std::uint64_t gid = format == 12 ? start_glyph + (code - start) : start_glyph;
  if (gid > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(gid);
}

// Counts emitted code points and stops the walk at the limit.
class CodePointWalker {
 public:
  explicit CodePointWalker(const std::function<void(std::uint32_t)>& visit) : visit_(visit) {}
  // False once the walk must stop.
  bool emit(std::uint32_t code) {
    // The budget is shared by all ranges of one walk. The last permitted code point still returns
    // true; the following call returns false.
    if (left_ == 0) return false;
    --left_;
    visit_(code);
    return true;
  }
  // Emits first..last (inclusive), clamped to the Unicode range.
  bool emit_range(std::uint64_t first, std::uint64_t last) {
    // A range starting above the limit becomes empty and returns true, so the walk goes on to the
    // next range without spending budget.
    last = std::min<std::uint64_t>(last, limits::kMaxCodePoint);
    for (std::uint64_t c = first; c <= last; ++c)
      if (!emit(static_cast<std::uint32_t>(c))) return false;
    return true;
  }

 private:
  const std::function<void(std::uint32_t)>& visit_;
  std::uint64_t left_ = limits::kMaxCmapWalkCodePoints;
};

}  // namespace

// Any platform 0 record qualifies, whatever its format. Platform 3 with encoding 10 counts only
// when the subtable is in format 12 or 13.
bool CmapSubtable::is_unicode() const {
  return platform_id == 0 || (platform_id == 3 && encoding_id == 1) ||
         (platform_id == 3 && encoding_id == 10 && (format == 12 || format == 13));
}

// Reads the records in table order and stops at the first one that is truncated or unreadable,
// keeping those already collected. A table too short for its count field gives an empty list.
std::vector<CmapSubtable> load_cmap(std::span<const std::uint8_t> table) {
  std::vector<CmapSubtable> out;
  auto count = read_u16(table, 2);
  if (!count) return out;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t rec = 4 + 8 * i;
    auto platform = read_u16(table, rec);
    auto encoding = read_u16(table, rec + 2);
    auto offset = read_u32(table, rec + 4);
    if (!platform || !encoding || !offset) break;
    // This read also proves that the offset lies inside the table, which the subspan call below
    // requires.
    auto format = read_u16(table, *offset);
    if (!format) break;
    auto bytes = table.subspan(*offset);
    if (!subtable_readable(*format, bytes)) break;
    // The bytes run to the end of the table and are not cut to the subtable's own length field.
    // The sortedness scan runs once here, after the readability check it depends on, so that
    // lookups need not repeat it.
    out.push_back(CmapSubtable{*platform, *encoding, *format, bytes, *format == 4 && f4_ends_sorted(bytes)});
  }
  return out;
}

// Expects a subtable that passed load_cmap's check. Format 0 reports glyph 0 as no mapping,
// whereas the other mapping formats can return 0 as a value.
std::optional<std::uint16_t> lookup_cmap(const CmapSubtable& st, std::uint32_t code) {
  const auto b = st.bytes;
  switch (st.format) {
    case 0: {
      if (code > 255) return std::nullopt;
      const std::uint8_t g = *read_u8(b, 6 + code);
      if (g == 0) return std::nullopt;
      return g;
    }
    case 2:
      return lookup_f2(b, code);
    case 4:
      return lookup_f4(b, code, st.ends_sorted);
    case 6: {
      const std::uint32_t first = *read_u16(b, 6);
      const std::uint32_t count = *read_u16(b, 8);
      if (code < first || code - first >= count) return std::nullopt;
      return *read_u16(b, 10 + 2 * std::uint64_t{code - first});
    }
    case 10: {
      const std::uint32_t first = *read_u32(b, 12);
      const std::uint32_t count = *read_u32(b, 16);
      // Comparing the difference with the count avoids the 32-bit overflow that first + count
      // could produce. The first test keeps the subtraction from going below zero.
      if (code < first || code - first >= count) return std::nullopt;
      return *read_u16(b, 20 + 2 * std::uint64_t{code - first});
    }
    case 12:
    case 13:
      return lookup_f12_13(b, st.format, code);
    default:  // 8 and 14 never map
      return std::nullopt;
  }
}

// Formats 4, 6, 10, 12 and 13 report codes from their ranges alone without looking up glyphs, so a
// visited code may still map to glyph 0 or to nothing. Overlapping ranges visit a code more than
// once.
void walk_code_points(const CmapSubtable& st, const std::function<void(std::uint32_t)>& visit) {
  const auto b = st.bytes;
  CodePointWalker w(visit);
  switch (st.format) {
    case 0:
      for (std::uint32_t c = 0; c < 256; ++c)
        if (*read_u8(b, 6 + c) != 0) w.emit(c);
      return;
    case 2: {
      for (std::uint32_t high = 0; high < 256; ++high) {
        const std::uint32_t k = *read_u16(b, 6 + 2 * high) / 8u;
        const std::uint64_t sh = kF2SubHeaders + 8 * std::uint64_t{k};
        const std::uint32_t first = *read_u16(b, sh);
        const std::uint32_t count = *read_u16(b, sh + 2);
        if (k == 0) {
          // A single-byte character, when subheader 0 covers it.
          if (high >= first && high < first + count && !w.emit(high)) return;
          continue;
        }
        // The low byte stops at 255 because a larger value would spill into the high byte and
        // report a different character.
        for (std::uint32_t low = first; low < first + count && low < 256; ++low)
          if (!w.emit((high << 8) | low)) return;
      }
      return;
    }
    case 4: {
      const std::uint64_t s = *read_u16(b, 6) / 2u;
      for (std::uint64_t i = 0; i < s; ++i) {
        const std::uint32_t end = *read_u16(b, 14 + 2 * i);
        const std::uint32_t start = *read_u16(b, 16 + 2 * s + 2 * i);
        if (start <= end && !w.emit_range(start, end)) return;
      }
      return;
    }
    case 6: {
      const std::uint64_t first = *read_u16(b, 6);
      const std::uint64_t count = *read_u16(b, 8);
      // With a zero count, first + count - 1 could wrap when first is 0, and the clamp would then
      // turn it into the whole Unicode range.
      if (count) w.emit_range(first, first + count - 1);
      return;
    }
    case 10: {
      const std::uint64_t first = *read_u32(b, 12);
      const std::uint64_t count = *read_u32(b, 16);
      if (count) w.emit_range(first, first + count - 1);
      return;
    }
    case 12:
    case 13: {
      const std::uint64_t n = *read_u32(b, 12);
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t start = *read_u32(b, 16 + 12 * i);
        const std::uint32_t end = *read_u32(b, 16 + 12 * i + 4);
        if (start <= end && !w.emit_range(start, end)) return;
      }
      return;
    }
    default:
      return;
  }
}

// Tries the Unicode subtables in the order given and returns the first answer. A returned glyph 0
// is an answer too and ends the search; only nullopt moves on to the next subtable.
std::optional<std::uint16_t> lookup_unicode(std::span<const CmapSubtable> subtables,
                                            std::uint32_t code) {
  for (const auto& st : subtables) {
    if (!st.is_unicode()) continue;
    if (auto g = lookup_cmap(st, code)) return g;
  }
  return std::nullopt;
}

}  // namespace ofd::fonts
