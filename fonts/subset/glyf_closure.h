// The glyphs a subset needs: loca ranges and the closure over composite
// components.
//
// read_loca turns the loca table into one byte range of the glyf table per
// glyph id below the face's glyph count. GlyphClosure then grows a set of
// glyph ids: adding a glyph adds it and, depth-first, every glyph its
// composite records refer to, directly or through other composites. Glyph 0
// (.notdef) is in the set from the start but is only walked when a
// component refers to it; a glyph added as a root that is already in the set
// adds nothing.
//
// What damaged tables give: a range that ends beyond the glyf table is an
// empty glyph (nothing of it is read), and component ids at or above the
// glyph count are not glyphs of the font, so they are never added (the
// subsetter then points those references at glyph 0). Each glyph is walked at
// most once whatever the text, so a closure costs at most one pass over the
// component records of the glyphs it holds, cycles included.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fonts/font_error.h"

namespace ofd::fonts::detail {

// Bytes [start, end) of one glyph inside glyf; start >= end means empty.
struct GlyphRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool empty() const { return start >= end; }
};

// glyph_count + 1 offsets from loca (long: 32-bit values; short: 16-bit
// values doubled) as glyph_count ranges. FontError::Table "loca 越界" when the
// table is too short for all of them. Ranges reaching past `glyf_size` come
// back empty.
std::expected<std::vector<GlyphRange>, FontError> read_loca(std::span<const std::uint8_t> loca,
                                                            std::uint16_t glyph_count,
                                                            bool long_offsets,
                                                            std::uint64_t glyf_size);

class GlyphClosure {
 public:
  // The set {0} over these glyphs (both must outlive the closure).
  GlyphClosure(std::span<const std::uint8_t> glyf, std::span<const GlyphRange> ranges);

  bool contains(std::uint16_t glyph) const { return glyph < in_set_.size() && in_set_[glyph]; }
  // Adds `glyph` and its components unless it is in the set already; ids at
  // or above the glyph count are ignored.
  void add_root(std::uint16_t glyph);
  // The ids in the set, ascending (so .notdef comes first).
  std::vector<std::uint16_t> sorted() const;

 private:
  void walk(std::uint16_t glyph);

  std::span<const std::uint8_t> glyf_;
  std::span<const GlyphRange> ranges_;
  std::vector<bool> in_set_;
  std::vector<bool> walked_;
};

}  // namespace ofd::fonts::detail
