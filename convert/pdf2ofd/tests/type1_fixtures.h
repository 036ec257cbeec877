// Type 1 font programs written in the test, and FreeType's own reading of
// a Type 1 program, the reference the conversion's outlines are held to.
//
// A fixture is built from charstrings written as text ("0 500 hsbw 50 0
// rmoveto ... endchar"): numbers in the Type 1 number encoding, operator
// names from the Type 1 format, "12.N" for an escape without a name.
// build() gives the program as a .t1 file holds it (clear text, binary
// eexec section, the zeros and cleartomark of the trailer); pfb() and
// hex_eexec() give the two other forms of the same program.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fonts/outline.h"

namespace type1_fixtures {

using Bytes = std::vector<std::uint8_t>;

// The Type 1 encryption, the inverse of type1_decrypt.
inline Bytes encrypt(const Bytes& plain, std::uint16_t key) {
  Bytes out;
  std::uint32_t r = key;
  for (std::uint8_t p : plain) {
    const auto c = static_cast<std::uint8_t>(p ^ (r >> 8));
    r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
    out.push_back(c);
  }
  return out;
}

inline void put_number(Bytes& out, long v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    out.push_back(static_cast<std::uint8_t>(247 + (v - 108) / 256));
    out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
  } else if (v <= -108 && v >= -1131) {
    out.push_back(static_cast<std::uint8_t>(251 + (-v - 108) / 256));
    out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
  } else {
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    out.insert(out.end(), {255, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                           static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
  }
}

// The plain bytes of a charstring written as text.
inline Bytes charstring(std::string_view text) {
  static const std::map<std::string, std::vector<std::uint8_t>> ops = {
      {"hstem", {1}},         {"vstem", {3}},          {"vmoveto", {4}},    {"rlineto", {5}},
      {"hlineto", {6}},       {"vlineto", {7}},        {"rrcurveto", {8}},  {"closepath", {9}},
      {"callsubr", {10}},     {"return", {11}},        {"hsbw", {13}},      {"endchar", {14}},
      {"rmoveto", {21}},      {"hmoveto", {22}},       {"vhcurveto", {30}}, {"hvcurveto", {31}},
      {"dotsection", {12, 0}}, {"vstem3", {12, 1}},    {"hstem3", {12, 2}}, {"seac", {12, 6}},
      {"sbw", {12, 7}},       {"div", {12, 12}},       {"callothersubr", {12, 16}},
      {"pop", {12, 17}},      {"setcurrentpoint", {12, 33}}};
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string token;
  while (in >> token) {
    if (auto it = ops.find(token); it != ops.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
    } else if (token.rfind("12.", 0) == 0) {
      out.push_back(12);
      out.push_back(static_cast<std::uint8_t>(std::stoi(token.substr(3))));
    } else if (token.rfind("op", 0) == 0) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(token.substr(2))));
    } else {
      put_number(out, std::stol(token));
    }
  }
  return out;
}

struct Type1Font {
  std::string font_matrix = "[0.001 0 0 0.001 0 0]";
  // The /Encoding value and what follows it up to "readonly def".
  std::string encoding = "StandardEncoding";
  std::string private_extra;  // more Private entries ("/lenIV 0 def")
  std::string rd = "RD";      // the binary-string operator
  std::string rd_definition;  // replaces the definition of `rd` when set
  int random_bytes = 4;       // leading bytes of each encrypted charstring
  bool encrypt_charstrings = true;
  std::vector<std::optional<Bytes>> subrs;  // plain charstrings
  // A second Subrs array written after the first, as programs that keep
  // one for each device resolution write it; none when empty.
  std::vector<std::optional<Bytes>> second_subrs;
  std::vector<std::pair<std::string, Bytes>> glyphs;

  std::string clear_text() const {
    return fmt::format(
        "%!PS-AdobeFont-1.0: TestFont 001.000\n"
        "11 dict begin\n/FontName /TestFont def\n/FontType 1 def\n/PaintType 0 def\n"
        "/FontMatrix {} readonly def\n/FontBBox {{-100 -300 1100 1000}} readonly def\n"
        "/Encoding {} readonly def\n"
        "currentdict end\ncurrentfile eexec\n",
        font_matrix, encoding);
  }

  Bytes encrypted_string(const Bytes& plain) const {
    if (!encrypt_charstrings) return plain;
    Bytes with_random(static_cast<std::size_t>(random_bytes), 0x2A);
    with_random.insert(with_random.end(), plain.begin(), plain.end());
    return encrypt(with_random, 4330);
  }

