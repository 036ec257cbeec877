// Composite repair: read every composite's components, walk, cut, verify.
//
// Positions are absolute offsets into the file, so the rewrite patches the
// copy directly. The table reading is deliberately lenient in the way the
// repair's callers need: a loca entry or the head field is taken wherever it
// lies inside the file, since the fonts repaired here come out of PDF files
// whose tables are often cut oddly; a glyph whose range does not hold is just
// not examined. Component records are only read while they start inside
// their glyph, so every byte the rewrite touches belongs to the glyph being
// repaired.
//
// The walk recurses at most kMaxCompositeDepth + 1 levels and visits each
// glyph once (state 2 ends further walks through it); a component whose
// glyph is on the current path (state 1) closes a cycle and is cut there.
#include "fonts/subset/composite_repair.h"

#include <algorithm>
#include <map>

#include "base/byte_order.h"
#include "fonts/limits.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/glyf_components.h"

namespace ofd::fonts {

namespace {

using base::Bytes;

// One component record: where its flags are in the file, and its glyph.
struct ComponentRef {
  std::uint64_t position;
  std::uint16_t glyph;
};

struct FontTables {
  Bytes file;
  TableRange glyf, head, loca, maxp;
  std::uint16_t glyph_count = 0;
};

// Absolute [start, end) of glyph g, or nullopt when its entries do not hold.
std::optional<std::pair<std::uint64_t, std::uint64_t>> glyph_range(const FontTables& t,
                                                                   std::uint16_t g) {
  if (g >= t.glyph_count) return std::nullopt;
  auto format = base::read_i16(t.file, std::uint64_t{t.head.offset} + 50);
  if (!format) return std::nullopt;
  const Bytes from_loca = t.file.subspan(t.loca.offset);
  auto start = detail::loca_entry(from_loca, g, *format != 0);
  auto end = detail::loca_entry(from_loca, std::uint64_t{g} + 1, *format != 0);
  if (!start || !end || *end < *start || *end > t.glyf.length) return std::nullopt;
  return std::pair{t.glyf.offset + *start, t.glyf.offset + *end};
}

class CompositeWalker {
 public:
  CompositeWalker(std::uint16_t glyph_count, const std::map<std::uint16_t, std::vector<ComponentRef>>& c)
      : composites_(c), state_(glyph_count, 0) {}

  void walk_composites(std::uint16_t g, unsigned depth) {
    if (g >= state_.size() || state_[g] == 2) return;
    auto it = composites_.find(g);
    if (it != composites_.end()) {
      state_[g] = 1;
      const auto& parts = it->second;
      std::size_t t = 0;
      if (depth + 1 <= limits::kMaxCompositeDepth) {
        for (; t < parts.size(); ++t) {
          const std::uint16_t c = parts[t].glyph;
          if (c >= state_.size() || state_[c] == 1) break;
          walk_composites(c, depth + 1);
        }
      }
      if (t < parts.size()) {
        auto [cut, fresh] = cuts_.try_emplace(g, t);
        if (!fresh) cut->second = std::min(cut->second, t);
      }
    }
    state_[g] = 2;
  }

  std::uint8_t state(std::uint16_t g) const { return state_[g]; }
  const std::map<std::uint16_t, std::size_t>& cuts() const { return cuts_; }

