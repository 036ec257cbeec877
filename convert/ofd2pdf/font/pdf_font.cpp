#include "convert/ofd2pdf/font/pdf_font.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "base/byte_order.h"
#include "base/utf16.h"
#include "convert/ofd2pdf/limits.h"
#include "fonts/cff/cff_cid.h"
#include "fonts/sfnt/name.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/subset/truetype_subset.h"
#include "render/text/glyph_outline.h"

namespace ofd::ofd2pdf {

namespace {

// The sfnt version of a face with CFF outlines: "OTTO".
constexpr std::uint32_t kOttoVersion = 0x4F54544F;

// bfchar blocks of a CMap hold at most 100 mappings (ISO 32000-1, 9.10.3).
constexpr std::size_t kBfcharBlock = 100;

// value / units per em x 1000, rounded half away from zero.
std::int64_t per_mille(double value, double units_per_em) {
  if (!(units_per_em > 0)) units_per_em = 1000;  // a damaged head; keep the font units
  return static_cast<std::int64_t>(std::round(value / units_per_em * 1000.0));
}

void append_utf16_hex(std::string& out, std::uint32_t ch) {
  const base::Utf16Units units = base::utf16_units(ch);
  for (std::size_t i = 0; i < units.count; ++i) out += fmt::format("{:04X}", units.unit[i]);
}

// Characters a PostScript font name may hold (printable ASCII but the
// delimiters of PostScript and PDF syntax); its longest length is
// kMaxPostScriptName.
bool postscript_name_char(char c) {
  return c > ' ' && c < 0x7F && std::string_view("[](){}<>/%").find(c) == std::string_view::npos;
}

std::string postscript_name_of(std::string_view text) {
  std::string out;
  for (char c : text)
    if (postscript_name_char(c) && out.size() < kMaxPostScriptName) out += c;
  return out;
}

// The font's PostScript name (name ID 6, a Unicode record first, else the
// Macintosh Roman one), else its family name without blanks, cut to what a
// PostScript name may hold; empty when the font names neither.
std::string font_postscript_name(const render::LoadedFont& font) {
  std::string family;
  std::string mac;
  for (const fonts::NameRecord& record : font.face.name_records()) {
    if (record.name_id != 6 && record.name_id != 1) continue;
    std::string text;
    if (auto utf8 = fonts::decode_name_utf16(record)) {
      text = postscript_name_of(*utf8);
    } else if (record.platform_id == 1 && record.encoding_id == 0) {
      text = postscript_name_of(std::string_view(reinterpret_cast<const char*>(record.bytes.data()),
                                                 record.bytes.size()));
      if (record.name_id == 6) {
        if (mac.empty()) mac = text;
        continue;
      }
    }
    if (text.empty()) continue;
    if (record.name_id == 6) return text;
    if (family.empty()) family = text;
  }
  return mac.empty() ? family : mac;
}

// The tag of a subset: six upper-case letters from a hash of the program,
// the glyphs kept and the resource name, so different subsets of one file
// get different tags and the same conversion the same ones.
std::string subset_tag(const PdfFontEntry& entry) {
  std::uint64_t h = render::content_hash(*entry.font);
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  };
  for (const auto& [glyph, ch] : entry.used) mix(glyph);
  for (char c : entry.name) mix(static_cast<unsigned char>(c));
  std::string tag(6, 'A');
  for (char& c : tag) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

// The height of capital letters in font units: the OS/2 table's
// sCapHeight (version 2 on), else the top of the glyph of 'H', else the
// ascender.
double cap_height_units(const render::LoadedFont& font) {
  if (auto os2 = font.face.lookup_table(fonts::make_tag("OS/2"))) {
    const auto version = base::read_u16(*os2, 0);
    const auto cap = base::read_i16(*os2, 88);
    if (version && *version >= 2 && cap && *cap > 0) return *cap;
  }
  if (auto glyph = render::glyph_for_char(font, 'H')) {
    if (auto outline = render::cached_glyph_outline(font, *glyph); outline && !outline->segments.empty()) {
      double top = outline->segments.front().y;
      for (const fonts::OutlineSegment& seg : outline->segments) top = std::max({top, seg.y, seg.y1, seg.y2});
      if (top > 0) return top;
    }
  }
  return font.face.hhea().ascender;
}

// The dominant vertical stem width in 1/1000 em, which TrueType programs do
// not record: estimated from the weight class (400 when unknown) as
// 50 + (weight / 65)^2, 88 for a regular weight and 166 for bold.
std::int64_t stem_v(const render::LoadedFont& font) {
  const auto os2 = font.face.os2();
  const double weight = os2 && os2->weight_class > 0 ? std::min<double>(os2->weight_class, 1000) : 400;
  return static_cast<std::int64_t>(std::round(50 + (weight / 65) * (weight / 65)));
}

PdfDict cid_system_info() {
  return PdfDict()
      .set("Registry", literal_string("Adobe"))
      .set("Ordering", literal_string("Identity"))
      .set("Supplement", PdfValue::integer(0));
}

}  // namespace

std::int64_t pdf_glyph_width(const render::LoadedFont& font, std::uint32_t glyph) {
  auto advance = glyph <= 0xFFFF ? font.face.glyph_advance(static_cast<std::uint16_t>(glyph))
                                 : std::nullopt;
  return advance ? per_mille(*advance, font.units_per_em) : 0;
}

bool is_opentype_cff(std::span<const std::uint8_t> program) {
  return program.size() >= 4 && std::memcmp(program.data(), "OTTO", 4) == 0;
}

std::optional<std::vector<std::uint8_t>> cid_cff_of_opentype(std::span<const std::uint8_t> program) {
  if (program.size() < 12 || !is_opentype_cff(program)) return std::nullopt;
  std::size_t count = base::load_be16(program, 4);
  count = std::min(count, (program.size() - 12) / 16);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = program.data() + 12 + i * 16;
    if (std::memcmp(record, "CFF ", 4) != 0) continue;
    std::uint64_t offset = base::load_be32(program, 12 + i * 16 + 8);
    std::uint64_t length = base::load_be32(program, 12 + i * 16 + 12);
    if (offset + length > program.size()) return std::nullopt;
    return fonts::build_cid_font(program.subspan(offset, length));
  }
  return std::nullopt;
}

