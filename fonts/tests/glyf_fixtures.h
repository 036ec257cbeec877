// TrueType fonts with glyf outlines built in code, for the subset, cmap
// repair and composite repair tests.
//
// A GlyfFont lists its glyphs as raw glyf records, so a test can write a
// composite whose components point anywhere (itself, past the glyph count,
// ten levels down) and read the defect in the test itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fonts/tests/font_fixtures.h"

namespace fixtures {

// One component of a composite glyph: byte offsets unless `words`.
struct Component {
  unsigned glyph;
  bool words = false;      // ARG_1_AND_2_ARE_WORDS
  unsigned transform = 0;  // 0, 0x0008, 0x0040 or 0x0080
};

// A composite glyph record: header with the given box, then the components
// with MORE_COMPONENTS on all but the last, then `tail` (instructions).
inline Buf composite_glyph(const std::vector<Component>& parts, const Buf& tail = {}) {
  Buf g;
  i16(g, -1);
  i16(g, 0);
  i16(g, 0);
  i16(g, 500);
  i16(g, 700);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Component& c = parts[i];
    unsigned flags = 0x0002 | c.transform;  // ARGS_ARE_XY_VALUES
    if (c.words) flags |= 0x0001;
    if (i + 1 < parts.size()) flags |= 0x0020;
    if (!tail.empty() && i + 1 == parts.size()) flags |= 0x0100;  // WE_HAVE_INSTRUCTIONS
    u16(g, flags);
    u16(g, c.glyph);
    if (c.words) {
      i16(g, 10);
      i16(g, 0);
    } else {
      u8(g, 10);
      u8(g, 0);
    }
    if (c.transform == 0x0008) u16(g, 0x4000);
    if (c.transform == 0x0040) u32(g, 0x40004000);
    if (c.transform == 0x0080) {
      u32(g, 0x40000000);
      u32(g, 0x00004000);
    }
  }
  if (!tail.empty()) {
    u16(g, static_cast<unsigned>(tail.size()));
    append(g, tail);
  }
  return g;
}

// The component glyph ids of a glyf record as a reader walks them (records
// from byte 10 while MORE_COMPONENTS is set); none for a simple glyph.
inline std::vector<unsigned> component_ids(const Buf& glyph) {
  std::vector<unsigned> ids;
  if (glyph.size() < 10 || !(glyph[0] & 0x80)) return ids;
  std::size_t p = 10;
  while (p + 4 <= glyph.size()) {
    const unsigned flags = be16(glyph, p);
    ids.push_back(be16(glyph, p + 2));
    if (!(flags & 0x0020)) break;
    p += 4 + ((flags & 0x0001) ? 4 : 2) +
         ((flags & 0x0008)   ? 2
          : (flags & 0x0040) ? 4
          : (flags & 0x0080) ? 8
                             : 0);
  }
  return ids;
}

// A format 4 subtable with one segment per entry (code -> glyph), entries in
// ascending code order.
inline Buf cmap_f4(const std::vector<std::pair<unsigned, unsigned>>& entries) {
  const unsigned seg = static_cast<unsigned>(entries.size()) + 1;
  unsigned range = 2, sel = 0;
  while (2 * range <= 2 * seg) range *= 2, ++sel;
  Buf b;
  u16(b, 4);
  u16(b, 16 + 8 * seg);
  u16(b, 0);
  u16(b, 2 * seg);
  u16(b, range);
  u16(b, sel);
  u16(b, 2 * seg - range);
  for (auto [c, g] : entries) u16(b, c);
  u16(b, 0xFFFF);
  u16(b, 0);
  for (auto [c, g] : entries) u16(b, c);
  u16(b, 0xFFFF);
  for (auto [c, g] : entries) u16(b, (g - c) & 0xFFFF);
  u16(b, 1);
  for (unsigned i = 0; i < seg; ++i) u16(b, 0);
  return b;
}

// A format 12 subtable with one group per entry.
inline Buf cmap_f12(const std::vector<std::pair<unsigned, unsigned>>& entries) {
  Buf b;
  u16(b, 12);
  u16(b, 0);
  u32(b, static_cast<std::uint32_t>(16 + 12 * entries.size()));
  u32(b, 0);
  u32(b, static_cast<std::uint32_t>(entries.size()));
  for (auto [c, g] : entries) {
    u32(b, c);
    u32(b, c);
    u32(b, g);
  }
  return b;
}

struct CmapRecord {
  unsigned platform;
  unsigned encoding;
  Buf subtable;
};

