#include "convert/pdf2ofd/fonts/unicode_recovery.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/utf8.h"
#include "convert/pdf2ofd/fonts/code_resolution.h"
#include "convert/pdf2ofd/fonts/encoding_tables.h"
#include "convert/pdf2ofd/fonts/gb_tables.h"
#include "convert/pdf2ofd/fonts/japan1_table.h"
#include "convert/pdf2ofd/fonts/simple_encodings.h"
#include "core/xml/text_encoding.h"

namespace ofd::pdf2ofd {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string utf8_text(std::uint32_t u) {
  std::string out;
  base::append_utf8(out, static_cast<char32_t>(u));
  return out;
}

bool is_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The low 16 bits of the entry whose upper 16 bits are `key`.
template <std::size_t N>
std::optional<std::uint32_t> table_value(const std::array<std::uint32_t, N>& table, std::uint32_t key) {
  const auto it = std::lower_bound(table.begin(), table.end(), key << 16,
                                   [](std::uint32_t entry, std::uint32_t k) { return (entry >> 16) < (k >> 16); });
  if (it == table.end() || (*it >> 16) != key) return std::nullopt;
  return *it & 0xFFFF;
}

double width_entry(const PdfFontInfo& font, std::uint32_t code) {
  if (code <= 0xFFFF) {
    if (const auto it = font.widths.find(static_cast<std::uint16_t>(code)); it != font.widths.end())
      return it->second;
  }
  return font.default_width;
}

std::uint16_t face_glyph(const SharedFace& face, std::uint32_t u) {
  if (!face) return 0;
  return face->glyph_for_char(static_cast<char32_t>(u)).value_or(0);
}

char32_t first_char(const std::string& text) {
  return base::decode_utf8(text, 0).code;
}

// A Unicode-coded glyph of a composite font (UniGB and GB byte CMaps).
DecodedGlyph unicode_coded(const PdfFontInfo& font, std::uint32_t u, bool has_glyph) {
  DecodedGlyph g;
  g.text = utf8_text(u);
  g.glyph_id = face_glyph(font.substitute_face, u);
  g.width = unicode_glyph_width(font, u, g.glyph_id);
  g.has_glyph = has_glyph;
  return g;
}

// The procedure name the base encoding of a Type 3 font gives a code its
// Differences leave alone, where the font has a procedure of that name:
// "hyphen" for 0x2D, as pdftoppm and MuPDF find the glyph. The name of
// StandardEncoding where it stands for the code's character, else any
// procedure name that does. None without an encoding or such a procedure.
std::optional<std::string> type3_encoding_name(const PdfFontInfo& font, std::uint8_t b) {
  if (!font.has_encoding || font.differences.contains(b)) return std::nullopt;
  const auto& procedures = font.type3->glyph_index;
  const std::optional<std::string_view> standard = standard_encoding_name(b);
  std::optional<std::uint32_t> u;
  if (font.base_encoding == 1) {
    u = winansi_high_to_unicode(b);
  } else if (font.base_encoding == 2) {
    u = macroman_high_to_unicode(b);
  } else if (standard) {
    u = glyph_name_character(*standard);
  }
  if (!u) return std::nullopt;
  if (standard && glyph_name_character(*standard) == u && procedures.contains(std::string(*standard)))
    return std::string(*standard);
  for (const auto& entry : procedures) {
    if (glyph_name_character(entry.first) == u) return entry.first;
  }
  return std::nullopt;
}

std::vector<DecodedGlyph> decode_type3(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  std::vector<DecodedGlyph> out;
  out.reserve(bytes.size());
  for (const std::uint8_t b : bytes) {
    std::optional<std::string> name;
    if (const auto it = font.differences.find(b); it != font.differences.end()) {
      name = it->second;
    } else if (const auto u = tex_ot1_to_unicode(b); u && is_scalar_value(*u)) {
      name = utf8_text(*u);
    }
    if (!name || !font.type3->glyph_index.contains(*name)) {
      if (auto encoded = type3_encoding_name(font, b)) name = std::move(encoded);
    }
    DecodedGlyph g;
    const auto proc = name ? font.type3->glyph_index.find(*name) : font.type3->glyph_index.end();
    if (proc != font.type3->glyph_index.end()) {
      g.glyph_id = proc->second;
      g.has_glyph = true;
    }
    // A code whose glyph has no procedure draws nothing, but reads as its
    // name (else its code) all the same, as text extractors read it.
    if (name) {
      std::optional<std::uint32_t> u = glyph_name_character(*name);
      if (!u) u = tex_ot1_to_unicode(b);
      if (u && is_scalar_value(*u)) g.text = utf8_text(*u);
    }
    // The font's own ToUnicode says more than a glyph name: Type 3 fonts
    // name their procedures freely ("g1", "a12").
    if (const auto mapped = font.to_unicode.find(b); mapped != font.to_unicode.end() && !mapped->second.empty())
      g.text = mapped->second;
    // A byte 32 with neither procedure nor text is the space every simple
    // encoding reads there (fonts leave the space without a glyph).
    if (!g.has_glyph && !g.text && b == 32) g.text = " ";
    g.width = width_entry(font, b);
    g.word_space_code = b == 32;
    out.push_back(std::move(g));
  }
  return out;
}

// UCS-2 or UTF-16 code units: in a UTF16 CMap a high surrogate followed
// by a low one is one character (its four-byte code); any other surrogate
// is U+FFFD.
std::vector<DecodedGlyph> decode_unigb(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  std::vector<DecodedGlyph> out;
  out.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t i) { return (std::uint32_t{bytes[i]} << 8) | bytes[i + 1]; };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = unit(i);
    if (font.utf16_cmap && u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    if (is_surrogate(u)) u = kReplacement;
    out.push_back(unicode_coded(font, u, u != kReplacement));
  }
  return out;
}

