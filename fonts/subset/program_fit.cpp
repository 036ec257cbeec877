// Program fitting: the face is parsed once for its counts, metrics and
// character lookup; glyphs, the measure tables and cmap are rewritten from
// the raw bytes of its directory.
#include "fonts/subset/program_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/byte_order.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/glyf_closure.h"
#include "fonts/subset/glyf_components.h"

namespace ofd::fonts {

namespace program_fit_detail {

using base::Bytes;

// A width this close to a whole number of units is that number: widths
// come as decimals (0.6 em times 3000 units is 1800 within rounding).
constexpr double kWholeUnit = 1e-6;
// The largest size a program is scaled to (the format allows 16384).
constexpr int kLargestScaledUnits = 16000;
constexpr std::uint32_t kOpenTypeCff = 0x4F54544F;  // "OTTO"

// Simple-glyph flag bits.
constexpr std::uint8_t kOnCurve = 0x01;
constexpr std::uint8_t kXShort = 0x02;
constexpr std::uint8_t kYShort = 0x04;
constexpr std::uint8_t kRepeat = 0x08;
constexpr std::uint8_t kXSame = 0x10;  // with kXShort: the byte is positive
constexpr std::uint8_t kYSame = 0x20;  // with kYShort: the byte is positive
constexpr std::uint8_t kOverlapSimple = 0x40;
// Component flag bits beyond those of glyf_components.h.
constexpr std::uint16_t kArgsAreXyValues = 0x0002;
constexpr std::uint16_t kWeHaveInstructions = 0x0100;

bool is_whole(double v) {
  return std::fabs(v - std::nearbyint(v)) <= kWholeUnit;
}

std::optional<std::int16_t> scaled_i16(double v, double k) {
  const double s = std::nearbyint(v * k);
  if (!(s >= std::numeric_limits<std::int16_t>::min() &&
        s <= std::numeric_limits<std::int16_t>::max()))
    return std::nullopt;
  return static_cast<std::int16_t>(s);
}

void put_i16(std::vector<std::uint8_t>& out, std::int32_t v) {
  base::put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
}

// The measure at `pos` of `table` multiplied by `k`, kept inside its field
// (a measure has no outline to spoil, so it saturates rather than failing).
void scale_field(std::vector<std::uint8_t>& table, std::size_t pos, double k,
                 bool is_unsigned = false) {
  if (pos + 2 > table.size()) return;
  const std::uint16_t raw = base::load_be16(table, pos);
  const double v = is_unsigned ? raw : static_cast<std::int16_t>(raw);
  const double lo = is_unsigned ? 0 : std::numeric_limits<std::int16_t>::min();
  const double hi = is_unsigned ? std::numeric_limits<std::uint16_t>::max()
                                : std::numeric_limits<std::int16_t>::max();
  const double s = std::clamp(std::nearbyint(v * k), lo, hi);
  base::patch_u16(table, pos,
                  is_unsigned ? static_cast<std::uint16_t>(s)
                              : static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
}

// The 10-byte glyph header with its box scaled, or nothing when the box
// leaves the 16-bit range.
bool put_scaled_header(Bytes glyph, double k, std::vector<std::uint8_t>& out) {
  put_i16(out, static_cast<std::int16_t>(base::load_be16(glyph, 0)));
  for (std::size_t pos = 2; pos < 10; pos += 2) {
    const auto v = scaled_i16(static_cast<std::int16_t>(base::load_be16(glyph, pos)), k);
    if (!v) return false;
    put_i16(out, *v);
  }
  return true;
}

// One coordinate list of a simple glyph in absolute units, as read.
std::optional<std::vector<std::int32_t>> read_coordinates(Bytes glyph, std::size_t& pos,
                                                          std::span<const std::uint8_t> flags,
                                                          std::uint8_t short_bit,
                                                          std::uint8_t same_bit) {
  std::vector<std::int32_t> out;
  out.reserve(flags.size());
  std::int32_t at = 0;
  for (const std::uint8_t f : flags) {
    if (f & short_bit) {
      const auto b = base::read_u8(glyph, pos++);
      if (!b) return std::nullopt;
      at += (f & same_bit) ? *b : -static_cast<std::int32_t>(*b);
    } else if (!(f & same_bit)) {
      const auto d = base::read_i16(glyph, pos);
      if (!d) return std::nullopt;
      pos += 2;
      at += *d;
    }
    out.push_back(at);
  }
  return out;
}

// The flag bits and bytes of one scaled coordinate step.
void put_step(std::int32_t d, std::uint8_t short_bit, std::uint8_t same_bit, std::uint8_t& flag,
              std::vector<std::uint8_t>& bytes) {
  if (d == 0) {
    flag |= same_bit;
  } else if (d >= -255 && d <= 255) {
    flag |= short_bit;
    if (d > 0) flag |= same_bit;
    bytes.push_back(static_cast<std::uint8_t>(d > 0 ? d : -d));
  } else {
    put_i16(bytes, d);
  }
}

std::optional<std::vector<std::uint8_t>> scale_simple_glyph(Bytes glyph, double k) {
  const std::size_t contours = base::load_be16(glyph, 0);
  const auto ins_length = base::read_u16(glyph, 10 + 2 * contours);
  if (!ins_length) return std::nullopt;
  std::size_t points = 0;
  if (contours > 0) points = std::size_t{base::load_be16(glyph, 10 + 2 * (contours - 1))} + 1;
  std::size_t pos = 12 + 2 * contours + *ins_length;
  if (pos > glyph.size()) return std::nullopt;
  const std::size_t flags_at = pos;
  std::vector<std::uint8_t> flags;
  flags.reserve(points);
  while (flags.size() < points) {
    const auto f = base::read_u8(glyph, pos++);
    if (!f) return std::nullopt;
    std::size_t times = 1;
    if (*f & kRepeat) {
      const auto r = base::read_u8(glyph, pos++);
      if (!r) return std::nullopt;
      times += *r;
    }
    for (std::size_t i = 0; i < times && flags.size() < points; ++i) flags.push_back(*f);
  }
  const auto xs = read_coordinates(glyph, pos, flags, kXShort, kXSame);
  if (!xs) return std::nullopt;
  const auto ys = read_coordinates(glyph, pos, flags, kYShort, kYSame);
  if (!ys) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(glyph.size() + glyph.size() / 4);
  if (!put_scaled_header(glyph, k, out)) return std::nullopt;
  // End points, instruction length and instructions stay as they are.
  base::put_bytes(out, glyph.subspan(10, flags_at - 10));
  std::vector<std::uint8_t> new_flags, x_bytes, y_bytes;
  new_flags.reserve(points);
  std::int32_t last_x = 0, last_y = 0;
  for (std::size_t i = 0; i < points; ++i) {
    const auto x = scaled_i16((*xs)[i], k);
    const auto y = scaled_i16((*ys)[i], k);
    if (!x || !y) return std::nullopt;
    std::uint8_t flag = flags[i] & (kOnCurve | kOverlapSimple);
    put_step(*x - last_x, kXShort, kXSame, flag, x_bytes);
    put_step(*y - last_y, kYShort, kYSame, flag, y_bytes);
    last_x = *x;
    last_y = *y;
    new_flags.push_back(flag);
  }
  for (std::size_t i = 0; i < new_flags.size();) {
    std::size_t run = 1;
    while (i + run < new_flags.size() && run <= 255 && new_flags[i + run] == new_flags[i]) ++run;
    if (run > 2) {
      out.push_back(new_flags[i] | kRepeat);
      out.push_back(static_cast<std::uint8_t>(run - 1));
    } else {
      out.insert(out.end(), new_flags.begin() + static_cast<std::ptrdiff_t>(i),
                 new_flags.begin() + static_cast<std::ptrdiff_t>(i + run));
    }
    i += run;
  }
  base::put_bytes(out, x_bytes);
  base::put_bytes(out, y_bytes);
  return out;
}

std::optional<std::vector<std::uint8_t>> scale_composite_glyph(Bytes glyph, double k) {
  std::vector<std::uint8_t> out;
  out.reserve(glyph.size() + 16);
  if (!put_scaled_header(glyph, k, out)) return std::nullopt;
  std::size_t pos = detail::kFirstComponentOffset;
  std::uint16_t flags = 0;
  do {
    const auto f = base::read_u16(glyph, pos);
    const auto component = base::read_u16(glyph, pos + 2);
    if (!f || !component) return std::nullopt;
    flags = *f;
    const std::size_t size = detail::component_record_size(flags);
    if (!base::fits(glyph.size(), pos, size)) return std::nullopt;
    const bool words = flags & detail::kArg1And2AreWords;
    const std::size_t args = pos + 4, transform = args + (words ? 4 : 2);
    if (flags & kArgsAreXyValues) {
      // Offsets are measures and scale; point numbers do not.
      std::int32_t dx = words ? static_cast<std::int16_t>(base::load_be16(glyph, args))
                              : static_cast<std::int8_t>(glyph[args]);
      std::int32_t dy = words ? static_cast<std::int16_t>(base::load_be16(glyph, args + 2))
                              : static_cast<std::int8_t>(glyph[args + 1]);
      const auto sx = scaled_i16(dx, k), sy = scaled_i16(dy, k);
      if (!sx || !sy) return std::nullopt;
      const bool fit_bytes = *sx >= -128 && *sx <= 127 && *sy >= -128 && *sy <= 127;
      const std::uint16_t new_flags =
          words || !fit_bytes ? flags | detail::kArg1And2AreWords : flags;
      base::put_u16(out, new_flags);
      base::put_u16(out, *component);
      if (new_flags & detail::kArg1And2AreWords) {
        put_i16(out, *sx);
        put_i16(out, *sy);
      } else {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(*sx)));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(*sy)));
      }
    } else {
      base::put_bytes(out, glyph.subspan(pos, transform - pos));
    }
    base::put_bytes(out, glyph.subspan(transform, pos + size - transform));
    pos += size;
  } while (flags & detail::kMoreComponents);
  if (flags & kWeHaveInstructions) {
    const auto length = base::read_u16(glyph, pos);
    if (!length || !base::fits(glyph.size(), pos + 2, *length)) return std::nullopt;
    base::put_bytes(out, glyph.subspan(pos, 2 + std::size_t{*length}));
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> scale_glyph(Bytes glyph, double k) {
  if (glyph.empty()) return std::vector<std::uint8_t>{};
  if (glyph.size() < 10) return std::nullopt;
  return static_cast<std::int16_t>(base::load_be16(glyph, 0)) >= 0
             ? scale_simple_glyph(glyph, k)
             : scale_composite_glyph(glyph, k);
}

// The glyph ranges of a loca table that leaves no doubt where each glyph
// lies: a known offset format, an entry for every glyph and the end,
// offsets that never decrease and stay inside glyf. Readers repair other
// tables each their own way (a long table marked short, an offset past
// the end), and a glyph read otherwise than they read it would be lost.
std::optional<std::vector<detail::GlyphRange>> checked_loca(Bytes loca, std::uint16_t glyph_count,
                                                            std::uint16_t format, std::size_t glyf_size) {
  if (format > 1) return std::nullopt;
  const bool long_offsets = format == 1;
  std::vector<detail::GlyphRange> ranges;
  ranges.reserve(glyph_count);
  std::uint64_t last = 0;
  for (std::uint32_t g = 0; g <= glyph_count; ++g) {
    const auto at = detail::loca_entry(loca, g, long_offsets);
    if (!at || *at < last || *at > glyf_size) return std::nullopt;
    if (g > 0) ranges.push_back({last, *at});
    last = *at;
  }
  return ranges;
}

// glyf of every glyph scaled by `k` (each glyph padded to an even length)
// and its loca: short offsets when they reach (`long_offsets` false), else
// long ones.
bool scale_glyphs(Bytes glyf, std::span<const detail::GlyphRange> ranges, double k,
                  std::vector<std::uint8_t>& new_glyf, std::vector<std::uint8_t>& new_loca, bool& long_offsets) {
  new_glyf.reserve(glyf.size() + glyf.size() / 4);
  std::vector<std::uint32_t> offsets;
  offsets.reserve(ranges.size() + 1);
  for (const detail::GlyphRange& r : ranges) {
    offsets.push_back(static_cast<std::uint32_t>(new_glyf.size()));
    if (r.empty()) continue;
    const auto scaled = scale_glyph(glyf.subspan(r.start, r.end - r.start), k);
    if (!scaled) return false;
    base::put_bytes(new_glyf, *scaled);
    if (new_glyf.size() % 2) new_glyf.push_back(0);
    if (new_glyf.size() > 0xFFFFFFFFu) return false;
  }
  offsets.push_back(static_cast<std::uint32_t>(new_glyf.size()));
  long_offsets = new_glyf.size() > 2 * std::uint64_t{0xFFFF};
  new_loca.reserve((long_offsets ? 4 : 2) * offsets.size());
  for (const std::uint32_t at : offsets) {
    if (long_offsets) {
      base::put_u32(new_loca, at);
    } else {
      base::put_u16(new_loca, static_cast<std::uint16_t>(at / 2));
    }
  }
  return true;
}

std::vector<std::uint8_t> table_copy(const Face& face, const Tag& tag) {
  const auto t = face.lookup_table(tag);
  return t ? std::vector<std::uint8_t>(t->begin(), t->end()) : std::vector<std::uint8_t>{};
}

// The measures of OS/2, post and cvt in the new units.
void scale_measure_tables(std::vector<SfntTable>& tables, double k) {
  for (SfntTable& t : tables) {
    if (t.tag == make_tag("OS/2")) {
      scale_field(t.bytes, 2, k);  // xAvgCharWidth
      for (std::size_t pos = 10; pos <= 28; pos += 2)
        scale_field(t.bytes, pos, k);  // sub/superscript, strikeout
      for (std::size_t pos : {68, 70, 72})
        scale_field(t.bytes, pos, k);     // typographic ascender, descender, gap
      scale_field(t.bytes, 74, k, true);  // usWinAscent
      scale_field(t.bytes, 76, k, true);  // usWinDescent
      if (t.bytes.size() >= 2 && base::load_be16(t.bytes, 0) >= 2) {
        scale_field(t.bytes, 86, k);  // sxHeight
        scale_field(t.bytes, 88, k);  // sCapHeight
      }
    } else if (t.tag == make_tag("post")) {
      scale_field(t.bytes, 8, k);   // underlinePosition
      scale_field(t.bytes, 10, k);  // underlineThickness
    } else if (t.tag == make_tag("cvt ")) {
      // The control values are outline distances the hinting reads.
      for (std::size_t pos = 0; pos + 2 <= t.bytes.size(); pos += 2) scale_field(t.bytes, pos, k);
    }
  }
}

// A cmap table of `characters` in a (3, 1) subtable and every record of
// `old` (none: no cmap yet), the records in platform and encoding order;
// the old table follows the new subtable whole, its records' offsets moved
// by where it lands. None for a damaged old header or too large a table.
std::optional<std::vector<std::uint8_t>> cmap_with(std::optional<Bytes> old,
                                                   const UnicodeToGlyph& characters) {
  auto subtable = build_cmap_subtable(characters);
  if (!subtable) return std::nullopt;
  struct Record {
    std::uint16_t platform, encoding;
    std::uint64_t offset;  // in the new table
  };
  std::vector<Record> records;
  std::uint64_t count = 1;
  if (old) {
    const auto n = base::read_u16(*old, 2);
    if (!n || !base::fits(old->size(), 4, 8 * std::uint64_t{*n})) return std::nullopt;
    count += *n;
  }
  const std::uint64_t ours = 4 + 8 * count;
  const std::uint64_t old_at = ours + subtable->size();
  records.push_back({3, 1, ours});
  if (old) {
    for (std::uint64_t i = 0; i + 1 < count; ++i) {
      const std::size_t at = 4 + 8 * i;
      records.push_back({static_cast<std::uint16_t>(base::load_be16(*old, at)),
                         static_cast<std::uint16_t>(base::load_be16(*old, at + 2)),
                         old_at + base::load_be32(*old, at + 4)});
    }
  }
  if (count > 0xFFFF || old_at + (old ? old->size() : 0) > 0xFFFFFFFFu) return std::nullopt;
  std::ranges::stable_sort(records, [](const Record& a, const Record& b) {
    return std::pair(a.platform, a.encoding) < std::pair(b.platform, b.encoding);
  });
  std::vector<std::uint8_t> out;
  base::put_u16(out, 0);
  base::put_u16(out, static_cast<std::uint16_t>(count));
  for (const Record& r : records) {
    base::put_u16(out, r.platform);
    base::put_u16(out, r.encoding);
    base::put_u32(out, static_cast<std::uint32_t>(r.offset));
  }
  base::put_bytes(out, *subtable);
  if (old) base::put_bytes(out, *old);
  return out;
}

// The hmtx table of every glyph in the new units: the asked-for advances,
// the others and all side bearings scaled by `k`; hhea's widest advance
// and metric count are set to match.
std::vector<std::uint8_t> fitted_hmtx(const Face& face, std::vector<std::uint8_t>& hhea,
                                      std::uint16_t glyph_count,
                                      const std::map<std::uint16_t, double>& wanted, int new_units,
                                      double k) {
  const auto hmtx = face.lookup_table(make_tag("hmtx")).value_or(Bytes{});
  const std::uint32_t metrics = base::load_be16(hhea, 34);
  std::vector<std::uint16_t> advances_out;
  std::vector<std::int16_t> bearings;
  advances_out.reserve(glyph_count);
  bearings.reserve(glyph_count);
  std::uint16_t widest = 0;
  for (std::uint32_t g = 0; g < glyph_count; ++g) {
    const std::uint64_t last = metrics == 0 ? 0 : metrics - 1;
    const std::uint16_t own =
        base::read_u16(hmtx, 4 * std::min<std::uint64_t>(g, last)).value_or(0);
    const std::int16_t lsb =
        base::read_i16(hmtx, g < metrics ? 4 * std::uint64_t{g} + 2
                                         : 4 * std::uint64_t{metrics} + 2 * (g - metrics))
            .value_or(0);
    const auto w = wanted.find(static_cast<std::uint16_t>(g));
    const double advance = std::clamp(
        std::nearbyint(w != wanted.end() ? w->second * new_units : own * k), 0.0, 65535.0);
    widest = std::max(widest, static_cast<std::uint16_t>(advance));
    advances_out.push_back(static_cast<std::uint16_t>(advance));
    bearings.push_back(scaled_i16(lsb, k).value_or(lsb));
  }
  // The glyphs at the end that share the last advance keep only their
  // side bearings, as the format allows.
  std::size_t full = advances_out.size();
  while (full > 1 && advances_out[full - 2] == advances_out.back()) --full;
  std::vector<std::uint8_t> new_hmtx;
  new_hmtx.reserve(4 * full + 2 * (advances_out.size() - full));
  for (std::size_t g = 0; g < advances_out.size(); ++g) {
    if (g < full) base::put_u16(new_hmtx, advances_out[g]);
    put_i16(new_hmtx, bearings[g]);
  }
  base::patch_u16(hhea, 10, widest);
  base::patch_u16(hhea, 34, static_cast<std::uint16_t>(full));
  return new_hmtx;
}

// Whether the rewritten program reads back with the advances and
// characters asked for.
bool reads_back(std::span<const std::uint8_t> out, const Face& face, std::uint16_t glyph_count,
                int new_units, const std::map<std::uint16_t, double>& wanted, bool new_cmap,
                const UnicodeToGlyph& characters) {
  auto check = Face::borrow(out, 0);
  if (!check || check->glyph_count() != glyph_count || check->units_per_em() != new_units)
    return false;
  for (const auto& [glyph, em] : wanted) {
    if (is_whole(em * new_units) && check->glyph_advance(glyph) != std::nearbyint(em * new_units))
      return false;
  }
  if (new_cmap) {
    for (const auto& [c, glyph] : characters) {
      if (check->glyph_for_char(c) != glyph) return false;
    }
  }
  // And whatever outlines the program gave, it must still give: a damaged
  // program can read past a table into what follows it, which the
  // rewriting moves.
  if (OutlineFace::open(face) && !OutlineFace::open(*check)) return false;
  return true;
}

}  // namespace program_fit_detail