 private:
  const std::map<std::uint16_t, std::vector<ComponentRef>>& composites_;
  std::vector<std::uint8_t> state_;
  std::map<std::uint16_t, std::size_t> cuts_;
};

std::optional<FontTables> read_tables(Bytes font) {
  // The directory rules of the rewriters: TrueType outlines, every record
  // and every table inside the file.
  auto dir = require_truetype(font, 0);
  if (!dir || dir->empty()) return std::nullopt;
  FontTables t{font, {}, {}, {}, {}, 0};
  const std::pair<Tag, TableRange*> wanted[] = {{make_tag("glyf"), &t.glyf},
                                                {make_tag("head"), &t.head},
                                                {make_tag("loca"), &t.loca},
                                                {make_tag("maxp"), &t.maxp}};
  for (const auto& [tag, range] : wanted) {
    auto it = dir->find(tag);
    if (it == dir->end()) return std::nullopt;
    *range = it->second;
  }
  auto glyphs = base::read_u16(font, std::uint64_t{t.maxp.offset} + 4);
  if (!glyphs || *glyphs == 0) return std::nullopt;
  t.glyph_count = *glyphs;
  return t;
}

// Rewrites glyph [start, end) of `out` so that it keeps `keep` components.
// Returns true when the glyph was emptied.
bool cut_glyph(std::vector<std::uint8_t>& out, std::uint64_t start, std::uint64_t end,
               const std::vector<ComponentRef>& parts, std::size_t keep) {
  auto clear_more = [&](std::uint64_t flags_pos) {
    if (base::fits(out.size(), flags_pos, 2))
      out[static_cast<std::size_t>(flags_pos + 1)] &=
          static_cast<std::uint8_t>(~detail::kMoreComponents);
  };
  if (keep > 0) {
    clear_more(parts[keep - 1].position);
    return false;
  }
  if (parts.size() == 1) {
    out[static_cast<std::size_t>(start)] = 0;
    out[static_cast<std::size_t>(start + 1)] = 0;
    return true;
  }
  const std::uint64_t first = parts[0].position;
  const std::uint64_t second = parts[1].position;
  if (second < end) {
    const std::uint64_t shift = second - first;
    std::copy(out.begin() + static_cast<std::ptrdiff_t>(second),
              out.begin() + static_cast<std::ptrdiff_t>(end),
              out.begin() + static_cast<std::ptrdiff_t>(first));
    clear_more(parts.back().position - shift);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(end - shift),
              out.begin() + static_cast<std::ptrdiff_t>(end), 0);
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> repair_composite_glyphs(
    std::span<const std::uint8_t> font) {
  auto tables = read_tables(font);
  if (!tables) return std::nullopt;

  std::map<std::uint16_t, std::vector<ComponentRef>> composites;
  std::map<std::uint16_t, std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::uint32_t g = 0; g < tables->glyph_count; ++g) {
    const auto gid = static_cast<std::uint16_t>(g);
    auto range = glyph_range(*tables, gid);
    if (!range) continue;
    const auto [start, end] = *range;
    auto contours = base::read_i16(font, start);
    if (end - start < 10 || !contours || *contours >= 0) continue;
    std::vector<ComponentRef> parts;
    detail::for_each_component(font, start + detail::kFirstComponentOffset, end,
                               [&](const detail::ComponentRecord& c) {
                                 parts.push_back({c.position, c.glyph});
                                 return true;
                               });
    if (parts.empty()) continue;
    composites.emplace(gid, std::move(parts));
    ranges.emplace(gid, *range);
  }
  if (composites.empty()) return std::nullopt;

  CompositeWalker walker(tables->glyph_count, composites);
  for (const auto& [g, parts] : composites)
    if (walker.state(g) == 0) walker.walk_composites(g, 0);
  if (walker.cuts().empty()) return std::nullopt;

  std::vector<std::uint8_t> out(font.begin(), font.end());
  std::vector<std::uint16_t> outlined;
  for (const auto& [g, keep] : walker.cuts()) {
    const auto [start, end] = ranges.at(g);
    if (!cut_glyph(out, start, end, composites.at(g), keep)) outlined.push_back(g);
  }

  auto face = load_face(out, 0);
  if (!face) return std::nullopt;
  if (!outlined.empty()) {
    auto outlines = OutlineFace::open(*face);
    if (!outlines) return std::nullopt;
    for (std::uint16_t g : outlined)
      if (!outlines->glyph_box(g)) return std::nullopt;
  }
  return out;
}

}  // namespace ofd::fonts
