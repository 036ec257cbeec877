// Closure over composite components with an explicit stack.
//
// The order in which glyphs join the set does not matter to the subset,
// whose glyphs are sorted by id afterwards; only the set does. So the walk
// keeps one "walked" mark per glyph for the whole call instead of a fresh
// list per character: a glyph in the set has had (or is about to have) its
// components added. The explicit stack keeps a chain of 65535 nested
// composites off the call stack.
#include "fonts/subset/glyf_closure.h"

#include "fonts/subset/glyf_components.h"

namespace ofd::fonts::detail {

std::expected<std::vector<GlyphRange>, FontError> read_loca(std::span<const std::uint8_t> loca,
                                                            std::uint16_t glyph_count,
                                                            bool long_offsets,
                                                            std::uint64_t glyf_size) {
  if (!loca_entry(loca, glyph_count, long_offsets))
    return std::unexpected(FontError::table("loca 越界"));
  std::vector<GlyphRange> ranges(glyph_count);
  std::uint64_t start = *loca_entry(loca, 0, long_offsets);
  for (std::uint32_t g = 0; g < glyph_count; ++g) {
    const std::uint64_t end = *loca_entry(loca, g + 1, long_offsets);
    if (end <= glyf_size) ranges[g] = GlyphRange{start, end};
    start = end;
  }
  return ranges;
}

GlyphClosure::GlyphClosure(std::span<const std::uint8_t> glyf, std::span<const GlyphRange> ranges)
    : glyf_(glyf), ranges_(ranges), in_set_(ranges.size(), false), walked_(ranges.size(), false) {
  if (!in_set_.empty()) in_set_[0] = true;
}

void GlyphClosure::add_root(std::uint16_t glyph) {
  if (glyph >= in_set_.size() || in_set_[glyph]) return;
  in_set_[glyph] = true;
  walk(glyph);
}

void GlyphClosure::walk(std::uint16_t root) {
  std::vector<std::uint16_t> stack{root};
  while (!stack.empty()) {
    const std::uint16_t g = stack.back();
    stack.pop_back();
    if (walked_[g]) continue;
    walked_[g] = true;
    const GlyphRange r = ranges_[g];
    if (r.empty()) continue;
    const auto bytes = glyf_.subspan(r.start, r.end - r.start);
    if (bytes.size() <= 1 || !(bytes[0] & 0x80)) continue;  // simple glyph
    for_each_component(bytes, kFirstComponentOffset, bytes.size(), [&](const ComponentRecord& c) {
      if (c.glyph < in_set_.size()) {
        in_set_[c.glyph] = true;
        if (!walked_[c.glyph]) stack.push_back(c.glyph);
      }
      return true;
    });
  }
}

std::vector<std::uint16_t> GlyphClosure::sorted() const {
  std::vector<std::uint16_t> out;
  for (std::size_t g = 0; g < in_set_.size(); ++g)
    if (in_set_[g]) out.push_back(static_cast<std::uint16_t>(g));
  return out;
}

}  // namespace ofd::fonts::detail
