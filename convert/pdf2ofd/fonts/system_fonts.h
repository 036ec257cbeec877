// System font substitution: a face on this machine for a PDF font without
// a usable program, found by fixed rules on the font's name.
//
// resolve_system_font applies the first matching rule to the name (the
// text after the last "+", no leading "/", trimmed, ASCII lower-cased):
// the Times, Arial and Courier families by style (bold, italic/oblique;
// Arial's narrow files first for narrow/condensed names), Wingdings and
// Webdings, the Nimbus clones, TeX's Computer Modern and Latin Modern
// names (Times), the Chinese families (cjk_family_fonts), Symbol and the
// dingbat fonts. Bold and italic come from the name's words and from the
// font descriptor's ForceBold and Italic flags. The Windows files are read
// from the Windows font folder, $WINDIR/Fonts (fonts/index/font_dirs.h).
// Where that file is missing (or there is no WINDIR), the Times, Arial,
// Courier, Nimbus and TeX rules take the installed face of the family and
// style by name through the font index of this platform's own folders:
// the URW base 35 programs first (Nimbus Roman, Nimbus Sans, Nimbus Sans
// Narrow, Nimbus Mono PS), then Liberation; the other base 35 families
// (Palatino, New Century Schoolbook, Bookman, Avant Garde, Zapf Chancery)
// have only that lookup. Symbol and the dingbat fonts take the URW
// programs (StandardSymbolsPS.otf, D050000L.otf) by their Linux paths: their
// cmaps give the programs' own codes, which code resolution knows. The candidates the tables write as "C:\Windows\Fonts\<file>" are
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

struct CjkFamily {
  std::string key;                     // "fangsong", "kaiti", "yahei", "dengxian", "hei", "song"
  std::vector<std::string> candidates;  // in trial order, as the table writes them
};

SharedFace resolve_system_font(ResourceRegistry& registry, std::string_view name, std::uint32_t flags = 0);

// The Chinese family of an already lower-cased name: the first row of the
// table whose words the name contains; bold puts the bold file of yahei and
// dengxian first. Pure.
std::optional<CjkFamily> cjk_family_fonts(std::string_view lower_name, bool bold);

// A wide-coverage face for Arial Unicode, SimSun/Songti and
// SimHei/STHeiti/PingFang names (cached by the lower-cased name).
SharedFace unicode_fallback_fonts(ResourceRegistry& registry, std::string_view name);

// 'h' (hei, yahei, dengxian), 'k' (kaiti), 's' (song, fangsong) or none.
std::optional<char> cjk_class_of_font(std::string_view name);

// Computer Modern ("cm" + two or more letters + digits, nothing else) and
// Latin Modern ("lm" + a letter ...) names, at least 4 bytes, lower-cased.
bool is_tex_font_name(std::string_view lower_name);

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

// Where a candidate of the tables is read: "C:\Windows\Fonts\<file>" in the
// Windows font folder (none without WINDIR), an absolute path as it is.
std::optional<std::string> system_font_candidate_path(std::string_view candidate);

}  // namespace ofd::pdf2ofd