// A cmap table with the records in the given order, subtables back to back.
inline Buf cmap_of(const std::vector<CmapRecord>& records) {
  Buf b;
  u16(b, 0);
  u16(b, static_cast<unsigned>(records.size()));
  std::uint32_t off = static_cast<std::uint32_t>(4 + 8 * records.size());
  for (const auto& r : records) {
    u16(b, r.platform);
    u16(b, r.encoding);
    u32(b, off);
    off += static_cast<std::uint32_t>(r.subtable.size());
  }
  for (const auto& r : records) append(b, r.subtable);
  return b;
}

// A 32-byte maxp (version 1.0) that allows deep composites.
inline Buf maxp_v1(unsigned glyphs) {
  Buf b;
  u32(b, 0x00010000);
  u16(b, glyphs);
  u16(b, 64);   // maxPoints
  u16(b, 8);    // maxContours
  u16(b, 512);  // maxCompositePoints
  u16(b, 64);   // maxCompositeContours
  u16(b, 2);    // maxZones
  u16(b, 0);    // maxTwilightPoints
  u16(b, 0);    // maxStorage
  u16(b, 0);    // maxFunctionDefs
  u16(b, 0);    // maxInstructionDefs
  u16(b, 0);    // maxStackElements
  u16(b, 0);    // maxSizeOfInstructions
  u16(b, 8);    // maxComponentElements
  u16(b, 200);  // maxComponentDepth
  return b;
}

struct GlyfFont {
  std::vector<Buf> glyphs;  // glyf records by glyph id; empty means no outline
  Buf cmap;                 // a whole cmap table; empty leaves cmap out
  bool long_loca = false;
  int hmetrics = -1;                 // numberOfHMetrics; -1: one per glyph
  std::vector<RawTable> extra = {};  // more tables (name, OS/2, kern, ...)
  bool pad_odd_glyphs = true;        // short loca needs even offsets
  bool cmap_last = false;            // cmap written after every other table

  // Advance of glyph g is 100 + g, left side bearing g (hmetrics records),
  // then left side bearings 1000 + g for the trailing array.
  Buf build() const {
    Buf glyf, loca;
    auto put_offset = [&](std::size_t off) {
      if (long_loca) {
        u32(loca, static_cast<std::uint32_t>(off));
      } else {
        u16(loca, static_cast<unsigned>(off / 2));
      }
    };
    for (const Buf& g : glyphs) {
      put_offset(glyf.size());
      append(glyf, g);
      if (pad_odd_glyphs && glyf.size() % 2) glyf.push_back(0);
    }
    put_offset(glyf.size());
    const unsigned n = static_cast<unsigned>(glyphs.size());
    const unsigned h = hmetrics < 0 ? n : static_cast<unsigned>(hmetrics);
    Buf hmtx;
    for (unsigned g = 0; g < h; ++g) {
      u16(hmtx, 100 + g);
      i16(hmtx, static_cast<int>(g));
    }
    for (unsigned g = h; g < n; ++g) i16(hmtx, static_cast<int>(1000 + g));
    std::vector<RawTable> tables;
    if (!cmap.empty()) tables.push_back({"cmap", cmap});
    tables.push_back({"glyf", glyf});
    tables.push_back({"head", head_table(1000, long_loca ? 1 : 0)});
    tables.push_back({"hhea", hhea_table(h)});
    tables.push_back({"hmtx", hmtx});
    tables.push_back({"loca", loca});
    tables.push_back({"maxp", maxp_v1(n)});
    for (const auto& t : extra) tables.push_back(t);
    std::sort(tables.begin(), tables.end(), [&](const RawTable& a, const RawTable& b) {
      if (cmap_last && (a.tag == "cmap") != (b.tag == "cmap")) return b.tag == "cmap";
      return a.tag < b.tag;
    });
    return sfnt(0x00010000, tables);
  }
};

// A collection of the given faces, each face's tables copied after the
// header with its offsets moved.
inline Buf collection_of(const std::vector<Buf>& faces) {
  Buf out;
  str(out, "ttcf");
  u32(out, 0x00010000);
  u32(out, static_cast<std::uint32_t>(faces.size()));
  std::size_t header = 12 + 4 * faces.size();
  while (header % 4) ++header;
  std::vector<std::size_t> starts;
  std::size_t pos = header;
  for (const Buf& f : faces) {
    starts.push_back(pos);
    pos += (f.size() + 3) & ~std::size_t{3};
  }
  for (std::size_t s : starts) u32(out, static_cast<std::uint32_t>(s));
  out.resize(header, 0);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    Buf f = faces[i];
    const unsigned num = be16(f, 4);
    for (unsigned r = 0; r < num; ++r) {
      const std::size_t at = 12 + 16 * r + 8;
      const std::uint32_t moved = be32(f, at) + static_cast<std::uint32_t>(starts[i]);
      for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(moved >> (24 - 8 * k));
    }
    append(out, f);
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

}  // namespace fixtures
