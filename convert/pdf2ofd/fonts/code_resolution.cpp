#include "convert/pdf2ofd/fonts/code_resolution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "convert/pdf2ofd/fonts/encoding_tables.h"
#include "convert/pdf2ofd/fonts/simple_encodings.h"

namespace ofd::pdf2ofd {
namespace {

constexpr std::array<std::string_view, 8> kStandardFontWords{
    "helvetica", "timesnewroman", "times", "courier", "arial", "symbol", "zapfdingbats", "wingdings"};

const OwnedFace* drawing_face(const PdfFontInfo& font) {
  if (font.face) return font.face.get();
  return font.substitute_face.get();
}

std::string utf8_of(std::uint32_t u) {
  std::string out;
  base::append_utf8(out, static_cast<char32_t>(u));
  return out;
}

DecodedGlyph emit(const PdfFontInfo& font, std::uint16_t code, std::optional<std::uint32_t> text,
                  std::uint16_t glyph) {
  DecodedGlyph g;
  if (text && is_scalar_value(*text)) g.text = utf8_of(*text);
  g.glyph_id = glyph;
  g.has_glyph = true;
  g.width = glyph_width(font, code, glyph);
  return g;
}

std::optional<std::uint32_t> valid(std::optional<std::uint32_t> u) {
  if (u && is_scalar_value(*u)) return u;
  return std::nullopt;
}

std::optional<std::uint16_t> unicode_glyph(const OwnedFace* face, std::uint32_t u) {
  if (face == nullptr) return std::nullopt;
  return face->glyph_for_char(static_cast<char32_t>(u));
}

// True for a substitute that is a Symbol or Zapf Dingbats program whose
// cmap speaks the program's own codes rather than Unicode (the URW
// programs): it names a glyph `marker`, the name of `marker_unicode`, and
// its Unicode cmap does not map that character.
bool keeps_own_codes(const OwnedFace& face, std::string_view marker, char32_t marker_unicode) {
  return face.glyph_for_cff_name(marker).has_value() && !face.glyph_for_char(marker_unicode).has_value();
}

// The glyph of such a program for a code: the Differences name when the
// program has that glyph, else the code itself through its cmap. `own` is
// set to the program's own code of the glyph, when it has one.
std::optional<std::uint16_t> own_code_glyph(const OwnedFace& face, const std::string* difference,
                                            std::uint16_t code, std::uint16_t& own) {
  own = code;
  if (difference == nullptr) return face.glyph_for_char(code);
  const std::optional<std::uint16_t> glyph = face.glyph_for_cff_name(*difference);
  if (glyph) {
    const auto& chars = face.glyph_char_map();
    const auto it = chars.find(*glyph);
    own = it != chars.end() && it->second <= 0xFF ? static_cast<std::uint16_t>(it->second) : 0;
  }
  return glyph;
}

// The debug line of a dingbat code: the character quoted with escapes as
// a character literal is written.
void trace_dingbat(std::uint16_t code, std::uint32_t u, std::optional<std::uint16_t> glyph) {
  std::string ch;
  if (u == '\'' || u == '\\') {
    ch = fmt::format("\\{}", static_cast<char>(u));
  } else if (u < 0x20 || u == 0x7F) {
    ch = fmt::format("\\u{{{:x}}}", u);
  } else {
    ch = utf8_of(u);
  }
  std::cerr << fmt::format("DBG zd code={:#x} ch='{}' hit={}\n", code, ch,
                           glyph ? fmt::format("Some({})", *glyph) : std::string("None"));
}

bool name_means(std::string_view name, std::uint32_t unicode) {
  if (glyph_name_to_code(name) == unicode) return true;
  // The names of what the base encodings decode to beyond the known names
  // (emdash, bullet, fi, ...).
  const auto encoded = std::lower_bound(kEncodedGlyphNames.begin(), kEncodedGlyphNames.end(), unicode,
                                        [](const KnownGlyphName& e, std::uint32_t u) { return e.unicode < u; });
  for (auto it = encoded; it != kEncodedGlyphNames.end() && it->unicode == unicode; ++it)
    if (it->name == name) return true;
  switch (unicode) {
    case 0x2018: return name == "quoteleft";
    case 0x2019: return name == "quoteright";
    case 0x201C: return name == "quotedblleft";
    case 0x201D: return name == "quotedblright";
    default: return name.size() == 1 && static_cast<unsigned char>(name.front()) == unicode;
  }
}

// Step 6's decoder for the font; none: go on to step 7.
using Decoder = std::optional<std::uint32_t> (*)(std::uint16_t);
Decoder base_decoder(const PdfFontInfo& font) {
  if (font.is_type1) {
    if (!font.has_encoding) return &tex_ot1_to_unicode;
    if (font.base_encoding == 1) return &winansi_high_to_unicode;
    if (font.base_encoding == 2) return &macroman_high_to_unicode;
    return &tex_ot1_to_unicode;
  }
  if (font.has_encoding && font.base_encoding == 1) return &winansi_high_to_unicode;
  if (font.has_encoding && font.base_encoding == 2) return &macroman_high_to_unicode;
  return nullptr;
}

DecodedGlyph no_glyph(const PdfFontInfo& font, std::uint16_t code) {
  DecodedGlyph g;
  g.glyph_id = 0;
  g.has_glyph = false;
  const auto it = font.widths.find(code);
  g.width = it != font.widths.end() ? it->second : font.default_width;
  // A standard font given without Widths takes its metrics from the font:
  // a code the encoding leaves undefined has no glyph there, and no width.
  if (!font.has_widths && font.widths.empty() && !font.face) g.width = 0;
  return g;
}

}  // namespace

std::optional<std::uint16_t> code_to_glyph(const PdfFontInfo& font, std::uint16_t code,
                                           std::uint32_t unicode) {
  if (!font.face) return std::nullopt;
  const OwnedFace& face = *font.face;
  if (auto g = face.glyph_for_char(static_cast<char32_t>(unicode))) return g;
  if (!face.has_cmap() && !font.glyph_names.empty()) {
    for (const auto& [glyph, name] : font.glyph_names) {
      if (name_means(name, unicode)) return glyph;
    }
  }
  if (code <= 0xFF) return byte_code_glyph(face, static_cast<std::uint8_t>(code));
  return std::nullopt;
}

double glyph_width(const PdfFontInfo& font, std::uint16_t code, std::uint16_t glyph) {
  // A simple font's Widths and a CID font's W are its advances, a width of
  // 0 included (the codes outside FirstChar..LastChar without
  // MissingWidth), and a CID that W leaves out takes DW (ISO 32000-1
  // 9.6.2.1, 9.7.4.3): pdftoppm and MuPDF place the glyphs so, whatever
  // the program's own advances.
  if (const auto it = font.widths.find(code); it != font.widths.end() && std::isfinite(it->second))
    return it->second;
  if (font.cid_keyed) return font.default_width;
  if (const OwnedFace* face = drawing_face(font)) {
    // A zero advance is no width: programs wrapped from bare CFF or
    // converted from Type 1 carry zero advances throughout.
    if (const auto advance = face->face().glyph_advance(glyph); advance && *advance > 0)
      return static_cast<double>(*advance) * 1000.0 / face->units_per_em();
  }
  if (font.has_widths) return font.default_width;
  return 500;
}

DecodedGlyph map_standard_font(const PdfFontInfo& font, std::uint16_t code) {
  const OwnedFace* face = drawing_face(font);
  const OwnedFace* embedded = font.face.get();
  const OwnedFace* substitute = font.substitute_face.get();
  const auto byte = static_cast<std::uint8_t>(code);
  const auto differences = font.differences.find(code);
  const bool has_difference = differences != font.differences.end();

  // 1. ZapfDingbats.
  if (font.is_dingbats) {
    if (substitute_speaks_own_codes(font)) {
      std::uint16_t own = 0;
      const auto glyph = own_code_glyph(*substitute, has_difference ? &differences->second : nullptr, code, own);
      if (glyph) return emit(font, code, valid(zapf_dingbats_to_unicode(own)), *glyph);
    }
    if (const auto u = valid(zapf_dingbats_to_unicode(code))) {
      const std::optional<std::uint16_t> glyph = unicode_glyph(face, *u);
      if (std::getenv("JB2_DBG_ZD") != nullptr) trace_dingbat(code, *u, glyph);
      if (glyph) return emit(font, code, u, *glyph);
    }
  }

  // 2. Symbol without an embedded program.
  if (!embedded && font.is_symbol) {
    std::optional<std::uint32_t> u;
    if (has_difference) u = glyph_name_character(differences->second);
    if (!u) u = symbol_code_to_unicode(code);
    if (!u && code >= 0x20 && code <= 0x7E) u = code;
    if (substitute_speaks_own_codes(font)) {
      std::uint16_t own = 0;
      const auto glyph = own_code_glyph(*substitute, has_difference ? &differences->second : nullptr, code, own);
      if (glyph) return emit(font, code, u, *glyph);
    }
    if (u && substitute) {
      if (const auto g = unicode_glyph(substitute, *u)) return emit(font, code, u, *g);
      std::optional<std::uint32_t> c = symbol_unicode_to_code(*u);
      if (!c && *u >= 0x20 && *u <= 0x7E && !symbol_code_to_unicode(*u)) c = *u;
      if (c && *c <= 0xFF) {
        const auto symbol_byte = static_cast<std::uint8_t>(*c);
        std::optional<std::uint16_t> g = byte_code_glyph(*substitute, symbol_byte);
        if (!g) g = unicode_glyph(substitute, 0xF000u + symbol_byte);
        if (g) return emit(font, code, u, *g);
      }
    }
  }

  // 3. The code-to-glyph map.
  if (const auto it = font.code_to_gid.find(code); it != font.code_to_gid.end()) {
    std::optional<std::uint32_t> text;
    if (has_difference) {
      text = glyph_name_character(differences->second);
    } else {
      if (const auto name = standard_encoding_name(code)) text = glyph_name_character(*name);
      if (!text) text = tex_ot1_to_unicode(code);
    }
    return emit(font, code, text, it->second);
  }

  // 4. The Differences name. Where it names a character but no glyph of
  // the embedded program, that character stays the text of the glyph a
  // later step finds for the code (a symbolic TrueType program without
  // glyph names, reached by its raw codes): as pdftotext reads it, not the
  // code's own character or none.
  std::optional<std::uint32_t> named;
  if (has_difference) {
    const std::string& name = differences->second;
    const std::optional<std::uint32_t> v = glyph_name_character(name);
    if (embedded) {
      if (const auto g = embedded->glyph_for_name(name)) return emit(font, code, v, *g);
    }
    if (v) {
      if (const auto g = unicode_glyph(face, *v)) return emit(font, code, v, *g);
    }
    if (embedded && v && is_scalar_value(*v)) named = v;
  }
  const auto text_of = [&named](std::optional<std::uint32_t> own) { return named ? named : own; };

  // 5. The code as a character.
  if (face) {
    bool try_code = embedded != nullptr;
    if (!embedded) {
      const std::string lower = base::ascii_lower(font.font_name);
      for (const std::string_view word : kStandardFontWords) {
        try_code = try_code || lower.find(word) != std::string::npos;
      }
    }
    if (try_code) {
      if (const auto g = unicode_glyph(face, code)) return emit(font, code, text_of(code), *g);
    }
  }

  // 6. The base encodings. The character a WinAnsi or MacRoman code
  // stands for is its text even where the program has no glyph for it (a
  // subset without the space).
  std::optional<std::uint32_t> encoded;
  if (const Decoder decoder = base_decoder(font)) {
    if (const std::optional<std::uint32_t> u = decoder(code)) {
      if (font.has_encoding && (font.base_encoding == 1 || font.base_encoding == 2)) encoded = u;
      if (const auto g = code_to_glyph(font, code, *u)) return emit(font, code, text_of(u), *g);
      if (!embedded) {
        if (!substitute) return no_glyph(font, code);
        std::optional<std::uint16_t> g = unicode_glyph(substitute, *u);
        if (!g) g = byte_code_glyph(*substitute, byte);
        if (!g) g = symbol_code_glyph(*substitute, byte);
        if (g) return emit(font, code, u, *g);
        return no_glyph(font, code);
      }
    }
  }

  // 7. Glyph names of an embedded face without cmap.
  if (!embedded) return no_glyph(font, code);
  if (!embedded->has_cmap() && !font.glyph_names.empty()) {
    std::optional<std::uint32_t> u;
    if (font.has_encoding && font.base_encoding == 1) {
      u = winansi_high_to_unicode(code);
    } else if (font.has_encoding && font.base_encoding == 2) {
      u = macroman_high_to_unicode(code);
    } else if (code >= 0x20 && code <= 0x7E) {
      u = code;
    }
    if (u) {
      if (const auto g = code_to_glyph(font, code, *u)) return emit(font, code, text_of(u), *g);
    }
  }

  // 8. The raw code in the embedded face.
  std::optional<std::uint16_t> g = symbol_code_glyph(*embedded, byte);
  if (!g) g = embedded->glyph_for_char(0xF000u + byte);
  if (!g) g = byte_code_glyph(*embedded, byte);
  // The glyph the program names after the code's standard name ("space"
  // for 32) before the glyph whose index is the code, which is any glyph.
  if (!g) {
    if (const auto name = standard_encoding_name(code)) g = embedded->glyph_for_name(*name);
  }
  // A glyph id is no code of a name-keyed program (Type 1, CFF): a code
  // neither its encoding nor the PDF's names draws nothing there.
  if (!g && code < embedded->glyph_count() && !embedded->has_cff()) g = code;
  if (g) return emit(font, code, text_of(encoded), *g);
  DecodedGlyph none = no_glyph(font, code);
  if (encoded && is_scalar_value(*encoded)) none.text = utf8_of(*encoded);
  return none;
}

bool substitute_speaks_own_codes(const PdfFontInfo& font) {
  if (font.face || !font.substitute_face) return false;
  if (font.is_dingbats) return keeps_own_codes(*font.substitute_face, "a1", 0x2701);
  if (font.is_symbol) return keeps_own_codes(*font.substitute_face, "universal", 0x2200);
  return false;
}

}  // namespace ofd::pdf2ofd
