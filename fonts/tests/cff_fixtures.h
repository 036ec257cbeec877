// CFF programs built in code for the CFF tests.
//
// cff_program lays out a complete program from a spec: header, Name INDEX,
// Top DICT INDEX, String INDEX, Global Subr INDEX, charset, CharStrings,
// (CID-keyed: FDSelect and FDArray), Private DICTs with their local Subrs.
// Every offset in the Top DICT uses the five-byte form (29 + int32), so the
// DICT's size does not depend on the layout and one pass places everything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fonts/tests/font_fixtures.h"

namespace cff_fixtures {

using fixtures::Buf;

// DICT integer in the five-byte form.
inline Buf int5(std::int32_t v) {
  Buf b{29};
  fixtures::u32(b, static_cast<std::uint32_t>(v));
  return b;
}

// A Type 2 charstring operand (any int16 value).
inline void cs_int(Buf& b, int v) {
  if (v >= -107 && v <= 107) {
    b.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    b.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
    b.push_back(static_cast<std::uint8_t>((v - 108) % 256));
  } else if (v <= -108 && v >= -1131) {
    b.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
    b.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
  } else {
    b.push_back(28);
    fixtures::u16(b, static_cast<unsigned>(v) & 0xFFFF);
  }
}

// A square from (x, y) with side s: rmoveto, three rlineto, endchar.
inline Buf square_charstring(int x, int y, int s) {
  Buf b;
  cs_int(b, x);
  cs_int(b, y);
  b.push_back(21);  // rmoveto
  cs_int(b, s);
  cs_int(b, 0);
  b.push_back(5);  // rlineto
  cs_int(b, 0);
  cs_int(b, s);
  b.push_back(5);
  cs_int(b, -s);
  cs_int(b, 0);
  b.push_back(5);
  b.push_back(14);  // endchar
  return b;
}

inline Buf index_of(const std::vector<Buf>& items) {
  Buf out;
  fixtures::u16(out, static_cast<unsigned>(items.size()));
  if (items.empty()) return out;
  std::uint32_t last = 1;
  for (const auto& i : items) last += static_cast<std::uint32_t>(i.size());
  const unsigned os = last < 256 ? 1 : last < 65536 ? 2 : 4;
  out.push_back(static_cast<std::uint8_t>(os));
  std::uint32_t off = 1;
  auto put = [&](std::uint32_t v) {
    for (unsigned k = os; k-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  put(off);
  for (const auto& i : items) {
    off += static_cast<std::uint32_t>(i.size());
    put(off);
  }
  for (const auto& i : items) fixtures::append(out, i);
  return out;
}

struct PrivateSpec {
  Buf dict = {0x8B, 20, 0x8B, 21};  // defaultWidthX 0, nominalWidthX 0
  std::vector<Buf> subrs;           // local Subrs; none: no Subrs entry
};

struct FontDictSpec {
  PrivateSpec priv;
  Buf extra;  // more Font DICT entries (FontMatrix...)
};

struct CffSpec {
  std::vector<Buf> charstrings;
  std::vector<std::string> strings;           // String INDEX, SID 391...
  std::optional<Buf> charset;                 // bytes; nullopt: no charset entry
  std::int32_t charset_offset_override = -1;  // >= 0: write this offset instead
  Buf top_extra;                              // more Top DICT entries, before the offsets
  Buf top_tail;  // bytes after all Top DICT entries (later entries win)
  std::vector<Buf> global_subrs;
  PrivateSpec priv;
  bool private_entry = true;
  std::optional<std::int32_t> private_size_override;
  // CID-keyed when non-empty: ROS is written, FDArray and FDSelect follow.
  std::vector<FontDictSpec> font_dicts;
  std::vector<std::uint8_t> fd_select;  // per glyph; empty: all 0
};

inline Buf private_block(const PrivateSpec& p, std::size_t& private_size) {
  Buf dict = p.dict;
  if (!p.subrs.empty()) {
    // Subrs offset (relative to the Private DICT) = the DICT's own size.
    const std::int32_t size = static_cast<std::int32_t>(dict.size() + 6);
    fixtures::append(dict, int5(size));
    dict.push_back(19);
  }
  private_size = dict.size();
  if (!p.subrs.empty()) fixtures::append(dict, index_of(p.subrs));
  return dict;
}

inline Buf cff_program(const CffSpec& s) {
  const bool cid = !s.font_dicts.empty();
  Buf header = fixtures::bytes({1, 0, 4, 4});
  Buf names = index_of({Buf{'T', 'e', 's', 't'}});
  std::vector<Buf> strs;
  for (const auto& str : s.strings) strs.emplace_back(str.begin(), str.end());
  Buf strings = index_of(strs);
  Buf gsubrs = index_of(s.global_subrs);
  Buf charstrings = index_of(s.charstrings);

  std::size_t private_size = 0;
  Buf priv = private_block(s.priv, private_size);

  // The Top DICT with placeholder offsets, to learn its size.
  auto top_dict = [&](std::int32_t charset, std::int32_t cs, std::int32_t priv_off,
                      std::int32_t fdarray, std::int32_t fdselect) {
    Buf t;
    if (cid)
      fixtures::append(t, fixtures::bytes({0x1C, 0x01, 0x87, 0x1C, 0x01, 0x88, 0x8B, 12, 30}));
    fixtures::append(t, s.top_extra);
    if (s.charset) {
      fixtures::append(t,
                       int5(s.charset_offset_override >= 0 ? s.charset_offset_override : charset));
      t.push_back(15);
    }
    fixtures::append(t, int5(cs));
    t.push_back(17);
    if (!cid && s.private_entry) {
      fixtures::append(
          t, int5(s.private_size_override.value_or(static_cast<std::int32_t>(private_size))));
      fixtures::append(t, int5(priv_off));
      t.push_back(18);
    }
    if (cid) {
      fixtures::append(t, int5(fdarray));
      fixtures::append(t, fixtures::bytes({12, 36}));
      fixtures::append(t, int5(fdselect));
      fixtures::append(t, fixtures::bytes({12, 37}));
    }
    fixtures::append(t, s.top_tail);
    return t;
  };
  const std::size_t top_index_size = index_of({top_dict(0, 0, 0, 0, 0)}).size();

  std::size_t pos = header.size() + names.size() + top_index_size + strings.size() + gsubrs.size();
  const std::size_t charset_pos = pos;
  if (s.charset) pos += s.charset->size();
  const std::size_t charstrings_pos = pos;
  pos += charstrings.size();

  Buf fdselect, fdarray;
  std::vector<Buf> fd_privates;
  std::size_t fdselect_pos = 0, fdarray_pos = 0, private_pos = 0;
  if (cid) {
    fdselect.push_back(0);
    for (std::size_t g = 0; g < s.charstrings.size(); ++g)
      fdselect.push_back(g < s.fd_select.size() ? s.fd_select[g] : 0);
    fdselect_pos = pos;
    pos += fdselect.size();
    // Font DICTs have a fixed size too: compute the FDArray size first.
    std::vector<std::size_t> sizes;
    for (const auto& fd : s.font_dicts) {
      std::size_t sz = 0;
      fd_privates.push_back(private_block(fd.priv, sz));
      sizes.push_back(sz);
    }
    auto font_dicts = [&](std::size_t first_private) {
      std::vector<Buf> dicts;
      std::size_t at = first_private;
      for (std::size_t i = 0; i < s.font_dicts.size(); ++i) {
        Buf d = s.font_dicts[i].extra;
        fixtures::append(d, int5(static_cast<std::int32_t>(sizes[i])));
        fixtures::append(d, int5(static_cast<std::int32_t>(at)));
        d.push_back(18);
        dicts.push_back(d);
        at += fd_privates[i].size();
      }
      return index_of(dicts);
    };
    fdarray_pos = pos;
    const std::size_t fdarray_size = font_dicts(0).size();
    fdarray = font_dicts(pos + fdarray_size);
    pos += fdarray.size();
  } else {
    private_pos = pos;
  }

  Buf out = header;
  fixtures::append(out, names);
  fixtures::append(
      out, index_of({top_dict(
               static_cast<std::int32_t>(charset_pos), static_cast<std::int32_t>(charstrings_pos),
               static_cast<std::int32_t>(private_pos), static_cast<std::int32_t>(fdarray_pos),
               static_cast<std::int32_t>(fdselect_pos))}));
  fixtures::append(out, strings);
  fixtures::append(out, gsubrs);
  if (s.charset) fixtures::append(out, *s.charset);
  fixtures::append(out, charstrings);
  if (cid) {
    fixtures::append(out, fdselect);
    fixtures::append(out, fdarray);
    for (const auto& p : fd_privates) fixtures::append(out, p);
  } else {
    fixtures::append(out, priv);
  }
  return out;
}

// A name-keyed program of n glyphs: .notdef (empty endchar) and squares.
inline CffSpec simple_spec(unsigned n) {
  CffSpec s;
  s.charstrings.push_back(Buf{14});
  for (unsigned g = 1; g < n; ++g)
    s.charstrings.push_back(square_charstring(50 * static_cast<int>(g), 0, 400));
  return s;
}

// Format 0 charset bytes for the given SIDs or CIDs of glyphs 1...
inline Buf charset0(std::initializer_list<unsigned> values) {
  Buf b{0};
  for (unsigned v : values) fixtures::u16(b, v);
  return b;
}

}  // namespace cff_fixtures