  // The Private dictionary and CharStrings, decrypted.
  Bytes private_section() const {
    std::string head = "dup /Private 9 dict dup begin\n";
    head += rd_definition.empty()
                ? fmt::format("/{}{{string currentfile exch readstring pop}}executeonly def\n", rd)
                : rd_definition;
    head += "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n";
    head += "/BlueValues [-10 0 500 510] def\n/MinFeature {16 16} def\n/password 5839 def\n";
    head += private_extra;
    Bytes out(head.begin(), head.end());
    auto text = [&out](std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
    for (const auto* list : {&subrs, &second_subrs}) {
      if (list->empty()) continue;
      text(fmt::format("/Subrs {} array\n", list->size()));
      for (std::size_t i = 0; i < list->size(); ++i) {
        if (!(*list)[i]) continue;
        const Bytes data = encrypted_string(*(*list)[i]);
        text(fmt::format("dup {} {} {} ", i, data.size(), rd));
        out.insert(out.end(), data.begin(), data.end());
        text(" NP\n");
      }
      text("ND\n");
    }
    text(fmt::format("2 index /CharStrings {} dict dup begin\n", glyphs.size()));
    for (const auto& [name, plain] : glyphs) {
      const Bytes data = encrypted_string(plain);
      text(fmt::format("/{} {} {} ", name, data.size(), rd));
      out.insert(out.end(), data.begin(), data.end());
      text(" ND\n");
    }
    text("end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\n"
         "mark currentfile closefile\n");
    return out;
  }

  Bytes eexec_section() const {
    Bytes plain{0x11, 0x22, 0x33, 0x44};
    const Bytes priv = private_section();
    plain.insert(plain.end(), priv.begin(), priv.end());
    return encrypt(plain, 55665);
  }

  static std::string trailer() {
    std::string t = "\n";
    for (int i = 0; i < 8; ++i) t += std::string(64, '0') + "\n";
    return t + "cleartomark\n";
  }

  Bytes build() const {
    const std::string clear = clear_text();
    Bytes out(clear.begin(), clear.end());
    const Bytes section = eexec_section();
    out.insert(out.end(), section.begin(), section.end());
    const std::string t = trailer();
    out.insert(out.end(), t.begin(), t.end());
    return out;
  }
};

// Splits a .t1 program (clear text, binary section, trailer) into its three
// parts at "eexec" and at the trailer's zeros.
struct T1Parts {
  Bytes clear, binary, trailer;
};
inline std::optional<T1Parts> split_t1(const Bytes& program) {
  const std::string_view text(reinterpret_cast<const char*>(program.data()), program.size());
  std::size_t at = text.find("eexec");
  if (at == std::string_view::npos) return std::nullopt;
  at += 5;
  while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
  const std::size_t zeros = text.rfind(std::string(64, '0'));
  std::size_t end = text.rfind("cleartomark");
  if (zeros == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  // The trailer starts at the first of its 512 zeros (8 lines of 64).
  std::size_t start = zeros;
  while (start > at && (text[start - 1] == '0' || text[start - 1] == '\n' || text[start - 1] == '\r'))
    --start;
  T1Parts parts;
  parts.clear.assign(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(at));
  parts.binary.assign(program.begin() + static_cast<std::ptrdiff_t>(at),
                      program.begin() + static_cast<std::ptrdiff_t>(start));
  parts.trailer.assign(program.begin() + static_cast<std::ptrdiff_t>(start), program.end());
  (void)end;
  return parts;
}

// The same program as PFB segments: text, binary, text, end.
inline Bytes pfb(const T1Parts& p) {
  Bytes out;
  auto segment = [&out](std::uint8_t type, const Bytes& data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    out.insert(out.end(), {0x80, type, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
    out.insert(out.end(), data.begin(), data.end());
  };
  segment(1, p.clear);
  segment(2, p.binary);
  segment(1, p.trailer);
  out.insert(out.end(), {0x80, 3});
  return out;
}

// The same program with its eexec section in hexadecimal, 64 digits a line.
inline Bytes hex_eexec(const T1Parts& p) {
  Bytes out = p.clear;
  static const char* digits = "0123456789abcdef";
  for (std::size_t i = 0; i < p.binary.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(digits[p.binary[i] >> 4]));
    out.push_back(static_cast<std::uint8_t>(digits[p.binary[i] & 15]));
    if (i % 32 == 31) out.push_back('\n');
  }
  out.insert(out.end(), p.trailer.begin(), p.trailer.end());
  return out;
}

// FreeType's outline of the named glyph of any font it reads (Type 1
// included), unhinted in font units, in the segments of fonts/outline.h
// (Close ends every contour). None when FreeType refuses the font or has no
// such glyph; an empty outline for a glyph without contours.
inline std::optional<ofd::fonts::GlyphOutline> freetype_outline(const Bytes& font,
                                                                const std::string& glyph_name) {
  using ofd::fonts::OutlineSegment;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  std::optional<ofd::fonts::GlyphOutline> result;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0) {
    const FT_UInt gid = FT_Get_Name_Index(face, glyph_name.c_str());
    const bool named = gid != 0 || glyph_name == ".notdef";
    if (named && FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      struct Sink {
        std::vector<OutlineSegment> segs;
        bool open = false;
        void close() {
          if (open) segs.push_back({OutlineSegment::Kind::Close});
          open = false;
        }
      } sink;
      FT_Outline_Funcs funcs;
      std::memset(&funcs, 0, sizeof funcs);
      funcs.move_to = [](const FT_Vector* to, void* u) {
        auto& s = *static_cast<Sink*>(u);
        s.close();
        OutlineSegment seg{OutlineSegment::Kind::MoveTo};
        seg.x = static_cast<double>(to->x);
        seg.y = static_cast<double>(to->y);
        s.segs.push_back(seg);
        s.open = true;
        return 0;
      };
      funcs.line_to = [](const FT_Vector* to, void* u) {
        OutlineSegment seg{OutlineSegment::Kind::LineTo};
        seg.x = static_cast<double>(to->x);
        seg.y = static_cast<double>(to->y);
        static_cast<Sink*>(u)->segs.push_back(seg);
        return 0;
      };
      funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void*) { return 1; };
      funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        OutlineSegment seg{OutlineSegment::Kind::CubicTo};
        seg.x1 = static_cast<double>(c1->x);
        seg.y1 = static_cast<double>(c1->y);
        seg.x2 = static_cast<double>(c2->x);
        seg.y2 = static_cast<double>(c2->y);
        seg.x = static_cast<double>(to->x);
        seg.y = static_cast<double>(to->y);
        static_cast<Sink*>(u)->segs.push_back(seg);
        return 0;
      };
      if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) == 0) {
        sink.close();
        result = ofd::fonts::GlyphOutline{std::move(sink.segs)};
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return result;
}

}  // namespace type1_fixtures
