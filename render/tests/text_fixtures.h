// Small fonts and contexts built in code for the text tests.
//
// text_font writes a TrueType font whose glyph 0 is empty and whose glyphs
// 1.. are squares (or empty, for a space), each with its own advance and
// the characters a (3,10) format 12 cmap maps to it; an OS/2 table, a name
// table (family and PostScript names) and an EBLC table are added when
// asked. The font is well formed, so
// FreeType decodes its outlines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/tests/font_fixtures.h"
#include "render/font/loaded_font.h"
#include "render/walk/render_context.h"

namespace text_fixtures {

using fixtures::Buf;

struct GlyphSpec {
  std::vector<char32_t> chars;  // mapped to this glyph
  unsigned advance = 500;
  bool outline = true;  // false: an empty glyph (no contours)
};

struct FontSpec {
  std::vector<GlyphSpec> glyphs;  // glyphs 1..n
  unsigned units_per_em = 1000;
  std::optional<Buf> os2;
  std::string family;  // name ID 1 when not empty
  bool eblc = false;   // an (empty) EBLC table: the font has bitmaps
  std::vector<char32_t> notdef_chars = {};  // mapped to glyph 0
  std::string postscript = {};  // name ID 6 when not empty
};

// An OS/2 table of `length` bytes (at least 6) with the version, weight
// class and, when it reaches 64 bytes, fsSelection.
inline Buf os2_table(unsigned version, unsigned weight, unsigned fs_selection, std::size_t length = 96) {
  Buf b(length, 0);
  b[0] = static_cast<std::uint8_t>(version >> 8);
  b[1] = static_cast<std::uint8_t>(version);
  b[4] = static_cast<std::uint8_t>(weight >> 8);
  b[5] = static_cast<std::uint8_t>(weight);
  if (length >= 64) {
    b[62] = static_cast<std::uint8_t>(fs_selection >> 8);
    b[63] = static_cast<std::uint8_t>(fs_selection);
  }
  return b;
}

// A name table with UTF-16BE records (platform 3, encoding 1).
inline Buf name_table(const std::vector<std::pair<unsigned, std::string>>& names) {
  Buf storage, records;
  for (const auto& [id, ascii] : names) {
    const std::size_t offset = storage.size();
    for (char c : ascii) fixtures::u16(storage, static_cast<unsigned char>(c));
    fixtures::u16(records, 3);
    fixtures::u16(records, 1);
    fixtures::u16(records, 0x409);
    fixtures::u16(records, id);
    fixtures::u16(records, static_cast<unsigned>(ascii.size() * 2));
    fixtures::u16(records, static_cast<unsigned>(offset));
  }
  Buf t;
  fixtures::u16(t, 0);
  fixtures::u16(t, static_cast<unsigned>(names.size()));
  fixtures::u16(t, static_cast<unsigned>(6 + records.size()));
  fixtures::append(t, records);
  fixtures::append(t, storage);
  return t;
}

inline Buf format12_cmap(const FontSpec& spec) {
  std::vector<std::pair<std::uint32_t, unsigned>> map;  // char -> glyph
  for (unsigned g = 0; g < spec.glyphs.size(); ++g)
    for (char32_t c : spec.glyphs[g].chars) map.emplace_back(static_cast<std::uint32_t>(c), g + 1);
  for (char32_t c : spec.notdef_chars) map.emplace_back(static_cast<std::uint32_t>(c), 0);
  std::ranges::sort(map);
  Buf sub;
  fixtures::u16(sub, 12);
  fixtures::u16(sub, 0);
  fixtures::u32(sub, static_cast<std::uint32_t>(16 + 12 * map.size()));
  fixtures::u32(sub, 0);
  fixtures::u32(sub, static_cast<std::uint32_t>(map.size()));
  for (const auto& [c, g] : map) {
    fixtures::u32(sub, c);
    fixtures::u32(sub, c);
    fixtures::u32(sub, g);
  }
  Buf b;
  fixtures::u16(b, 0);
  fixtures::u16(b, 1);
  fixtures::u16(b, 3);
  fixtures::u16(b, 10);
  fixtures::u32(b, 12);
  fixtures::append(b, sub);
  return b;
}

inline Buf text_font(const FontSpec& spec) {
  const unsigned n = static_cast<unsigned>(spec.glyphs.size());
  Buf glyf, loca, hmtx;
  fixtures::u16(loca, 0);
  fixtures::u16(loca, 0);  // glyph 0 empty
  fixtures::u16(hmtx, 500);
  fixtures::i16(hmtx, 0);
  for (unsigned g = 0; g < n; ++g) {
    const GlyphSpec& gs = spec.glyphs[g];
    if (gs.outline) {
      fixtures::append(glyf, fixtures::square_glyph(0, 0, static_cast<int>(gs.advance), 700));
      if (glyf.size() % 2) glyf.push_back(0);
    }
    fixtures::u16(loca, static_cast<unsigned>(glyf.size() / 2));
    fixtures::u16(hmtx, gs.advance);
    fixtures::i16(hmtx, 0);
  }
  std::vector<fixtures::RawTable> tables;
  if (spec.eblc) tables.push_back({"EBLC", fixtures::bytes({0, 2, 0, 0, 0, 0, 0, 0})});
  if (spec.os2) tables.push_back({"OS/2", *spec.os2});
  tables.push_back({"cmap", format12_cmap(spec)});
  tables.push_back({"glyf", glyf});
  tables.push_back({"head", fixtures::head_table(spec.units_per_em)});
  tables.push_back({"hhea", fixtures::hhea_table(n + 1)});
  tables.push_back({"hmtx", hmtx});
  tables.push_back({"loca", loca});
  tables.push_back({"maxp", fixtures::maxp_table(n + 1)});
  std::vector<std::pair<unsigned, std::string>> names;
  if (!spec.family.empty()) names.emplace_back(1, spec.family);
  if (!spec.postscript.empty()) names.emplace_back(6, spec.postscript);
  if (!names.empty()) tables.push_back({"name", name_table(names)});
  return fixtures::sfnt(0x00010000, tables);
}

// A collection of the given fonts, each face's table offsets rebased.
inline Buf collection_of(const std::vector<Buf>& fonts) {
  Buf out;
  fixtures::str(out, "ttcf");
  fixtures::u32(out, 0x00010000);
  fixtures::u32(out, static_cast<std::uint32_t>(fonts.size()));
  std::size_t at = 12 + 4 * fonts.size();
  std::vector<std::size_t> starts;
  for (const Buf& f : fonts) {
    starts.push_back(at);
    fixtures::u32(out, static_cast<std::uint32_t>(at));
    at += f.size();
  }
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    Buf f = fonts[i];
    const unsigned n = fixtures::be16(f, 4);
    for (unsigned r = 0; r < n; ++r) {
      const std::size_t pos = 12 + 16 * r + 8;
      const std::uint32_t off = fixtures::be32(f, pos) + static_cast<std::uint32_t>(starts[i]);
      for (int b = 0; b < 4; ++b) f[pos + b] = static_cast<std::uint8_t>(off >> (24 - 8 * b));
    }
    fixtures::append(out, f);
  }
  return out;
}

inline ofd::render::SharedFont load_text_font(const FontSpec& spec) {
  auto font = ofd::render::load_font(text_font(spec), 0);
  EXPECT_TRUE(font) << "fixture font does not load";
  return font;
}

// Glyph 1 'A', glyph 2 'B', ... each of the given advance.
inline FontSpec latin_spec(const std::u32string& chars, unsigned advance = 500) {
  FontSpec spec;
  for (char32_t c : chars) spec.glyphs.push_back({{c}, advance});
  return spec;
}

}  // namespace text_fixtures