std::vector<DecodedGlyph> decode_gb_bytes(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  std::vector<DecodedGlyph> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(unicode_coded(font, lead, true));
      out.back().word_space_code = lead == 32;
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) break;
    if (const auto u = gbk_to_unicode(lead, bytes[i + 1])) {
      out.push_back(unicode_coded(font, *u, true));
    } else {
      DecodedGlyph g;
      g.text = utf8_text(kReplacement);
      g.glyph_id = 0;
      g.width = 1000;
      g.has_glyph = false;
      out.push_back(std::move(g));
    }
    i += 2;
  }
  return out;
}

// The length of the Shift-JIS or EUC-JP code at the start of `rest`
// (not empty): the lead byte says it, whatever follows.
std::size_t japanese_code_length(std::span<const std::uint8_t> rest, bool sjis) {
  const std::uint8_t lead = rest[0];
  if (sjis) return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
  if (lead == 0x8F) return 3;
  return lead == 0x8E || (lead >= 0xA1 && lead <= 0xFE) ? 2 : 1;
}

// The Adobe-Japan1 CID of a Shift-JIS or EUC-JP code of `n` bytes whose
// character is `u` (none when not known): the one-byte Latin codes and the
// half-width katakana by the ranges every such CMap gives them (0x20-0x7E
// from CID 231, or from 1 in the proportional CMaps; 0xA0-0xDF, in EUC
// after 0x8E, from 326); a two-byte code the CID of its character, one
// of the two-byte range from 633 the CMaps give those codes.
std::optional<std::uint32_t> japanese_code_cid(const PdfFontInfo& font, std::span<const std::uint8_t> code,
                                               std::optional<char32_t> u) {
  const bool sjis = font.cmap_family == CmapFamily::SjisBytes;
  if (code.size() == 1 && code[0] >= 0x20 && code[0] <= 0x7E)
    return (font.proportional_latin_cmap ? 1u : 231u) + (code[0] - 0x20u);
  std::uint8_t kana = 0;
  if (sjis && code.size() == 1) kana = code[0];
  if (!sjis && code.size() == 2 && code[0] == 0x8E) kana = code[1];
  if (kana >= 0xA0 && kana <= 0xDF) return 326u + (kana - 0xA0u);
  if (code.size() != 2 || !u) return std::nullopt;
  const std::optional<std::uint16_t> cid = japan1_unicode_to_cid(*u);
  if (!cid || *cid < 633) return std::nullopt;
  return *cid;
}

