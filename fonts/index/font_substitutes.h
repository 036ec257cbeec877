// The installed faces that stand in for a font the machine does not have:
// one table for every reader of a font name (PDF to OFD, the page renderer
// with OFD to PDF, the OFD/A repair).
//
// Chinese families (cjk_family_fonts): the first row whose words the name
// holds gives the family and its candidate files in trial order: the
// Windows file, the macOS ones, then the Linux collections (arphic ukai for
// kaiti, wqy-zenhei for hei, arphic uming for song). The rows are tested in
// this order: fangsong ("fangsong", "simfang", "仿宋", "仿"), kaiti
// ("kaiti", "simkai", "wenkai", "楷"), yahei ("yahei", "msyh"), dengxian,
// hei ("simhei", "heiti", "stxihei", "黑"), song ("simsun", "songti",
// "stsong", "zhongsong", "宋"); so STFangsong is fangsong and STXihei hei.
// Fangsong has no Linux file: a 仿宋 font keeps the caller's fallback.
//
// Latin families (latin_family_of_name), by the first rule that holds on the
// lower-cased name: Times (starts "times", or holds "timesnewroman"), Arial
// (starts "helv", or holds "arial"; Arial Narrow when it also holds
// "narrow" or "condensed"), Wingdings and Webdings, Courier (starts
// "courier", or holds "couriernew"), the Nimbus clones ("nimbus": "mono"
// Courier, "san" Arial, else Times), TeX's Computer Modern and Latin Modern
// names (Times). Each family names its Windows files by style and, but for
// the two symbol fonts, its installed metric-compatible twins by PostScript
// name: the URW base 35 clones (Nimbus Roman, Nimbus Sans (Narrow), Nimbus
// Mono PS) and Liberation (Serif, Sans (Narrow), Mono); a name in
// Microsoft's spelling (Times New Roman, Arial, Courier New) tries
// Liberation first, any other URW, the faces other readers draw those names
// with. The other PostScript base families (Palatino, Century Schoolbook,
// Bookman, Avant Garde, Zapf Chancery) have their URW clones only
// (urw_base_family).
//
// find_substitute_font applies the table to the names a document gives for
// one font, for a caller whose own lookup by name (find_system_font) found
// nothing: name by name, best first, the name's folded key (name_key.h)
// decides its rule; a Latin family gives its Windows file, then its twin
// found by PostScript name (a narrow family then its ordinary width); a
// Chinese family its first candidate file that reads and parses, face 0
// (the simplified Chinese face of the arphic collections); a base family
// its URW clone. Only what the given index holds counts as installed: a
// candidate file must be one of its files (by canonical path), so an empty
// index finds nothing. A name whose rule finds no installed face passes to
// the next name. The style is the regular one unless the name's words
// ("bold", "demi"; "italic", "oblique") or the caller ask for bold or
// italic. Nothing is reported; where no rule holds, nothing is found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/index/font_lookup.h"
#include "fonts/index/system_font_index.h"

namespace ofd::fonts {

// ---- Chinese families

struct CjkFamily {
  std::string key;                      // "fangsong", "kaiti", "yahei", "dengxian", "hei", "song"
  std::vector<std::string> candidates;  // in trial order, as the table writes them
};

// The Chinese family of an already lower-cased name: the first row of the
// table whose words the name contains; bold puts the bold file of yahei and
// dengxian first. Pure.
std::optional<CjkFamily> cjk_family_fonts(std::string_view lower_name, bool bold);

// Where a candidate of the tables is read: "C:\Windows\Fonts\<file>" in the
// Windows font folder (windows_font_dir; none without it), an absolute path
// as it is, anything else nowhere (never the working folder).
std::optional<std::string> font_candidate_path(std::string_view candidate);

// ---- Latin families

// One family's four styles: file names or PostScript names.
struct StyleNames {
  std::string_view regular, italic, bold, bold_italic;
};
std::string_view name_by_style(const StyleNames& names, bool bold, bool italic);

// The installed metric-compatible twins of a family, by PostScript name.
struct LatinTwins {
  StyleNames urw, liberation;
};

enum class LatinKind : std::uint8_t { Times, Arial, ArialNarrow, Courier, Wingdings, Webdings };

struct LatinFamily {
  StyleNames windows;               // the Windows font files, by style
  std::optional<LatinTwins> twins;  // none for Wingdings and Webdings
  std::optional<LatinKind> wider;   // Arial for Arial Narrow
};
const LatinFamily& latin_family(LatinKind kind);

struct LatinMatch {
  LatinKind kind;
  bool microsoft = false;  // Microsoft's spelling of the family: Liberation first
};
// The Latin family of an already lower-cased name by the rules above, or
// none. Pure.
std::optional<LatinMatch> latin_family_of_name(std::string_view lower_name);

// Where a table candidate in the Windows font folder is written:
// kWindowsFontsPrefix and the file name.
inline constexpr std::string_view kWindowsFontsPrefix = "C:\\Windows\\Fonts\\";

// One place a Latin family's face is looked for: a file of the Windows font
// folder by its name, or a twin by its PostScript name through a font index.
struct LatinCandidate {
  bool windows_file = false;
  std::string_view name;
  friend bool operator==(const LatinCandidate&, const LatinCandidate&) = default;
};
// The places of `match`'s face in the style, in trial order: the family's
// Windows file, then the wider family's (Arial for Arial Narrow); then the
// twins, the family's and then the wider one's, Liberation first for
// Microsoft's spelling and URW first otherwise. `twins_only` leaves the
// Windows files out. Pure.
std::vector<LatinCandidate> latin_candidates(LatinMatch match, bool bold, bool italic, bool twins_only = false);

// The URW clone of another PostScript base family the name holds, or null.
const StyleNames* urw_base_family(std::string_view lower_name);

// Computer Modern ("cm" + two or more letters + digits, nothing else) and
// Latin Modern ("lm" + a letter ...) names, at least 4 bytes, lower-cased.
bool is_tex_font_name(std::string_view lower_name);

// Bold ("bold", "demi": the bold weight of the PostScript base fonts) and
// italic ("italic", "oblique") as the words of a lower-cased name say.
struct NameStyle {
  bool bold = false;
  bool italic = false;
};
NameStyle style_of_name(std::string_view lower_name);

// ---- The substitute of a font no installed face names

// What the document asks of the font beyond its names (a resource's Bold
// and Italic).
struct RequestedStyle {
  bool bold = false;
  bool italic = false;
  friend bool operator==(const RequestedStyle&, const RequestedStyle&) = default;
};

// The face that stands in for the font named by `names` (best first), as
// the header says: the whole file and the face inside it, or none. A
// collection stays whole; the Chinese ones come through
// load_kept_font_file (fallback_font.h), one buffer for every caller while
// the file is unchanged.
std::optional<FoundFont> find_substitute_font(const SystemFontIndex& index,
                                              std::span<const std::string> names,
                                              RequestedStyle style = {});

}  // namespace ofd::fonts
