// Small font fixtures built in code for the font tests.
//
// Each builder writes exactly the bytes a test needs, so that the defect a
// test is about can be read in the test itself. The sfnt builder writes
// records in the order given (no sorting, no padding unless asked), which
// lets tests lay out damaged or duplicated directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

using Buf = std::vector<std::uint8_t>;

inline void u8(Buf& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void u16(Buf& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void i16(Buf& b, int v) {
  u16(b, static_cast<unsigned>(v) & 0xFFFF);
}
inline void u32(Buf& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void str(Buf& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
}
inline void append(Buf& b, const Buf& more) {
  b.insert(b.end(), more.begin(), more.end());
}
inline Buf bytes(std::initializer_list<unsigned> v) {
  Buf b;
  for (unsigned x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}
inline std::uint32_t be32(const Buf& b, std::size_t pos) {
  return (std::uint32_t{b.at(pos)} << 24) | (std::uint32_t{b.at(pos + 1)} << 16) |
         (std::uint32_t{b.at(pos + 2)} << 8) | b.at(pos + 3);
}
inline std::uint16_t be16(const Buf& b, std::size_t pos) {
  return static_cast<std::uint16_t>((b.at(pos) << 8) | b.at(pos + 1));
}

struct RawTable {
  std::string tag;  // four characters
  Buf bytes;
};

// An sfnt file: version, the records in the given order, then the tables
// back to back (each padded to 4 bytes).
inline Buf sfnt(std::uint32_t version, const std::vector<RawTable>& tables) {
  Buf out;
  u32(out, version);
  u16(out, static_cast<unsigned>(tables.size()));
  u16(out, 0);
  u16(out, 0);
  u16(out, 0);
  std::uint32_t off = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const auto& t : tables) {
    str(out, t.tag);
    u32(out, 0);
    u32(out, off);
    u32(out, static_cast<std::uint32_t>(t.bytes.size()));
    off += static_cast<std::uint32_t>((t.bytes.size() + 3) & ~std::size_t{3});
  }
  for (const auto& t : tables) {
    append(out, t.bytes);
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// A 54-byte head table.
inline Buf head_table(unsigned units_per_em = 1000, int index_to_loc = 0) {
  Buf b;
  u32(b, 0x00010000);
  u32(b, 0);
  u32(b, 0);
  u32(b, 0x5F0F3CF5);
  u16(b, 0);
  u16(b, units_per_em);
  for (int i = 0; i < 16; ++i) u8(b, 0);
  i16(b, -50);   // xMin
  i16(b, -100);  // yMin
  i16(b, 900);   // xMax
  i16(b, 800);   // yMax
  u16(b, 0);
  u16(b, 8);
  i16(b, 2);
  i16(b, index_to_loc);
  i16(b, 0);
  return b;
}

// A 36-byte hhea table.
inline Buf hhea_table(unsigned number_of_hmetrics, int ascender = 800, int descender = -200) {
  Buf b;
  u32(b, 0x00010000);
  i16(b, ascender);
  i16(b, descender);
  i16(b, 90);  // lineGap
  u16(b, 1000);
  for (int i = 0; i < 10; ++i) u16(b, 0);  // minLeftSideBearing .. reserved
  u16(b, 0);                               // metricDataFormat
  u16(b, number_of_hmetrics);
  return b;
}

// A 6-byte maxp (version 0.5).
inline Buf maxp_table(unsigned glyphs) {
  Buf b;
  u32(b, 0x00005000);
  u16(b, glyphs);
  return b;
}

// cmap with one (3,1) format 4 subtable mapping [first, first + count) to
// glyphs 1.. consecutively.
inline Buf cmap_format4_table(unsigned first, unsigned count) {
  Buf sub;
  const unsigned seg = 2;
  u16(sub, 4);
  u16(sub, 16 + 8 * seg);
  u16(sub, 0);
  u16(sub, 2 * seg);
  u16(sub, 4);
  u16(sub, 1);
  u16(sub, 0);
  u16(sub, first + count - 1);
  u16(sub, 0xFFFF);
  u16(sub, 0);
  u16(sub, first);
  u16(sub, 0xFFFF);
  u16(sub, (1 - first) & 0xFFFF);
  u16(sub, 1);
  u16(sub, 0);
  u16(sub, 0);
  Buf b;
  u16(b, 0);
  u16(b, 1);
  u16(b, 3);
  u16(b, 1);
  u32(b, 12);
  append(b, sub);
  return b;
}

// A simple glyf glyph: one closed square contour of on-curve points.
inline Buf square_glyph(int x0, int y0, int x1, int y1) {
  Buf g;
  i16(g, 1);
  i16(g, x0);
  i16(g, y0);
  i16(g, x1);
  i16(g, y1);
  u16(g, 3);                                // endPtsOfContours
  u16(g, 0);                                // instructionLength
  for (int i = 0; i < 4; ++i) u8(g, 0x01);  // on-curve, long x and y
  const int xs[4] = {x0, x0, x1, x1};
  const int ys[4] = {y0, y1, y1, y0};
  int px = 0, py = 0;
  for (int x : xs) {
    i16(g, x - px);
    px = x;
  }
  for (int y : ys) {
    i16(g, y - py);
    py = y;
  }
  return g;
}

// A complete small TrueType font: glyph 0 empty, glyphs 1..n squares, cmap
// mapping U+0041.. to glyphs 1..n, advances 500 + 100 * gid. Tables come
// sorted so that the file is a well-formed sfnt.
inline Buf tiny_truetype(unsigned n = 2) {
  Buf glyf, loca;
  u16(loca, 0);  // glyph 0 is empty: loca[0] == loca[1]
  u16(loca, 0);
  for (unsigned g = 1; g <= n; ++g) {
    Buf sq = square_glyph(10 * static_cast<int>(g), 0, 100 * static_cast<int>(g), 700);
    append(glyf, sq);
    if (glyf.size() % 2) glyf.push_back(0);
    u16(loca, static_cast<unsigned>(glyf.size() / 2));
  }
  Buf hmtx;
  for (unsigned g = 0; g <= n; ++g) {
    u16(hmtx, 500 + 100 * g);
    i16(hmtx, 10 * static_cast<int>(g));  // equal to the glyph's xMin
  }
  return sfnt(0x00010000, {{"cmap", cmap_format4_table(0x41, n)},
                           {"glyf", glyf},
                           {"head", head_table()},
                           {"hhea", hhea_table(n + 1)},
                           {"hmtx", hmtx},
                           {"loca", loca},
                           {"maxp", maxp_table(n + 1)}});
}

// The bytes of a system font file, or nullopt when it is not installed.
inline std::optional<Buf> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return Buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kWqyZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
inline const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

}  // namespace fixtures

// Loads a system font into `var` or skips the test with a message.
#define REQUIRE_SYSTEM_FONT(var, path)                                     \
  auto var##_opt = ::fixtures::read_file(path);                            \
  if (!var##_opt) GTEST_SKIP() << "system font not installed: " << (path); \
  const ::fixtures::Buf& var = *var##_opt
