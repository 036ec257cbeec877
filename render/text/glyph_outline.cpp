// Glyph outlines, advances and glyph checks over the caches of LoadedFont.
#include "render/text/glyph_outline.h"

#include <array>
#include <utility>

#include "fonts/sfnt/sfnt_tag.h"
#include "render/text/char_decompose.h"

namespace ofd::render {
namespace {

using Range = std::pair<std::uint32_t, std::uint32_t>;  // inclusive

constexpr std::array<Range, 12> kCombiningMarks = {{
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x0591, 0x05BD}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x093C, 0x094D}, {0x09BC, 0x09CD}, {0x0BBE, 0x0BCD},
    {0x1DC0, 0x1DFF},
    // Thai: MAI HAN-AKAT, the vowels above and below, and the tone marks.
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
}};

// Whole blocks are listed, so the set is wider than letters: U+00D7 and U+00F7 fall in it, and so
// do the Thai vowel signs and tone marks that kCombiningMarks lists too. ASCII digits and
// punctuation are outside.
constexpr std::array<Range, 23> kScriptLetters = {{
    // Latin
    {'A', 'Z'}, {'a', 'z'}, {0x00C0, 0x024F}, {0x1E00, 0x1EFF}, {0xFF21, 0xFF5A},
    // Greek and Cyrillic
    {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x1F00, 0x1FFF},
    // Hebrew and Arabic
    {0x0590, 0x05FF}, {0x0600, 0x06FF}, {0x0750, 0x077F}, {0xFB50, 0xFDFF},
    // Devanagari, Bengali, Tamil, Thai
    {0x0900, 0x097F}, {0x0980, 0x09FF}, {0x0B80, 0x0BFF}, {0x0E00, 0x0E7F},
    // Kana and Hangul
    {0x3040, 0x30FF}, {0x1100, 0x11FF}, {0xAC00, 0xD7AF},
    // CJK ideographs: extension A, the base block, compatibility, planes 2 and 3
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2FA1F},
}};

template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, std::uint32_t ch) {
  // The scan does not rely on sorted rows, so a range can be added anywhere in a table.
  for (const auto& [lo, hi] : ranges)
    if (lo <= ch && ch <= hi) return true;
  return false;
}

const std::optional<fonts::OutlineFace>& outline_face(const LoadedFont& font) {
  // Two optionals are nested here: the outer one tells whether opening was tried, the inner one
  // whether it worked, so a face that fails to open is not tried again for the next glyph.
  if (!font.outline_face) font.outline_face = fonts::OutlineFace::open(font.face);
  return *font.outline_face;
}

const std::unordered_map<std::uint16_t, std::uint32_t>& reverse_cmap(const LoadedFont& font) {
  if (font.reverse_cmap) return *font.reverse_cmap;
  std::unordered_map<std::uint16_t, std::uint32_t> map;
  for (const fonts::CmapSubtable& sub : font.face.cmap_subtables()) {
    if (!sub.is_unicode()) continue;
    fonts::walk_code_points(sub, [&](std::uint32_t cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) return;
      // try_emplace leaves an existing entry alone; assigning instead would let the last code
      // point win when several share a glyph.
      if (auto glyph = fonts::lookup_cmap(sub, cp)) map.try_emplace(*glyph, cp);
    });
  }
  font.reverse_cmap = std::move(map);
  return *font.reverse_cmap;
}

}  // namespace

bool is_combining_mark(std::uint32_t ch) { return in_ranges(kCombiningMarks, ch); }

bool is_script_letter(std::uint32_t ch) { return in_ranges(kScriptLetters, ch); }

std::shared_ptr<const fonts::GlyphOutline> cached_glyph_outline(const LoadedFont& font,
                                                                std::uint16_t glyph) {
  if (auto it = font.outline_cache.find(glyph); it != font.outline_cache.end()) return it->second;
  std::shared_ptr<const fonts::GlyphOutline> outline;
  if (const auto& face = outline_face(font)) {
    if (auto decoded = face->glyph_outline(glyph))
      outline = std::make_shared<const fonts::GlyphOutline>(std::move(*decoded));
  }
  font.outline_cache.emplace(glyph, outline);
  return outline;
}

std::optional<PathGeometry> placed_glyph_path(const LoadedFont& font, std::uint16_t glyph, double x0,
                                              double y0, double size, double sx, double sy) {
  const auto outline = cached_glyph_outline(font, glyph);
  if (!outline) return std::nullopt;
  // With size 10 and 1000 units per em, k is 0.01; for x0 = 20, y0 = 50, sx = 0.5 and sy = 1 the
  // font point (500, 700) lands at (22.5, 43).
  const double k = size / font.units_per_em;
  const double kx = k * sx, ky = k * sy;
  auto px = [&](double x) { return x0 + x * kx; };
  auto py = [&](double y) { return y0 - y * ky; };
  // An outline that has no segments yields an empty path, not nullopt.
  PathGeometry path;
  path.segs.reserve(outline->segments.size());
  using Kind = fonts::OutlineSegment::Kind;
  for (const fonts::OutlineSegment& s : outline->segments) {
    switch (s.kind) {
      case Kind::MoveTo: path.segs.emplace_back(seg::MoveTo{px(s.x), py(s.y)}); break;
      case Kind::LineTo: path.segs.emplace_back(seg::LineTo{px(s.x), py(s.y)}); break;
      case Kind::QuadTo: path.segs.emplace_back(seg::QuadTo{px(s.x1), py(s.y1), px(s.x), py(s.y)}); break;
      case Kind::CubicTo:
        path.segs.emplace_back(seg::CubicTo{px(s.x1), py(s.y1), px(s.x2), py(s.y2), px(s.x), py(s.y)});
        break;
      case Kind::Close: path.segs.emplace_back(seg::Close{}); break;
    }
  }
  return path;
}

double glyph_advance(const LoadedFont& font, std::uint16_t glyph) {
  return static_cast<double>(font.face.glyph_advance(glyph).value_or(0));
}

std::optional<std::uint32_t> char_for_glyph(const LoadedFont& font, std::uint16_t glyph) {
  const auto& map = reverse_cmap(font);
  if (auto it = map.find(glyph); it != map.end()) return it->second;
  return std::nullopt;
}

bool glyph_matches_char(const LoadedFont& font, std::uint32_t glyph, std::uint32_t ch) {
  // Rejected before the narrowing below, which would turn 0x10041 into 0x0041 and check a
  // different glyph.
  if (glyph > 0xFFFF) return false;
  const auto gid = static_cast<std::uint16_t>(glyph);
  const auto d = char_for_glyph(font, gid);
  if (!d) {
    // Only the presence of the table counts; whether it holds a bitmap for this glyph is not
    // looked up.
    if (font.face.lookup_table(fonts::make_tag("EBLC"))) return true;
    const auto outline = cached_glyph_outline(font, gid);
    return outline && !outline->segments.empty();
  }
  const std::u32string dd = decompose_for_fallback(*d);
  const std::u32string cc = decompose_for_fallback(ch);
  if (dd == cc) return true;
  // This has to come before the letter test. For ch U+0E33 and a glyph mapped from U+0E4D, cc
  // holds U+0E4D and the glyph passes; the next test would refuse it, since both code points lie
  // in the Thai block.
  if (dd.size() == 1 && is_combining_mark(*d) && cc.find(dd) != std::u32string::npos) return true;
  // The glyph of 'A' is refused for 'B' but accepted for '1', because a digit is not a script
  // letter.
  if (is_script_letter(*d)) return !is_script_letter(ch);
  return true;
}

}  // namespace ofd::render