// Japanese byte CMaps (RKSJ, EUC): each code decodes to its one character;
// one that does not (or is cut off at the end) is U+FFFD without glyph.
// Each code advances by the W width of its CID where the CID is known
// (japanese_code_cid) and W gives one, else by the default width, as
// pdftoppm places them: a line of Latin codes in a font of a wide DW
// would stand spread apart otherwise.
std::vector<DecodedGlyph> decode_japanese_bytes(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  const bool sjis = font.cmap_family == CmapFamily::SjisBytes;
  std::vector<DecodedGlyph> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = std::min(japanese_code_length(bytes.subspan(i), sjis), bytes.size() - i);
    const auto text = utf8_from_encoded_exactly(bytes.subspan(i, n), sjis ? TextEncoding::ShiftJis : TextEncoding::EucJp);
    i += n;
    DecodedGlyph g;
    const bool one = text && !text->empty() && base::decode_utf8(*text, 0).size == text->size();
    if (one) {
      g = unicode_coded(font, first_char(*text), true);
    } else {
      g.text = utf8_text(kReplacement);
      g.glyph_id = 0;
      g.has_glyph = false;
    }
    g.width = font.default_width;
    if (const auto cid = japanese_code_cid(font, bytes.subspan(i - n, n),
                                           one ? std::optional<char32_t>(first_char(*text)) : std::nullopt)) {
      if (const auto w = font.widths.find(static_cast<std::uint16_t>(*cid)); w != font.widths.end())
        g.width = w->second;
    }
    g.word_space_code = n == 1 && bytes[i - n] == 32;
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<DecodedGlyph> decode_simple_gbk(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  std::vector<DecodedGlyph> out;
  const OwnedFace* substitute = font.substitute_face.get();
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(map_standard_font(font, lead));
      out.back().word_space_code = lead == 32;
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) break;
    const std::uint8_t trail = bytes[i + 1];
    const std::optional<std::uint32_t> u = gbk_to_unicode(lead, trail);
    DecodedGlyph g;
    g.glyph_id = 0;
    if (substitute != nullptr) {
      std::optional<std::uint16_t> glyph;
      if (u) glyph = substitute->glyph_for_char(static_cast<char32_t>(*u));
      if (!glyph) glyph = byte_code_glyph(*substitute, lead);
      g.glyph_id = glyph.value_or(0);
    }
    g.text = utf8_text(u.value_or(kReplacement));
    g.width = width_entry(font, lead) + width_entry(font, trail);
    g.has_glyph = u.has_value() || g.glyph_id != 0;
    out.push_back(std::move(g));
    i += 2;
  }
  return out;
}

// The CID decoding's view of the font's CMap and ToUnicode keys.
class CidCodes {
 public:
  explicit CidCodes(const PdfFontInfo& font) : font_(font), cmap_(font.cmap ? &*font.cmap : nullptr) {
    // Codes of three or four bytes (a UTF-8 CMap's) are cut by the
    // codespace: the coverage of one- and two-byte codes cannot tell them.
    if (cmap_ != nullptr)
      by_codespace_ = std::ranges::any_of(cmap_->codespace, [](const pdf::CodespaceRange& r) { return r.bytes > 2; });
  }

  bool always_two() const { return cmap_ == nullptr || cmap_->code_width == 2; }

  bool covered(std::uint32_t c) const {
    if (cmap_ == nullptr) return false;
    for (const pdf::CidRange& r : cmap_->cid_ranges)
      if (r.lo <= c && c <= r.hi) return true;
    for (const pdf::CidChar& s : cmap_->cid_chars)
      if (s.code == c) return true;
    return false;
  }

  std::uint32_t cid(std::uint32_t c) const {
    if (cmap_ == nullptr) return c;
    for (const pdf::CidRange& r : cmap_->cid_ranges)
      if (r.lo <= c && c <= r.hi) return c - r.lo + r.first_cid;
    for (const pdf::CidChar& s : cmap_->cid_chars)
      if (s.code == c) return s.cid;
    return c;
  }

  const std::string* to_unicode(std::uint32_t key) const {
    if (key > 0xFFFF) {
      const auto it = font_.to_unicode_wide.find(key);
      return it == font_.to_unicode_wide.end() ? nullptr : &it->second;
    }
    const auto it = font_.to_unicode.find(static_cast<std::uint16_t>(key));
    return it == font_.to_unicode.end() ? nullptr : &it->second;
  }

  bool known(std::uint32_t c) const { return to_unicode(cid(c)) != nullptr || to_unicode(c) != nullptr; }

