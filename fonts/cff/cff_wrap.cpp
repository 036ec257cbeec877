// wrap_cff_font: the six-table OpenType container around a CFF program.
//
// Table layouts follow the OpenType head, hhea, hmtx, maxp and post
// chapters; the values other than U (units per em) and N (glyph count) are
// fixed: the container only has to satisfy the font parser, the outlines
// come from the program. Advance widths are not derived from the
// charstrings, so every hmtx entry is 0.
#include "fonts/cff/cff_wrap.h"

#include <algorithm>

#include "base/byte_order.h"
#include "fonts/cff/cff_charstring.h"
#include "fonts/cff/cff_index.h"
#include "fonts/cff/cff_program.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {

using base::put_u16;
using base::put_u32;

namespace {

// Glyph name indexes from 258 on point into the post strings; 65535 is
// the last index the 16-bit field can hold.
constexpr std::uint32_t kFirstCustomNameIndex = 258;
constexpr std::uint32_t kLastNameIndex = 65535;

// The ranges whose dotsection operators are rewritten, or nothing when the
// program's DICTs do not allow the scan.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> charstring_ranges(
    std::span<const std::uint8_t> p) {
  auto layout = read_cff_layout(p);
  if (!layout) return std::nullopt;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  index_element_ranges(p, layout->global_subrs_pos, ranges);
  auto top_range = layout->top_index.element(0, p.size());
  if (!top_range) return std::nullopt;
  const CffTopDict top = decode_top_dict(cff_bytes(p, *top_range));
  if (!top.complete || !top.charstrings) return std::nullopt;
  index_element_ranges(p, *top.charstrings, ranges);
  if (top.private_dict_nonnegative) {
    const auto [size, offset] = *top.private_dict_nonnegative;
    if (offset > UINT64_MAX - size) return std::nullopt;
    if (offset + size <= p.size()) {
      auto subrs = decode_private_subrs(p.subspan(offset, size));
      if (subrs && *subrs <= UINT64_MAX - offset) index_element_ranges(p, offset + *subrs, ranges);
    }
  }
  return ranges;
}

std::vector<std::uint8_t> head_table(std::uint16_t u) {
  std::vector<std::uint8_t> t;
  put_u32(t, 0x00010000);      // version
  put_u32(t, 0);               // fontRevision
  put_u32(t, 0);               // checkSumAdjustment
  put_u32(t, 0x5F0F3CF5);      // magicNumber
  put_u16(t, 0);               // flags
  put_u16(t, u);               // unitsPerEm
  t.resize(t.size() + 16, 0);  // created, modified
  put_u16(t, 0);               // xMin
  put_u16(t, 0);               // yMin
  put_u16(t, u);               // xMax
  put_u16(t, u);               // yMax
  put_u16(t, 0);               // macStyle
  put_u16(t, 8);               // lowestRecPPEM
  put_u16(t, 2);               // fontDirectionHint
  put_u16(t, 0);               // indexToLocFormat
  put_u16(t, 0);               // glyphDataFormat
  return t;
}

std::vector<std::uint8_t> hhea_table(std::uint16_t u, std::uint16_t n) {
  std::vector<std::uint8_t> t;
  put_u32(t, 0x00010000);                             // version
  put_u16(t, static_cast<std::uint16_t>(4 * u / 5));  // ascender
  put_u16(t, static_cast<std::uint16_t>(-(u / 5)));   // descender
  put_u16(t, 0);                                      // lineGap
  put_u16(t, u);                                      // advanceWidthMax
  put_u16(t, 0);                                      // minLeftSideBearing
  put_u16(t, 0);                                      // minRightSideBearing
  put_u16(t, u);                                      // xMaxExtent
  put_u16(t, 1);                                      // caretSlopeRise
  put_u16(t, 0);                                      // caretSlopeRun
  put_u16(t, 0);                                      // caretOffset
  t.resize(t.size() + 8, 0);                          // reserved
  put_u16(t, 0);                                      // metricDataFormat
  put_u16(t, n);                                      // numberOfHMetrics
  return t;
}