std::optional<std::vector<std::uint8_t>> fit_program(std::span<const std::uint8_t> font,
                                                     const ProgramFit& fit) {
  using namespace program_fit_detail;
  if (is_collection(font)) return std::nullopt;
  auto face = Face::borrow(font, 0);
  if (!face) return std::nullopt;
  const std::uint16_t glyph_count = face->glyph_count();
  const int units = face->units_per_em();
  std::map<std::uint16_t, double> wanted;
  for (const auto& [glyph, em] : fit.advances) {
    if (glyph < glyph_count && std::isfinite(em) && em >= 0 && em * kLargestScaledUnits <= 65535)
      wanted.emplace(glyph, em);
  }
  UnicodeToGlyph characters;
  for (const auto& [c, glyph] : fit.characters) {
    if (c <= 0xFFFF && glyph != 0 && glyph < glyph_count) characters.emplace(c, glyph);
  }
  const auto whole_at = [&](int u) {
    return std::ranges::all_of(wanted, [u](const auto& w) { return is_whole(w.second * u); });
  };
  const bool new_advances = !std::ranges::all_of(wanted, [&](const auto& w) {
    return is_whole(w.second * units) &&
           face->glyph_advance(w.first) == std::nearbyint(w.second * units);
  });
  // A program that maps characters already answers for them (the lookup
  // and a reader that picks another of its subtables could disagree with
  // a new one): only a program without Unicode subtable takes a cmap.
  const bool new_cmap = !characters.empty() &&
                        std::ranges::none_of(face->cmap_subtables(), &CmapSubtable::is_unicode) &&
                        !std::ranges::all_of(characters, [&](const auto& c) {
                          return face->glyph_for_char(c.first) == c.second;
                        });
  if (!new_advances && !new_cmap) return std::nullopt;

  const bool cff = face->sfnt_version() == kOpenTypeCff;
  const auto glyf = face->lookup_table(make_tag("glyf"));
  const auto loca = face->lookup_table(make_tag("loca"));
  int new_units = units;
  if (new_advances && !cff && glyf && loca && !whole_at(units)) {
    // The size nearest the program's own (the larger of two as near) that
    // holds every width exactly, so that the points move least and the
    // glyphs take about the bytes they took; none: the widths are rounded
    // at the program's size.
    int best = 0;
    for (int u = 1000; u <= kLargestScaledUnits; u += 1000) {
      if (whole_at(u) && (best == 0 || std::abs(u - units) <= std::abs(best - units))) best = u;
    }
    if (best != 0) new_units = best;
  }
  auto hhea = table_copy(*face, make_tag("hhea"));
  auto head = table_copy(*face, make_tag("head"));
  if (hhea.size() < 36 || head.size() < 54) return std::nullopt;
  base::patch_u32(head, 8, 0);
  // The glyphs in the new units; a program whose glyphs cannot all be
  // read for certain keeps its size and takes the widths rounded to it.
  std::vector<std::uint8_t> new_glyf, new_loca;
  bool long_offsets = false;
  if (new_units != units) {
    const auto ranges = checked_loca(*loca, glyph_count, base::load_be16(head, 50), glyf->size());
    if (!ranges ||
        !scale_glyphs(*glyf, *ranges, static_cast<double>(new_units) / units, new_glyf, new_loca,
                      long_offsets))
      new_units = units;
  }
  const double k = static_cast<double>(new_units) / units;
  std::vector<SfntTable> tables;
  if (new_advances) {
    tables.push_back(
        {make_tag("hmtx"), fitted_hmtx(*face, hhea, glyph_count, wanted, new_units, k)});
  }
  if (new_cmap) {
    auto cmap = cmap_with(face->lookup_table(make_tag("cmap")), characters);
    if (!cmap) return std::nullopt;
    tables.push_back({make_tag("cmap"), std::move(*cmap)});
  }
  const auto rewritten = [&](const Tag& tag) {
    return std::ranges::any_of(tables, [&](const SfntTable& t) { return t.tag == tag; });
  };
  if (new_units == units) {
    for (const auto& [tag, range] : face->tables()) {
      // hdmx and LTSH hold what the old advances give at pixel sizes.
      const bool stale = new_advances && (tag == make_tag("hdmx") || tag == make_tag("LTSH"));
      if (stale || rewritten(tag) || tag == make_tag("head") || tag == make_tag("hhea")) continue;
      tables.push_back({tag, table_copy(*face, tag)});
    }
  } else {
    base::patch_u16(head, 18, static_cast<std::uint16_t>(new_units));
    for (std::size_t pos = 36; pos <= 42; pos += 2) scale_field(head, pos, k);  // the font's box
    base::patch_u16(head, 50, long_offsets ? 1 : 0);
    for (std::size_t pos : {4, 6, 8, 12, 14, 16, 22}) scale_field(hhea, pos, k);
    tables.push_back({make_tag("glyf"), std::move(new_glyf)});
    tables.push_back({make_tag("loca"), std::move(new_loca)});
    // Tables whose numbers the scaling would leave in the old units
    // (kerning, positioning, vertical and device metrics) are left out.
    for (const Tag& tag :
         {make_tag("cmap"), make_tag("name"), make_tag("maxp"), make_tag("post"), make_tag("OS/2"),
          make_tag("cvt "), make_tag("fpgm"), make_tag("prep"), make_tag("gasp")}) {
      if (face->tables().contains(tag) && !rewritten(tag))
        tables.push_back({tag, table_copy(*face, tag)});
    }
    scale_measure_tables(tables, k);
  }
  tables.push_back({make_tag("head"), std::move(head)});
  tables.push_back({make_tag("hhea"), std::move(hhea)});
  std::uint64_t total = 12 + 16 * tables.size();
  for (const auto& t : tables) total += (t.bytes.size() + 3) & ~std::uint64_t{3};
  if (total > 0xFFFFFFFFu) return std::nullopt;
  std::vector<std::uint8_t> out =
      assemble_font(std::move(tables), cff ? kOpenTypeCff : kTrueTypeSfntVersion);

  // The result must read back with the advances and characters asked for.
  if (!reads_back(out, *face, glyph_count, new_units, wanted, new_cmap, characters))
    return std::nullopt;
  return out;
}

}  // namespace ofd::fonts
