// System font substitution: a face on this machine for a PDF font without
// a usable program, found by fixed rules on the font's name. The families,
// their files and their installed twins are the table every reader of a
// font name shares (fonts/index/font_substitutes.h).
//
// resolve_system_font applies the first matching rule to the name (the
// text after the last "+", no leading "/", trimmed, ASCII lower-cased):
// the Times, Arial and Courier families by style (bold, italic/oblique;
// Arial's narrow files first for narrow/condensed names), Wingdings and
// Webdings, the Nimbus clones, TeX's Computer Modern and Latin Modern
// names (Times) (fonts::latin_family_of_name), the Chinese families
// (fonts::cjk_family_fonts), Symbol and the dingbat fonts. The Windows files are read from the Windows font folder,
// $WINDIR/Fonts (fonts/index/font_dirs.h). Where a Times, Arial or Courier
// file is missing (always without WINDIR), the registry's font index gives
// its metric-compatible twin by PostScript name and style: Nimbus Roman,
// Nimbus Sans (Narrow), Nimbus Mono PS, else Liberation Serif, Sans
// (Narrow), Mono; Liberation first for Microsoft's spellings (Times New
// Roman, Arial, Courier New). Bold and italic come from the name's words
// and from the caller's style hint (the font descriptor's). Palatino,
// Century Schoolbook, Bookman, Avant Garde and Zapf Chancery take their URW
// clones (P052, C059, URW Bookman, URW Gothic, Z003) from the index, and a
// Latin font whose name no rule knows the twin of the hint's class (fixed
// pitch, serif, sans). Only whole font files are taken from the index,
// never a face of a collection. Symbol and the dingbat fonts without their
// Windows files take the URW programs (StandardSymbolsPS.otf, D050000L.otf)
// by their Linux paths: their cmaps give the programs' own codes, which
// code resolution knows. The candidates the tables write as
// "C:\Windows\Fonts\<file>" are
// read from that folder too, never from a drive path or from the working
// directory; the others are absolute macOS and Linux paths (on Linux the
// arphic ukai/uming and wqy-zenhei collections).
//
// Caches in the registry, for the whole conversion, with negative entries:
// system_faces by file name and by "cjk:{family}:{bold}" key,
// unicode_faces by lower-cased name; font_bytes_by_name keeps the file of
// every face found under the lower-cased name (and the CJK key) so that
// font_id_for_name can back its resource with it. A face served again from
// system_faces for another name also files its bytes under that name, so
// every font a system face serves is embedded from that face. Only the
// dingbat file is not cached and is read at each call. Faces are whole
// files; of a collection, face 0. Nothing is reported: a missing or
// unparsable file is "no face" and the caller falls back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/pdf2ofd/resources/resource_registry.h"

namespace ofd::pdf2ofd {

// What the font's descriptor says of its style, beyond its name: bold and
// italic add to the name's words; the Latin class serves a Latin font whose
// name no rule knows.
enum class LatinClass : std::uint8_t { None, Fixed, Serif, Sans };
struct FontStyleHint {
  bool bold = false;
  bool italic = false;
  LatinClass latin = LatinClass::None;
};

SharedFace resolve_system_font(ResourceRegistry& registry, std::string_view name, FontStyleHint hint = {});

// A wide-coverage face for Arial Unicode, SimSun/Songti and
// SimHei/STHeiti/PingFang names (cached by the lower-cased name).
SharedFace unicode_fallback_fonts(ResourceRegistry& registry, std::string_view name);

// 'h' (hei, yahei, dengxian), 'k' (kaiti), 's' (song, fangsong) or none.
std::optional<char> cjk_class_of_font(std::string_view name);

// The resource that names `name` (exactly as given) without an embedded
// program: made once per name, with a FontResource and a
// SubstituteFontRecord whose face bytes are the first of: the system file
// filed under the lower-cased name, the one filed under its CJK family
// key, the caller's CJK font of its class, the fallback font, none. It only
// looks the bytes up; resolve_system_font must have read them before.
std::uint64_t font_id_for_name(ResourceRegistry& registry, std::string_view name);

// The caller's CJK face of the name's class, else the fallback face; null
// when neither exists.
SharedFace cjk_or_fallback_face(const ResourceRegistry& registry, std::string_view name);

// The name's lookup form: leading "/" removed, the text after the last
// "+", Unicode white space trimmed (case kept).
std::string_view font_lookup_name(std::string_view name);
// Full Unicode lower-casing (ICU, root locale); ill-formed UTF-8 becomes
// U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace ofd::pdf2ofd