bool face_is_opentype_cff(const render::LoadedFont& font) {
  return font.face.sfnt_version() == kOttoVersion;
}

const std::optional<std::vector<std::uint8_t>>& entry_cid_cff(PdfFontEntry& entry) {
  if (!entry.cid_cff) {
    const render::LoadedFont& font = *entry.font;
    if (!fonts::is_collection(*font.data)) {
      entry.cid_cff = cid_cff_of_opentype(*font.data);
    } else if (auto table = font.face.lookup_table(fonts::make_tag("CFF "));
               table && face_is_opentype_cff(font)) {
      entry.cid_cff = fonts::build_cid_font(*table);
    } else {
      entry.cid_cff = std::optional<std::vector<std::uint8_t>>();
    }
  }
  return *entry.cid_cff;
}

std::vector<std::uint8_t> standalone_opentype_face(const render::LoadedFont& font) {
  std::vector<fonts::SfntTable> tables;
  std::span<const std::uint8_t> file(*font.data);
  for (const auto& [tag, range] : font.face.tables())
    tables.push_back({tag, {file.begin() + static_cast<std::ptrdiff_t>(range.offset),
                            file.begin() + static_cast<std::ptrdiff_t>(range.offset + range.length)}});
  // This face has CFF outlines: the file carries their version.
  return fonts::assemble_font(std::move(tables), 0x4F54544F /* "OTTO" */);
}

bool cff_unusable(std::span<const std::uint8_t> program) {
  return is_opentype_cff(program) && !cid_cff_of_opentype(program);
}