  // The next code at `i` and its length in bytes; `i` < size.
  std::pair<std::uint32_t, std::size_t> cut(std::span<const std::uint8_t> bytes, std::size_t i) const {
    if (by_codespace_) {
      if (const auto code = codespace_code(bytes, i)) return *code;
    }
    const std::uint32_t h = bytes[i];
    if (i + 1 >= bytes.size()) return {h, 1};
    const std::uint32_t t = h * 256 + bytes[i + 1];
    if (always_two()) {
      // Two zero bytes are code 0, one code: a zero byte the ToUnicode map
      // or the CMap knows as a one-byte code would make two glyphs of it
      // and move every later glyph on by one advance more.
      if (t == 0 || (cmap_ != nullptr && covered(t)) || known(t)) return {t, 2};
      if ((cmap_ != nullptr && covered(h)) || known(h)) return {h, 1};
      return {t, 2};
    }
    if (covered(h) || known(h)) return {h, 1};
    if (t != 0 && (covered(t) || known(t))) return {t, 2};
    return {h, 1};
  }

 private:
  // The shortest code at `i` inside a codespace range.
  std::optional<std::pair<std::uint32_t, std::size_t>> codespace_code(std::span<const std::uint8_t> bytes,
                                                                      std::size_t i) const {
    std::uint32_t value = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
      value = value << 8 | bytes[i + n - 1];
      const auto inside = [&](const pdf::CodespaceRange& r) {
        if (r.bytes != n) return false;
        for (std::size_t k = 0; k < n; ++k) {
          const unsigned shift = static_cast<unsigned>(8 * (n - 1 - k));
          const std::uint32_t b = value >> shift & 0xFF;
          if (b < (r.lo >> shift & 0xFF) || b > (r.hi >> shift & 0xFF)) return false;
        }
        return true;
      };
      if (std::ranges::any_of(cmap_->codespace, inside)) return std::pair{value, n};
    }
    return std::nullopt;
  }

  const PdfFontInfo& font_;
  const pdf::CMap* cmap_;
  bool by_codespace_ = false;
};

// The wide-coverage face's character for glyph g0, taken when its advance
// agrees with the PDF width of the CID within 12 %.
std::optional<char32_t> unicode_face_char(const PdfFontInfo& font, std::uint32_t cid, std::uint16_t g0) {
  if (!font.unicode_face) return std::nullopt;
  const OwnedFace& face = *font.unicode_face;
  const auto& chars = face.glyph_char_map();
  const auto it = chars.find(g0);
  if (it == chars.end()) return std::nullopt;
  const double x = width_entry(font, cid);
  const auto advance = face.face().glyph_advance(g0);
  const double f = advance ? *advance * 1000.0 / face.units_per_em() : 0.0;
  if (x <= 0 || std::fabs(f - x) <= 0.12 * std::max(x, f)) return it->second;
  return std::nullopt;
}

std::vector<DecodedGlyph> decode_cid(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  const CidCodes codes(font);
  std::vector<DecodedGlyph> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [code, length] = codes.cut(bytes, i);
    i += length;
    const std::uint32_t cid = codes.cid(code);
    DecodedGlyph g;
    g.word_space_code = length == 1 && code == 32;
    if (!font.founder_template) {
      // ToUnicode maps the codes; its entry for the number of the CID is
      // only a fallback (an embedded CMap gives code 0x75 the CID 32, which
      // is not the code of a space).
      const std::string* mapped = codes.to_unicode(code);
      if (mapped == nullptr) mapped = codes.to_unicode(cid);
      if (mapped != nullptr) g.text = *mapped;
    }
    if (!g.text && font.gb1_ordering && cid <= 0xFFFF) {
      if (const auto u = gb1_cid_to_unicode(static_cast<std::uint16_t>(cid))) g.text = utf8_text(*u);
    }
    if (!g.text && font.japan1_ordering && cid <= 0xFFFF) {
      if (const auto u = japan1_cid_to_unicode(static_cast<std::uint16_t>(cid))) g.text = utf8_text(*u);
    }
    const std::uint16_t g0 = cid_glyph(font, cid);
    if (!g.text) {
      if (const auto ch = unicode_face_char(font, cid, g0)) g.text = utf8_text(*ch);
    }
    g.glyph_id = g0;
    if (font.face && font.face->cff_glyphs_unnamed() && g.text && !g.text->empty()) {
      if (const auto glyph = font.face->glyph_for_char(first_char(*g.text))) g.glyph_id = *glyph;
    }
    g.width = glyph_width(font, cid <= 0xFFFF ? static_cast<std::uint16_t>(cid) : std::uint16_t{0xFFFF},
                          g.glyph_id);
    g.has_glyph = g.glyph_id != 0 || g.text.has_value();
    if (font.vertical && cid <= 0xFFFF) {
      if (const auto it = font.vertical_metrics.find(static_cast<std::uint16_t>(cid));
          it != font.vertical_metrics.end())
        g.vertical_metrics = it->second;
    }
    out.push_back(std::move(g));
  }
  return out;
}

