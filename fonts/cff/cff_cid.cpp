// build_cid_font: checks on the source, the new layout, offsets patched in.
//
// Every offset in the new Top DICT and Font DICT uses the five-byte integer
// form, so the DICT sizes (35 and 11 bytes) do not depend on the values:
// the output is laid out once and the offsets are written afterwards.
#include "fonts/cff/cff_cid.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

#include "base/byte_order.h"
#include "fonts/cff/cff_charset.h"
#include "fonts/cff/cff_charstring.h"
#include "fonts/cff/cff_index.h"
#include "fonts/cff/cff_program.h"
#include "fonts/cff/cff_summary.h"

namespace ofd::fonts {

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Placeholder operands are filled in by put_cff_int32 at these positions of
// the Top DICT data.
constexpr std::size_t kTopCharsetAt = 9;
constexpr std::size_t kTopCharStringsAt = 15;
constexpr std::size_t kTopFdArrayAt = 21;
constexpr std::size_t kTopFdSelectAt = 28;
constexpr std::size_t kTopDictSize = 35;
constexpr std::size_t kFontDictSize = 11;
// An INDEX of one element under 255 bytes: count, offSize 1, two offsets.
constexpr std::size_t kSingleIndexHeader = 5;

ByteVector top_dict_template() {
  // One array rather than inserts into a growing vector: GCC 12 at -O3
  // warns (-Warray-bounds) about its own inlined copy for those.
  static constexpr std::array<std::uint8_t, kTopDictSize> kTemplate = {
      0x1C, 0x01, 0x87,              // 391 "Adobe"
      0x1C, 0x01, 0x88,              // 392 "Identity"
      0x8B,                          // Supplement 0
      0x0C, 0x1E,                    // ROS
      29, 0, 0, 0, 0, 0x0F,          // charset
      29, 0, 0, 0, 0, 0x11,          // CharStrings
      29, 0, 0, 0, 0, 0x0C, 0x24,    // FDArray
      29, 0, 0, 0, 0, 0x0C, 0x25,    // FDSelect
  };
  static_assert(kTemplate[kTopCharsetAt] == 29 && kTemplate[kTopCharStringsAt] == 29 &&
                kTemplate[kTopFdArrayAt] == 29 && kTemplate[kTopFdSelectAt] == 29);
  return ByteVector(kTemplate.begin(), kTemplate.end());
}

bool ends_inside(std::uint64_t pos, const CffIndex& idx, std::uint64_t size) {
  return idx.total_size <= size && pos <= size - idx.total_size;
}

// The data of an INDEX (from its first data byte to its end), which the
// caller checked to end inside the bytes.
std::span<const std::uint8_t> index_data(std::span<const std::uint8_t> p, std::uint64_t pos,
                                         const CffIndex& idx) {
  const std::uint64_t end = idx.end(pos);
  const std::uint64_t start = std::min(idx.data_start, end);
  return p.subspan(start, end - start);
}

// True when the CIDs of glyphs 1..n-1 (glyph 0 has CID 0) are exactly 0..n-1.
bool cids_are_a_permutation(const std::vector<std::uint16_t>& cids, std::size_t n) {
  std::vector<bool> seen(n, false);
  seen[0] = true;
  for (std::uint16_t c : cids) {
    if (c >= n || seen[c]) return false;
    seen[c] = true;
  }
  return true;
}

}  // namespace

void put_cff_int32(std::vector<std::uint8_t>& buffer, std::size_t position, std::int32_t value) {
  assert(base::fits(buffer.size(), position, 5));
  buffer[position] = 29;
  base::patch_u32(buffer, position + 1, static_cast<std::uint32_t>(value));
}