std::vector<std::uint8_t> maxp_table(std::uint16_t n) {
  std::vector<std::uint8_t> t;
  put_u32(t, 0x00005000);
  put_u16(t, n);
  return t;
}

std::vector<std::uint8_t> post_table(const CffSummary& s) {
  std::vector<std::uint8_t> t;
  put_u32(t, 0x00020000);                        // version 2.0
  put_u32(t, 0);                                 // italicAngle
  put_u16(t, static_cast<std::uint16_t>(-100));  // underlinePosition
  put_u16(t, 50);                                // underlineThickness
  put_u32(t, 0);                                 // isFixedPitch
  t.resize(t.size() + 16, 0);                    // memory fields
  put_u16(t, s.glyph_count);                     // numGlyphs
  std::vector<std::uint8_t> strings;
  std::uint32_t k = 0;
  for (std::uint16_t g = 0; g < s.glyph_count; ++g) {
    const auto& name = s.glyph_names[g];
    if (g == 0 || !name || name->size() > 255) {
      put_u16(t, 0);
      continue;
    }
    const std::uint32_t index = std::min(kFirstCustomNameIndex + k, kLastNameIndex);
    put_u16(t, static_cast<std::uint16_t>(index));
    strings.push_back(static_cast<std::uint8_t>(name->size()));
    strings.insert(strings.end(), name->begin(), name->end());
    ++k;
  }
  base::put_bytes(t, strings);
  return t;
}

}  // namespace

std::optional<WrappedCff> wrap_cff_font(std::span<const std::uint8_t> program) {
  auto summary = read_cff_summary(program);
  if (!summary) return std::nullopt;
  const std::uint16_t u = summary->units_per_em;
  const std::uint16_t n = summary->glyph_count;

  std::vector<std::uint8_t> cff(program.begin(), program.end());
  if (auto ranges = charstring_ranges(program)) rewrite_dotsection(cff, *ranges);

  // Already in tag order: "CFF " < "head" < "hhea" < "hmtx" < "maxp" < "post".
  const std::pair<const char*, std::vector<std::uint8_t>> tables[] = {
      {"CFF ", std::move(cff)},   {"head", head_table(u)},
      {"hhea", hhea_table(u, n)}, {"hmtx", std::vector<std::uint8_t>(4 * std::size_t{n}, 0)},
      {"maxp", maxp_table(n)},    {"post", post_table(*summary)},
  };
  constexpr std::size_t kDirectorySize = 12 + 6 * 16;
  std::uint64_t total = kDirectorySize;
  for (const auto& t : tables) total += t.second.size();
  // Table offsets and lengths are 32-bit.
  if (total > UINT32_MAX) return std::nullopt;

  WrappedCff out;
  auto& d = out.data;
  d.reserve(static_cast<std::size_t>(total));
  put_u32(d, 0x4F54544F);  // "OTTO"
  put_u16(d, 6);
  put_u16(d, 0);
  put_u16(d, 0);
  put_u16(d, 0);
  std::uint32_t offset = kDirectorySize;
  for (const auto& [tag, bytes] : tables) {
    d.insert(d.end(), tag, tag + 4);
    put_u32(d, 0);
    put_u32(d, offset);
    put_u32(d, static_cast<std::uint32_t>(bytes.size()));
    offset += static_cast<std::uint32_t>(bytes.size());
  }
  for (const auto& t : tables) base::put_bytes(d, t.second);

  auto face = load_face(d, 0);
  if (!face || !OutlineFace::open(*face)) return std::nullopt;

  out.cid_to_glyph = std::move(summary->cid_to_glyph);
  for (std::uint16_t g = 0; g < n; ++g)
    if (summary->glyph_names[g]) out.glyph_names.emplace(g, *summary->glyph_names[g]);
  return out;
}

}  // namespace ofd::fonts