// The glyph the encoding a simple font declares selects for a code in its
// embedded face: the glyph the program itself gives the code's Differences
// name, else the one its Unicode cmap gives the character of that name, or
// of the code's WinAnsi or MacRoman character. That is how pdftoppm and
// MuPDF choose a glyph; the ToUnicode text says what the glyph means, not
// which one it is (a subset whose cmap is keyed by its codes, 0x2D -> "E",
// would draw the glyph the cmap gives "E" instead). The name comes first:
// "o.sc" names a small capital the program holds, and its character, "o",
// selects the lowercase letter. None without such an encoding, or where
// neither the names nor the cmap hold it.
std::optional<std::uint16_t> encoding_glyph(const PdfFontInfo& font, std::uint8_t b) {
  if (!font.face) return std::nullopt;
  std::optional<std::uint32_t> u;
  if (const auto d = font.differences.find(b); d != font.differences.end()) {
    if (const auto named = font.face->glyph_for_name(d->second)) return named;
    u = glyph_name_character(d->second);
  } else if (font.has_encoding && font.base_encoding == 1) {
    u = winansi_high_to_unicode(b);
  } else if (font.has_encoding && font.base_encoding == 2) {
    u = macroman_high_to_unicode(b);
  }
  if (!u || !is_scalar_value(*u)) return std::nullopt;
  return font.face->glyph_for_char(static_cast<char32_t>(*u));
}

// The glyph of a simple-font code whose ToUnicode text begins with `ch`.
std::uint16_t simple_mapped_glyph(const PdfFontInfo& font, std::uint8_t b, std::uint32_t ch) {
  if (const auto it = font.code_to_gid.find(b); it != font.code_to_gid.end()) return it->second;
  if (const auto g = encoding_glyph(font, b)) return *g;
  if (const auto g = code_to_glyph(font, b, ch)) return *g;
  if (font.face) return b < font.face->glyph_count() ? b : std::uint16_t{0};
  const OwnedFace* substitute = font.substitute_face.get();
  if (substitute == nullptr) return 0;
  if (font.is_symbol) {
    if (const auto g = substitute->glyph_for_char(static_cast<char32_t>(ch))) return *g;
    std::optional<std::uint32_t> code = symbol_unicode_to_code(ch);
    if (!code && ch >= 0x20 && ch <= 0x7E && !symbol_code_to_unicode(ch)) code = ch;
    if (code && *code <= 0xFF) {
      if (const auto g = byte_code_glyph(*substitute, static_cast<std::uint8_t>(*code))) return *g;
      if (const auto g = substitute->glyph_for_char(static_cast<char32_t>(0xF000 + *code))) return *g;
    }
  }
  if (const auto g = substitute->glyph_for_char(static_cast<char32_t>(ch))) return *g;
  return byte_code_glyph(*substitute, b).value_or(0);
}