std::optional<std::vector<std::uint8_t>> build_cid_font(std::span<const std::uint8_t> p) {
  const std::uint64_t size = p.size();
  // 1. Header and the four front INDEXes.
  auto layout = read_cff_layout(p);
  if (!layout) return std::nullopt;
  const std::uint64_t gsubrs_pos = layout->global_subrs_pos;
  auto gsubrs = read_cff_index(p, gsubrs_pos);
  if (!gsubrs || !ends_inside(gsubrs_pos, *gsubrs, size)) return std::nullopt;
  if (uses_unsupported_ops(index_data(p, gsubrs_pos, *gsubrs))) return std::nullopt;

  // 2. The Top DICT, which must decode to its end: read_cff_summary refuses
  // one that stops early, so a program rebuilt from it would be a font no
  // reader of ours accepts.
  auto top_range = layout->top_index.element(0, size);
  if (!top_range) return std::nullopt;
  const CffTopDict top = decode_top_dict(cff_bytes(p, *top_range));
  if (!top.complete) return std::nullopt;

  // 3. CharStrings.
  if (!top.charstrings) return std::nullopt;
  const std::uint64_t cs_pos = *top.charstrings;
  auto charstrings = read_cff_index(p, cs_pos);
  if (!charstrings || charstrings->count() == 0 || !ends_inside(cs_pos, *charstrings, size))
    return std::nullopt;
  if (uses_unsupported_ops(index_data(p, cs_pos, *charstrings))) return std::nullopt;
  const std::size_t n = charstrings->count();

  // 4. The Private DICT: the Top DICT's, or the first Font DICT's.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> priv;
  if (!top.ros) {
    priv = top.private_dict;
  } else {
    if (!top.charset || *top.charset <= 2) return std::nullopt;
    auto format = base::read_u8(p, *top.charset);
    if (!format || *format > 2) return std::nullopt;
    auto cids = read_charset(p, *top.charset, static_cast<std::uint32_t>(n));
    if (!cids || !cids_are_a_permutation(*cids, n)) return std::nullopt;
    if (!top.fdarray) return std::nullopt;
    auto fdarray = read_cff_index(p, *top.fdarray);
    if (!fdarray) return std::nullopt;
    auto fd = fdarray->element(0, size);
    if (!fd) return std::nullopt;
    priv = decode_top_dict(cff_bytes(p, *fd)).private_dict;
  }
  if (!priv) return std::nullopt;

  // 5. Private size and place, and its local subroutines.
  const auto [priv_size, priv_offset] = *priv;
  if (priv_size == 0 || priv_offset > UINT64_MAX - priv_size || priv_offset + priv_size > size)
    return std::nullopt;
  std::uint64_t block_end = priv_offset + priv_size;
  auto subrs = decode_private_subrs(p.subspan(priv_offset, priv_size));
  if (subrs && *subrs != 0) {
    if (*subrs > UINT64_MAX - priv_offset) return std::nullopt;
    const std::uint64_t subrs_pos = priv_offset + *subrs;
    auto local = read_cff_index(p, subrs_pos);
    if (!local || !ends_inside(subrs_pos, *local, size)) return std::nullopt;
    if (uses_unsupported_ops(index_data(p, subrs_pos, *local))) return std::nullopt;
    block_end = std::max(block_end, local->end(subrs_pos));
  }
  // The output's CharStrings INDEX holds n + 1 elements, at most 65535.
  if (n + 1 > 0xFFFF) return std::nullopt;

  // 6. The new structures.
  const ByteVector name_index = write_cff_index({{'C', 'i', 'd', 'F', 'o', 'n', 't'}});
  const ByteVector top_index = write_cff_index({top_dict_template()});
  const ByteVector string_index =
      write_cff_index({{'A', 'd', 'o', 'b', 'e'}, {'I', 'd', 'e', 'n', 't', 'i', 't', 'y'}});
  ByteVector charset{0};
  for (std::size_t cid = 0; cid < n; ++cid) base::put_u16(charset, static_cast<std::uint16_t>(cid));
  std::vector<ByteVector> glyphs;
  glyphs.reserve(n + 1);
  glyphs.emplace_back();
  for (std::size_t g = 0; g < n; ++g) {
    auto r = charstrings->element(g, size);
    // The INDEX ends inside the data and its offsets increase, so every
    // element lies inside too.
    assert(r);
    glyphs.emplace_back(p.begin() + static_cast<std::ptrdiff_t>(r->first),
                        p.begin() + static_cast<std::ptrdiff_t>(r->second));
  }
  const ByteVector charstrings_index = write_cff_index(glyphs);
  glyphs.clear();
  ByteVector fdselect(n + 2, 0);  // format 0, then FD 0 for each of the n + 1 glyphs
  const ByteVector fdarray_index = write_cff_index({ByteVector(kFontDictSize, 0)});

  // 7. Concatenate, noting where each part starts.
  ByteVector out = {1, 0, 4, 2};
  auto append = [&out](std::span<const std::uint8_t> part) {
    const std::size_t at = out.size();
    out.insert(out.end(), part.begin(), part.end());
    return at;
  };
  append(name_index);
  const std::size_t top_at = append(top_index);
  append(string_index);
  append(p.subspan(gsubrs_pos, gsubrs->total_size));
  const std::size_t charset_at = append(charset);
  const std::size_t charstrings_at = append(charstrings_index);
  const std::size_t fdselect_at = append(fdselect);
  const std::size_t fdarray_at = append(fdarray_index);
  const std::size_t private_at = append(p.subspan(priv_offset, block_end - priv_offset));
  if (out.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;

  // 8. Offsets.
  const std::size_t top_data = top_at + kSingleIndexHeader;
  put_cff_int32(out, top_data + kTopCharsetAt, static_cast<std::int32_t>(charset_at));
  put_cff_int32(out, top_data + kTopCharStringsAt, static_cast<std::int32_t>(charstrings_at));
  put_cff_int32(out, top_data + kTopFdArrayAt, static_cast<std::int32_t>(fdarray_at));
  put_cff_int32(out, top_data + kTopFdSelectAt, static_cast<std::int32_t>(fdselect_at));
  const std::size_t fd_data = fdarray_at + kSingleIndexHeader;
  put_cff_int32(out, fd_data, static_cast<std::int32_t>(priv_size));
  put_cff_int32(out, fd_data + 5, static_cast<std::int32_t>(private_at));
  out[fd_data + 10] = 18;  // Private

  // 9. Read the output back.
  auto summary = read_cff_summary(out);
  if (!summary || summary->glyph_count != n + 1) return std::nullopt;
  return out;
}

}  // namespace ofd::fonts