std::string to_unicode_cmap(const std::string& name,
                            const std::map<std::uint32_t, std::uint32_t>& used) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n";
  out += "/CMapName ";
  append_pdf_name(out, name);
  out +=
      " def\n"
      "/CMapType 0 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = used.begin();
  while (it != used.end()) {
    std::size_t n = std::min<std::size_t>(kBfcharBlock, static_cast<std::size_t>(
                                                            std::distance(it, used.end())));
    out += fmt::format("{} beginbfchar\n", n);
    for (std::size_t i = 0; i < n; ++i, ++it) {
      out += fmt::format("<{:04X}> <", it->first & 0xFFFF);
      append_utf16_hex(out, it->second);
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return out;
}

std::int32_t embed_pdf_font(PdfWriter& writer, ObjectNumbers& numbers, PdfFontEntry& entry) {
  const std::int32_t type0 = numbers.take();
  const std::int32_t cid_font = numbers.take();
  const std::int32_t descriptor = numbers.take();
  const std::int32_t font_file = numbers.take();
  const std::int32_t to_unicode = numbers.take();
  const render::LoadedFont& font = *entry.font;
  std::span<const std::uint8_t> whole(*font.data);

  // The program and how CIDs reach its glyphs.
  bool cff = face_is_opentype_cff(font);
  std::span<const std::uint8_t> program = whole;
  std::vector<std::uint8_t> rebuilt;
  std::optional<std::map<std::uint16_t, std::uint16_t>> cid_to_gid;  // none: /Identity
  const char* file3_subtype = "OpenType";
  if (cff) {
    if (const auto& cid = entry_cid_cff(entry)) {
      program = *cid;
      file3_subtype = "CIDFontType0C";
    } else if (fonts::is_collection(whole)) {
      // A collection is no OpenType font program: the face on its own.
      rebuilt = standalone_opentype_face(font);
      program = rebuilt;
    }
  } else {
    bool collection = fonts::is_collection(whole);
    std::vector<std::uint16_t> glyphs;
    if (collection && entry.embed_whole) {
      // A collection is no FontFile2: every glyph of the face, in order.
      for (std::uint32_t g = 0; g < font.face.glyph_count(); ++g)
        glyphs.push_back(static_cast<std::uint16_t>(g));
    } else if (!entry.embed_whole) {
      for (const auto& [g, ch] : entry.used) glyphs.push_back(static_cast<std::uint16_t>(g));
    }
    if (!glyphs.empty()) {
      if (auto subset = fonts::subset_truetype_glyphs(whole, font.face_index, glyphs)) {
        rebuilt = std::move(subset->data);
        program = rebuilt;
        bool identity = std::all_of(subset->old_to_new.begin(), subset->old_to_new.end(),
                                    [](const auto& p) { return p.first == p.second; });
        if (!identity || !entry.embed_whole) cid_to_gid = std::move(subset->old_to_new);
      }
    }
  }

  // The font's own name, with the subset tag when only some of its glyphs
  // are kept; the resource name when the font names itself nowhere. A
  // Type0 font over a CFF CIDFont adds the encoding's name.
  const bool subset = !cff && !entry.embed_whole && cid_to_gid.has_value();
  std::string base_font = font_postscript_name(font);
  if (base_font.empty()) base_font = entry.name;
  if (subset) base_font = subset_tag(entry) + "+" + base_font;
  writer.write_object(type0, PdfDict()
                                 .set("Type", pdf_name("Font"))
                                 .set("Subtype", pdf_name("Type0"))
                                 .set("BaseFont", pdf_name(cff ? base_font + "-Identity-H" : base_font))
                                 .set("Encoding", pdf_name("Identity-H"))
                                 .set("DescendantFonts", PdfArray{PdfRef{cid_font}})
                                 .set("ToUnicode", PdfRef{to_unicode}));

  PdfDict cid;
  cid.set("Type", pdf_name("Font"));
  cid.set("Subtype", pdf_name(cff ? "CIDFontType0" : "CIDFontType2"));
  cid.set("BaseFont", pdf_name(base_font));
  cid.set("CIDSystemInfo", cid_system_info());
  cid.set("FontDescriptor", PdfRef{descriptor});
  if (cid_to_gid) {
    std::int32_t map_number = numbers.take();
    std::uint32_t last = entry.used.empty() ? 0 : entry.used.rbegin()->first;
    if (entry.embed_whole && font.face.glyph_count() > 0) last = font.face.glyph_count() - 1u;
    std::vector<std::uint8_t> map(2 * (std::size_t{last} + 1), 0);
    for (const auto& [old_id, new_id] : *cid_to_gid) {
      if (old_id > last) continue;
      map[2 * old_id] = static_cast<std::uint8_t>(new_id >> 8);
      map[2 * old_id + 1] = static_cast<std::uint8_t>(new_id & 0xFF);
    }
    writer.write_stream(map_number, PdfDict(), map);
    cid.set("CIDToGIDMap", PdfRef{map_number});
  } else if (!cff) {
    cid.set("CIDToGIDMap", pdf_name("Identity"));
  }
  PdfArray widths;
  for (const auto& [c, ch] : entry.used) {
    auto g = entry.glyph_map.find(c);
    const std::int64_t w = pdf_glyph_width(font, g == entry.glyph_map.end() ? 0 : g->second);
    if (w == 0) continue;
    widths.push_back(PdfValue::integer(c));
    widths.push_back(PdfValue::integer(c));
    widths.push_back(PdfValue::integer(w));
  }
  cid.set("W", std::move(widths));
  writer.write_object(cid_font, cid);

  const fonts::HeadTable& head = font.face.head();
  const double upem = font.units_per_em;
  writer.write_object(
      descriptor,
      PdfDict()
          .set("Type", pdf_name("FontDescriptor"))
          .set("FontName", pdf_name(base_font))
          .set("Flags", PdfValue::integer(4))
          .set("FontBBox", PdfArray{PdfValue::integer(per_mille(head.x_min, upem)),
                                    PdfValue::integer(per_mille(head.y_min, upem)),
                                    PdfValue::integer(per_mille(head.x_max, upem)),
                                    PdfValue::integer(per_mille(head.y_max, upem))})
          .set("ItalicAngle", PdfValue::integer(0))
          .set("Ascent", PdfValue::integer(per_mille(font.face.hhea().ascender, upem)))
          .set("Descent", PdfValue::integer(per_mille(font.face.hhea().descender, upem)))
          .set("CapHeight", PdfValue::integer(per_mille(cap_height_units(font), upem)))
          .set("StemV", PdfValue::integer(stem_v(font)))
          .set(cff ? "FontFile3" : "FontFile2", PdfRef{font_file}));

  PdfDict file;
  if (cff) file.set("Subtype", pdf_name(file3_subtype));
  // A TrueType program's stream says how long the program is (Length1):
  // readers that check or re-embed the font read it.
  if (!cff) file.set("Length1", PdfValue::integer(static_cast<std::int64_t>(program.size())));
  writer.write_stream(font_file, file, program);
  writer.write_stream(to_unicode, PdfDict().set("Type", pdf_name("CMap")),
                      to_unicode_cmap(entry.name, entry.used));
  return type0;
}

}  // namespace ofd::ofd2pdf
