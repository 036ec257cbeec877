// The substitution table and the substitute of a font no installed face names.
#include "fonts/index/font_substitutes.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "fonts/index/fallback_font.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/name_key.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {
namespace {

// Picks an installed face for a font name through three static tables: Chinese rows with file
// paths, Latin families with Windows files and twins, and base families with URW clones.
// find_substitute_font drives it: each name is folded to a key, the key selects one table, the
// table yields names in trial order, and candidate_face or index_face checks each against the
// index until one gives bytes. The tables are constant and the only state shared here. Which rule
// is tested first decides the result, since names are matched by substring and one name can
// satisfy several rules.
bool name_holds(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// One Chinese family. Unused slots of words and files stay empty views, and readers must skip
// them: an empty word is found in every string, so an unguarded test would match any name.
struct CjkRow {
  std::string_view key;
  std::array<std::string_view, 5> words;
  std::array<std::string_view, 4> files;
  // Empty when the family has no separate bold file; a bold request then gets the ordinary files.
  std::string_view bold_file;
};

// Row order matters because the first hit wins. "仿宋" holds both "仿" and "宋", so fangsong has to
// stand before song or every such font would be taken for song.
constexpr std::array<CjkRow, 6> kCjkRows{{
    {"fangsong",
     {"fangsong", "simfang", "仿宋", "仿"},
     {"C:\\Windows\\Fonts\\simfang.ttf", "/Library/Fonts/STFangsong.ttf"},
     {}},
    {"kaiti",
     {"kaiti", "simkai", "wenkai", "楷"},
     {"C:\\Windows\\Fonts\\simkai.ttf", "/System/Library/Fonts/Supplemental/Kaiti.ttc",
      "/Library/Fonts/Kaiti.ttc", "/usr/share/fonts/truetype/arphic/ukai.ttc"},
     {}},
    {"yahei",
     {"yahei", "msyh"},
     {"C:\\Windows\\Fonts\\msyh.ttc", "/System/Library/Fonts/PingFang.ttc"},
     "C:\\Windows\\Fonts\\msyhbd.ttc"},
    {"dengxian", {"dengxian"}, {"C:\\Windows\\Fonts\\Deng.ttf"}, "C:\\Windows\\Fonts\\Dengb.ttf"},
    {"hei",
     {"simhei", "heiti", "stxihei", "黑"},
     {"C:\\Windows\\Fonts\\simhei.ttf", "/System/Library/Fonts/STHeiti Medium.ttc",
      "/System/Library/Fonts/PingFang.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
     {}},
    {"song",
     {"simsun", "songti", "stsong", "zhongsong", "宋"},
     {"C:\\Windows\\Fonts\\simsun.ttc", "/System/Library/Fonts/Supplemental/Songti.ttc",
      "/System/Library/Fonts/Songti.ttc", "/usr/share/fonts/truetype/arphic/uming.ttc"},
     {}},
}};

// The Windows files by style and the installed twins by PostScript name, in
// the order of LatinKind.
constexpr std::array<LatinFamily, 6> kLatinFamilies{{
    {{"times.ttf", "timesi.ttf", "timesbd.ttf", "timesbi.ttf"},
     LatinTwins{{"NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold",
                 "NimbusRoman-BoldItalic"},
                {"LiberationSerif", "LiberationSerif-Italic", "LiberationSerif-Bold",
                 "LiberationSerif-BoldItalic"}},
     std::nullopt},
    {{"arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf"},
     LatinTwins{
         {"NimbusSans-Regular", "NimbusSans-Italic", "NimbusSans-Bold", "NimbusSans-BoldItalic"},
         {"LiberationSans", "LiberationSans-Italic", "LiberationSans-Bold",
          "LiberationSans-BoldItalic"}},
     std::nullopt},
    {{"arialn.ttf", "arialni.ttf", "arialnbd.ttf", "arialnbi.ttf"},
     LatinTwins{{"NimbusSansNarrow-Regular", "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Bold",
                 "NimbusSansNarrow-BoldOblique"},
                {"LiberationSansNarrow", "LiberationSansNarrow-Italic", "LiberationSansNarrow-Bold",
                 "LiberationSansNarrow-BoldItalic"}},
     LatinKind::Arial},
    {{"cour.ttf", "couri.ttf", "courbd.ttf", "courbi.ttf"},
     LatinTwins{{"NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold",
                 "NimbusMonoPS-BoldItalic"},
                {"LiberationMono", "LiberationMono-Italic", "LiberationMono-Bold",
                 "LiberationMono-BoldItalic"}},
     std::nullopt},
    {{"wingding.ttf", "wingding.ttf", "wingding.ttf", "wingding.ttf"}, std::nullopt, std::nullopt},
    {{"webdings.ttf", "webdings.ttf", "webdings.ttf", "webdings.ttf"}, std::nullopt, std::nullopt},
}};

// Other PostScript base families, which no Windows file stands for: only
// their URW clones serve them.
struct BaseFamily {
  // Lower-case fragments without blanks or hyphens, since they are compared with a folded key:
  // "Book Antiqua" arrives as "bookantiqua". Empty slots are padding.
  std::array<std::string_view, 3> words;
  StyleNames urw;
};
// Each row fills all four styles, so a lookup by style never yields an empty name; Z003 repeats
// its single face for that reason.
constexpr std::array<BaseFamily, 5> kBaseFamilies{{
    {{"palatino", "bookantiqua", "p052"},
     {"P052-Roman", "P052-Italic", "P052-Bold", "P052-BoldItalic"}},
    {{"centuryschoolbook", "newcenturyschlbk", "c059"},
     {"C059-Roman", "C059-Italic", "C059-Bold", "C059-BdIta"}},
    {{"bookman", "", ""},
     {"URWBookman-Light", "URWBookman-LightItalic", "URWBookman-Demi", "URWBookman-DemiItalic"}},
    {{"avantgarde", "urwgothic", ""},
     {"URWGothic-Book", "URWGothic-BookOblique", "URWGothic-Demi", "URWGothic-DemiOblique"}},
    {{"zapfchancery", "z003", ""},
     {"Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic"}},
}};

// Face 0 of a file the table names, when the index holds that file: the
// index is what counts as installed (the application's holds the user's
// folders, and without one nothing is). The Chinese collections (20 MB and
// more) are kept as the fallback font is, so that every thread and every
// document draws from one mapping of each; the small Latin files are read.
enum class Keep : bool { No, Yes };
std::optional<FoundFont> candidate_face(const SystemFontIndex& index, std::string_view candidate,
                                        Keep keep) {
  const std::optional<std::string> path = font_candidate_path(candidate);
  if (!path) return std::nullopt;
  std::error_code ec;
  // The walk that builds the index stores canonical paths, so the candidate must be resolved the
  // same way before comparing; a link to an indexed file then matches too. The error_code form
  // makes a missing file an ordinary miss instead of an exception.
  const std::filesystem::path canonical = std::filesystem::canonical(*path, ec);
  if (ec || std::ranges::find(index.files, canonical) == index.files.end()) return std::nullopt;
  auto bytes = keep == Keep::Yes ? load_kept_font_file(canonical) : read_font_file(canonical);
  // Parsing is only a test here and the face is dropped. A file that cannot be read or parsed
  // counts as not installed, which lets the caller go on to its next candidate.
  if (!bytes || !Face::load(bytes, 0)) return std::nullopt;
  return FoundFont{std::move(bytes), 0};
}

// One PostScript name through the index.
std::optional<FoundFont> index_face(const SystemFontIndex& index, std::string_view ps_name) {
  const std::array<std::string, 1> names{std::string(ps_name)};
  return find_system_font(index, names);
}

}  // namespace

// Builds the trial list without touching the disk; whether a file exists is settled later by
// candidate_face.
std::optional<CjkFamily> cjk_family_fonts(std::string_view lower_name, bool bold) {
  for (const CjkRow& row : kCjkRows) {
    bool hit = false;
    for (const std::string_view word : row.words)
      hit = hit || (!word.empty() && name_holds(lower_name, word));
    if (!hit) continue;
    CjkFamily family{std::string(row.key), {}};
    // The bold file goes in front of the ordinary ones and does not replace them, so a bold yahei
    // request tries msyhbd.ttc, then msyh.ttc, then PingFang.ttc.
    if (bold && !row.bold_file.empty()) family.candidates.emplace_back(row.bold_file);
    for (const std::string_view file : row.files) {
      if (!file.empty()) family.candidates.emplace_back(file);
    }
    return family;
  }
  return std::nullopt;
}

std::optional<std::string> font_candidate_path(std::string_view candidate) {
  if (candidate.starts_with(kWindowsFontsPrefix)) {
    const auto dir = windows_font_dir();
    if (!dir) return std::nullopt;
    // The prefix is only a marker in the tables. It is cut off and the file name joined to the
    // folder windows_font_dir reports, which need not be on drive C.
    return (*dir / std::string(candidate.substr(kWindowsFontsPrefix.size()))).string();
  }
  if (!candidate.starts_with('/')) return std::nullopt;
  return std::string(candidate);
}

std::string_view name_by_style(const StyleNames& names, bool bold, bool italic) {
  if (bold) return italic ? names.bold_italic : names.bold;
  return italic ? names.italic : names.regular;
}

const LatinFamily& latin_family(LatinKind kind) {
  // The enumerator is used directly as the row number, with no bounds check. A new LatinKind needs
  // its row at the same position in kLatinFamilies.
  return kLatinFamilies[static_cast<std::size_t>(kind)];
}

// For a bold Arial Narrow in Microsoft's spelling the order is arialnbd.ttf, arialbd.ttf,
// LiberationSansNarrow-Bold, NimbusSansNarrow-Bold, LiberationSans-Bold, NimbusSans-Bold. The
// names are views of the table's literals, so they outlive the returned vector.
std::vector<LatinCandidate> latin_candidates(LatinMatch match, bool bold, bool italic, bool twins_only) {
  const LatinFamily& family = latin_family(match.kind);
  // Null for families without a wider one; both loops skip the null. Only one step is followed,
  // not the wider family's own link.
  const LatinFamily* wider = family.wider ? &latin_family(*family.wider) : nullptr;
  std::vector<LatinCandidate> out;
  if (!twins_only) {
    for (const LatinFamily* f : {&family, wider})
      if (f) out.push_back({true, name_by_style(f->windows, bold, italic)});
  }
  for (const LatinFamily* f : {&family, wider}) {
    // Wingdings and Webdings have no twins, so they add nothing here, and with twins_only their
    // list is empty.
    if (!f || !f->twins) continue;
    const StyleNames& first = match.microsoft ? f->twins->liberation : f->twins->urw;
    const StyleNames& second = match.microsoft ? f->twins->urw : f->twins->liberation;
    out.push_back({false, name_by_style(first, bold, italic)});
    out.push_back({false, name_by_style(second, bold, italic)});
  }
  return out;
}

std::optional<LatinMatch> latin_family_of_name(std::string_view lower) {
  // Used by the Arial and Nimbus sans rules alone: "helveticacondensed" becomes ArialNarrow with
  // microsoft false, so its URW twins come first.
  const bool narrow = name_holds(lower, "narrow") || name_holds(lower, "condensed");
  const LatinKind arial = narrow ? LatinKind::ArialNarrow : LatinKind::Arial;
  if (lower.starts_with("times") || name_holds(lower, "timesnewroman"))
    return LatinMatch{LatinKind::Times, name_holds(lower, "timesnewroman")};
  if (lower.starts_with("helv") || name_holds(lower, "arial"))
    return LatinMatch{arial, name_holds(lower, "arial")};
  if (name_holds(lower, "webding")) return LatinMatch{LatinKind::Webdings};
  if (name_holds(lower, "wingding")) return LatinMatch{LatinKind::Wingdings};
  if (lower.starts_with("courier") || name_holds(lower, "couriernew"))
    return LatinMatch{LatinKind::Courier, name_holds(lower, "couriernew")};
  if (name_holds(lower, "nimbus")) {
    if (name_holds(lower, "mono")) return LatinMatch{LatinKind::Courier};
    // The shorter "san" covers both "nimbussans" and "nimbussanl".
    if (name_holds(lower, "san")) return LatinMatch{arial};
    return LatinMatch{LatinKind::Times};
  }
  if (is_tex_font_name(lower)) return LatinMatch{LatinKind::Times};
  return std::nullopt;
}

// The result points into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const StyleNames* urw_base_family(std::string_view lower) {
  for (const BaseFamily& base : kBaseFamilies) {
    for (const std::string_view word : base.words) {
      if (!word.empty() && name_holds(lower, word)) return &base.urw;
    }
  }
  return nullptr;
}

bool is_tex_font_name(std::string_view s) {
  // Plain range tests accept any byte. A key may hold UTF-8 bytes, which are negative where char
  // is signed and are not valid input for std::isalpha.
  const auto is_ascii_letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  const auto is_ascii_digit = [](char c) { return c >= '0' && c <= '9'; };
  // Also guarantees that s[2] exists for the test below.
  if (s.size() < 4) return false;
  if (s.starts_with("lm") && is_ascii_letter(s[2])) return true;
  if (!s.starts_with("cm")) return false;
  std::size_t i = 2;
  while (i < s.size() && is_ascii_letter(s[i])) ++i;
  // For "cmbx10" the letters end at index 4 and the digits at 6, the full length, so it is
  // accepted. Reaching the end here means there are no digits, and anything after the digits fails
  // the last test.
  if (i - 2 < 2 || i == s.size()) return false;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  return i == s.size();
}

// Substrings count, so "semibold" and "extrabold" are bold as well.
NameStyle style_of_name(std::string_view lower) {
  return {name_holds(lower, "bold") || name_holds(lower, "demi"),
          name_holds(lower, "italic") || name_holds(lower, "oblique")};
}

std::optional<FoundFont> find_substitute_font(const SystemFontIndex& index,
                                              std::span<const std::string> names,
                                              RequestedStyle style) {
  for (const std::string& name : names) {
    // The folded key: no subset tag, blanks or punctuation, lower case, so
    // "Times New Roman" is read as Microsoft's spelling.
    const std::vector<std::string> keys = normalize_font_name(name);
    if (keys.empty()) continue;
    // Only the first key is used. Later keys have lost their style words or been replaced by an
    // alias: "Helvetica" also yields "arial", which would be read as Microsoft's spelling and put
    // Liberation before URW.
    const std::string& key = keys.front();
    const NameStyle words = style_of_name(key);
    // The request can add a style but not remove one: a name that says bold stays bold when
    // style.bold is false.
    const bool bold = style.bold || words.bold;
    const bool italic = style.italic || words.italic;
    // The three rules exclude one another. Once a name matches a Latin family, the Chinese and
    // base tables are not tried for it, even when none of its candidates is installed.
    if (const std::optional<LatinMatch> latin = latin_family_of_name(key)) {
      for (const LatinCandidate& c : latin_candidates(*latin, bold, italic)) {
        // The prefix is put on so that font_candidate_path recognises the name as a Windows font
        // file and maps it to the real folder.
        auto found = c.windows_file ? candidate_face(index, std::string(kWindowsFontsPrefix) + std::string(c.name), Keep::No)
                                    : index_face(index, c.name);
        if (found) return found;
      }
    } else if (const std::optional<CjkFamily> family = cjk_family_fonts(key, bold)) {
      // Italic plays no part for Chinese families, and bold only changes the list of rows with a
      // bold file.
      for (const std::string& candidate : family->candidates) {
        if (auto found = candidate_face(index, candidate, Keep::Yes)) return found;
      }
    } else if (const StyleNames* urw = urw_base_family(key)) {
      if (auto found = index_face(index, name_by_style(*urw, bold, italic))) return found;
    }
  }
  return std::nullopt;
}

}  // namespace ofd::fonts