std::vector<DecodedGlyph> decode_simple(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  std::vector<DecodedGlyph> out;
  out.reserve(bytes.size());
  // The standard resolution of a code depends on the font alone.
  const auto standard = [&font, &out](std::uint8_t b) -> DecodedGlyph& {
    if (const DecodedGlyph* known = font.byte_codes.find(b)) return out.emplace_back(*known);
    DecodedGlyph& g = out.emplace_back(map_standard_font(font, b));
    font.byte_codes.store(b, g);
    return g;
  };
  const bool any_mapped = !font.to_unicode.empty();
  for (const std::uint8_t b : bytes) {
    const auto entry = any_mapped ? font.to_unicode.find(b) : font.to_unicode.end();
    if (entry == font.to_unicode.end()) {
      standard(b).word_space_code = b == 32;
      continue;
    }
    if (entry->second.empty()) {
      // The code stands for no text; it keeps its place, glyph and width.
      DecodedGlyph& g = standard(b);
      g.text = std::string();
      g.word_space_code = b == 32;
      continue;
    }
    DecodedGlyph g;
    g.text = entry->second;
    g.glyph_id = simple_mapped_glyph(font, b, first_char(entry->second));
    // Without a Widths array the glyph's own advance counts, as for codes
    // without ToUnicode (the default width would stack every glyph at 0).
    g.width = font.has_widths ? width_entry(font, b) : glyph_width(font, b, g.glyph_id);
    g.has_glyph = g.glyph_id != 0;
    g.word_space_code = b == 32;
    out.push_back(std::move(g));
  }
  return out;
}

// The text of glyph g of an embedded face, as the readers that know no
// ToUnicode find it: the face's Unicode cmap, else the glyph's name in the
// post table or the CFF charset, else the code another cmap subtable gives
// it (a symbol font's own code). That code is the text read as WinAnsi, as
// pdftotext and MuPDF read it: a Macintosh subtable's byte code, and the
// code a Windows symbol subtable keeps at U+F000 + code (the private use
// area, which no search finds).
std::optional<char32_t> face_glyph_char(const OwnedFace& face, std::uint16_t g) {
  const auto& chars = face.glyph_char_map();
  const auto it = chars.find(g);
  if (it != chars.end() && face.glyph_for_char(it->second) == g) return it->second;
  for (const auto* names : {&face.post_glyph_names(), &face.cff_glyph_names()}) {
    if (g < names->size() && (*names)[g]) {
      if (const auto u = glyph_name_character(*(*names)[g])) return static_cast<char32_t>(*u);
    }
  }
  if (it == chars.end()) return std::nullopt;
  const std::uint32_t own = it->second >= 0xF000 && it->second <= 0xF0FF ? it->second - 0xF000 : it->second;
  if (own <= 0xFF) {
    if (const auto u = winansi_high_to_unicode(static_cast<std::uint16_t>(own))) return static_cast<char32_t>(*u);
  }
  return it->second;
}

void character_map_pass(const PdfFontInfo& font, std::vector<DecodedGlyph>& glyphs) {
  if (!font.face) return;
  if (std::ranges::all_of(glyphs, [](const DecodedGlyph& g) { return g.text.has_value(); })) return;
  for (DecodedGlyph& g : glyphs) {
    if (g.text || g.glyph_id == 0 || g.glyph_id == 0xFFFF) continue;
    if (const auto ch = face_glyph_char(*font.face, g.glyph_id)) g.text = utf8_text(*ch);
  }
}

}  // namespace

std::uint32_t cid_of_code(const PdfFontInfo& font, std::uint32_t code) {
  return CidCodes(font).cid(code);
}

std::uint16_t cid_glyph(const PdfFontInfo& font, std::uint32_t cid) {
  if (const auto* table = std::get_if<std::vector<std::uint16_t>>(&font.cid_to_gid.value))
    return cid < table->size() ? (*table)[cid] : std::uint16_t{0};
  return cid <= 0xFFFF ? static_cast<std::uint16_t>(cid) : std::uint16_t{0};
}

std::optional<std::uint32_t> gb1_cid_to_unicode(std::uint16_t cid) {
  const auto u = table_value(kGb1UnicodeTable, cid);
  if (!u || *u == kReplacement || is_surrogate(*u)) return std::nullopt;
  return u;
}

std::optional<std::uint32_t> japan1_cid_to_unicode(std::uint16_t cid) {
  const auto u = table_value(kJapan1UnicodeTable, cid);
  if (!u || is_surrogate(*u)) return std::nullopt;
  return u;
}

std::optional<std::uint16_t> gb1_unicode_to_cid(std::uint32_t unicode) {
  // Built once, in table order: a value several CIDs share keeps the last.
  static const std::unordered_map<std::uint32_t, std::uint16_t> map = [] {
    std::unordered_map<std::uint32_t, std::uint16_t> m;
    for (const std::uint32_t entry : kGb1UnicodeTable) {
      const std::uint32_t u = entry & 0xFFFF;
      if (u != kReplacement) m[u] = static_cast<std::uint16_t>(entry >> 16);
    }
    return m;
  }();
  const auto it = map.find(unicode);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint16_t> japan1_unicode_to_cid(std::uint32_t unicode) {
  // Built once, in table order: a value several CIDs share keeps the first,
  // the proportional forms the Unicode CMaps give the Latin letters.
  static const std::unordered_map<std::uint32_t, std::uint16_t> map = [] {
    std::unordered_map<std::uint32_t, std::uint16_t> m;
    for (const std::uint32_t entry : kJapan1UnicodeTable) m.try_emplace(entry & 0xFFFF, static_cast<std::uint16_t>(entry >> 16));
    return m;
  }();
  const auto it = map.find(unicode);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> gbk_to_unicode(std::uint8_t lead, std::uint8_t trail) {
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail == 0x7F || trail == 0xFF) return std::nullopt;
  const auto u = table_value(kGbkUnicodeTable, (std::uint32_t{lead} << 8) | trail);
  if (!u || is_surrogate(*u)) return std::nullopt;
  return u;
}

GbkPairCount count_gbk_pairs(std::span<const std::uint8_t> bytes) {
  GbkPairCount count;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < bytes.size() && bytes[end] >= 0x80) ++end;
    for (std::size_t p = i; p + 1 < end; p += 2) {
      ++count.pairs;
      const std::uint8_t lead = bytes[p];
      const std::uint8_t trail = bytes[p + 1];
      if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ++count.hits;
    }
    i = end;
  }
  return count;
}

double unicode_glyph_width(const PdfFontInfo& font, std::uint32_t unicode, std::uint16_t glyph) {
  const auto positive_width = [&](std::uint32_t cid) -> std::optional<double> {
    if (cid > 0xFFFF) return std::nullopt;
    const auto it = font.widths.find(static_cast<std::uint16_t>(cid));
    if (it == font.widths.end() || !(it->second > 0)) return std::nullopt;
    return it->second;
  };
  if (font.gb1_ordering) {
    if (unicode >= 0x20 && unicode <= 0x7E) {
      if (const auto w = positive_width(unicode - 31)) return *w;
    }
    if (const auto cid = gb1_unicode_to_cid(unicode)) {
      if (const auto w = positive_width(*cid)) return *w;
    }
  }
  if (font.japan1_ordering) {
    if (const auto cid = japan1_unicode_to_cid(unicode)) {
      if (const auto w = positive_width(*cid)) return *w;
    }
  }
  if (glyph != 0 && font.substitute_face) {
    const OwnedFace& face = *font.substitute_face;
    if (const auto advance = face.face().glyph_advance(glyph)) return *advance * 1000.0 / face.units_per_em();
  }
  return unicode < 0x80 ? 500.0 : 1000.0;
}

std::vector<DecodedGlyph> recover_glyph_unicode(const PdfFontInfo& font, std::span<const std::uint8_t> bytes) {
  if (font.type3) return decode_type3(font, bytes);
  if (font.cid_keyed) {
    if (font.cmap_family == CmapFamily::UniGB || font.cmap_family == CmapFamily::OtherUnicode)
      return decode_unigb(font, bytes);
    if (font.cmap_family == CmapFamily::GbBytes) return decode_gb_bytes(font, bytes);
    if (font.cmap_family == CmapFamily::SjisBytes || font.cmap_family == CmapFamily::EucJpBytes)
      return decode_japanese_bytes(font, bytes);
    std::vector<DecodedGlyph> out = decode_cid(font, bytes);
    character_map_pass(font, out);
    return out;
  }
  if (font.looks_cjk && bytes.size() >= 2 && font.to_unicode.empty()) {
    const GbkPairCount count = count_gbk_pairs(bytes);
    if (count.pairs > 0 && 5 * count.hits >= 4 * count.pairs) return decode_simple_gbk(font, bytes);
  }
  std::vector<DecodedGlyph> out = decode_simple(font, bytes);
  character_map_pass(font, out);
  // A byte 32 that nothing gives a character (a .notdef there, in the
  // Differences or the program's own encoding) is the space every simple
  // encoding reads there, as text extractors read it.
  for (std::size_t i = 0; i < out.size() && i < bytes.size(); ++i)
    if (bytes[i] == 32 && !out[i].text) out[i].text = " ";
  return out;
}

}  // namespace ofd::pdf2ofd
