#include "convert/pdf2ofd/fonts/system_fonts.h"

#include <array>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/font_lookup.h"

namespace ofd::pdf2ofd {
namespace {

constexpr std::string_view kWindowsFontsPrefix = "C:\\Windows\\Fonts\\";

bool name_holds(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The face of a whole font file, or null when it cannot be read or does
// not parse.
SharedFace face_from_file(const std::string& path) {
  const auto bytes = fonts::read_font_file(path);
  if (!bytes || bytes->empty()) return nullptr;
  return owned_face_from_bytes(*bytes);
}

SharedFace face_from_candidate(std::string_view candidate) {
  const std::optional<std::string> path = system_font_candidate_path(candidate);
  return path ? face_from_file(*path) : nullptr;
}

struct StyleFiles {
  std::string_view regular, italic, bold, bold_italic;
};
constexpr StyleFiles kTimes{"times.ttf", "timesi.ttf", "timesbd.ttf", "timesbi.ttf"};
constexpr StyleFiles kArial{"arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf"};
constexpr StyleFiles kCourier{"cour.ttf", "couri.ttf", "courbd.ttf", "courbi.ttf"};

std::string_view by_style(const StyleFiles& files, bool bold, bool italic) {
  if (bold) return italic ? files.bold_italic : files.bold;
  return italic ? files.italic : files.regular;
}

// The installed twins of the Windows files, by PostScript name in trial
// order: the URW base 35 clones of the standard 14 fonts and the Liberation
// clones of Microsoft's, each metric-compatible with the font it stands
// for. A name in Microsoft's spelling tries Liberation first, any other
// URW (the faces other readers draw those names with). A substitute is
// embedded as a subset, which a URW (CFF) program cannot be: it is then
// embedded whole.
struct TwinNames {
  StyleFiles urw, liberation;
};
constexpr TwinNames kTimesTwins{
    {"NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold", "NimbusRoman-BoldItalic"},
    {"LiberationSerif", "LiberationSerif-Italic", "LiberationSerif-Bold", "LiberationSerif-BoldItalic"}};
constexpr TwinNames kArialTwins{
    {"NimbusSans-Regular", "NimbusSans-Italic", "NimbusSans-Bold", "NimbusSans-BoldItalic"},
    {"LiberationSans", "LiberationSans-Italic", "LiberationSans-Bold", "LiberationSans-BoldItalic"}};
constexpr TwinNames kArialNarrowTwins{
    {"NimbusSansNarrow-Regular", "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Bold",
     "NimbusSansNarrow-BoldOblique"},
    {"LiberationSansNarrow", "LiberationSansNarrow-Italic", "LiberationSansNarrow-Bold",
     "LiberationSansNarrow-BoldItalic"}};
constexpr TwinNames kCourierTwins{
    {"NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic"},
    {"LiberationMono", "LiberationMono-Italic", "LiberationMono-Bold", "LiberationMono-BoldItalic"}};

// Other PostScript base families, which no Windows file stands for: only
// their URW clones serve them.
struct BaseFamily {
  std::array<std::string_view, 3> words;
  StyleFiles urw;
};
constexpr std::array<BaseFamily, 5> kBaseFamilies{{
    {{"palatino", "bookantiqua", "p052"}, {"P052-Roman", "P052-Italic", "P052-Bold", "P052-BoldItalic"}},
    {{"centuryschoolbook", "newcenturyschlbk", "c059"},
     {"C059-Roman", "C059-Italic", "C059-Bold", "C059-BdIta"}},
    {{"bookman", "", ""}, {"URWBookman-Light", "URWBookman-LightItalic", "URWBookman-Demi", "URWBookman-DemiItalic"}},
    {{"avantgarde", "urwgothic", ""},
     {"URWGothic-Book", "URWGothic-BookOblique", "URWGothic-Demi", "URWGothic-DemiOblique"}},
    {{"zapfchancery", "z003", ""},
     {"Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic"}},
}};

bool is_collection(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f';
}

// One PostScript name through the font index, cached in system_faces under
// "index:{name}". Only a face that is a whole file is taken: the file's
// bytes become the substitute's program, and a collection is never stored.
SharedFace index_face(ResourceRegistry& registry, std::string_view ps_name, const std::string& lower) {
  if (!registry.font_index) return nullptr;
  const std::string key = fmt::format("index:{}", ps_name);
  if (const auto hit = registry.system_faces.find(key); hit != registry.system_faces.end()) {
    if (hit->second) registry.font_bytes_by_name.try_emplace(lower, hit->second->bytes());
    return hit->second;
  }
  const std::array<std::string, 1> names{std::string(ps_name)};
  SharedFace face;
  if (const auto found = fonts::find_system_font(*registry.font_index, names);
      found && found->bytes && found->face_index == 0 && !is_collection(*found->bytes)) {
    face = owned_face_from_bytes(*found->bytes);
  }
  if (face) registry.font_bytes_by_name.insert_or_assign(lower, face->bytes());
  registry.system_faces.emplace(key, face);
  return face;
}

SharedFace twin_face(ResourceRegistry& registry, const TwinNames& twins, bool liberation_first, bool bold,
                     bool italic, const std::string& lower) {
  const StyleFiles& first = liberation_first ? twins.liberation : twins.urw;
  const StyleFiles& second = liberation_first ? twins.urw : twins.liberation;
  if (SharedFace face = index_face(registry, by_style(first, bold, italic), lower)) return face;
  return index_face(registry, by_style(second, bold, italic), lower);
}

std::string_view narrow_arial(std::string_view file) {
  if (file == "arial.ttf") return "arialn.ttf";
  if (file == "ariali.ttf") return "arialni.ttf";
  if (file == "arialbd.ttf") return "arialnbd.ttf";
  if (file == "arialbi.ttf") return "arialnbi.ttf";
  return {};
}

// One font file through the system_faces cache, filed under `key`: a file
// of the Windows font folder by its name, any other by its full path.
SharedFace cached_file_face(ResourceRegistry& registry, std::string_view key_text,
                            std::string_view candidate, const std::string& lower) {
  const std::string key(key_text);
  if (const auto hit = registry.system_faces.find(key); hit != registry.system_faces.end()) {
    // The face serves this name too: its resource is backed by the same file.
    if (hit->second) registry.font_bytes_by_name.try_emplace(lower, hit->second->bytes());
    return hit->second;
  }
  SharedFace face = face_from_candidate(candidate);
  if (face) registry.font_bytes_by_name.insert_or_assign(lower, face->bytes());
  registry.system_faces.emplace(key, face);
  return face;
}

SharedFace windows_file_face(ResourceRegistry& registry, std::string_view file,
                             const std::string& lower) {
  return cached_file_face(registry, file, fmt::format("{}{}", kWindowsFontsPrefix, file), lower);
}

// Where the Windows files are missing, the URW programs of Symbol and Zapf
// Dingbats (what Linux systems install for them) serve those names.
constexpr std::string_view kUrwSymbol = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";
constexpr std::string_view kUrwDingbats = "/usr/share/fonts/opentype/urw-base35/D050000L.otf";

SharedFace cjk_search(ResourceRegistry& registry, const CjkFamily& family, bool bold) {
  const std::string key = fmt::format("cjk:{}:{}", family.key, bold);
  if (const auto hit = registry.system_faces.find(key); hit != registry.system_faces.end())
    return hit->second;
  SharedFace face;
  for (const std::string& candidate : family.candidates) {
    face = face_from_candidate(candidate);
    if (face) break;
  }
  if (face) registry.font_bytes_by_name.insert_or_assign(key, face->bytes());
  registry.system_faces.emplace(key, face);
  return face;
}

struct CjkRow {
  std::string_view key;
  std::array<std::string_view, 5> words;
  std::array<std::string_view, 4> files;
  std::string_view bold_file;
};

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

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view font_lookup_name(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (const std::size_t plus = name.rfind('+'); plus != std::string_view::npos)
    name.remove_prefix(plus + 1);
  return base::trim_unicode_space(name);
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::optional<std::string> system_font_candidate_path(std::string_view candidate) {
  if (candidate.starts_with(kWindowsFontsPrefix)) {
    const auto dir = fonts::windows_font_dir();
    if (!dir) return std::nullopt;
    return (*dir / std::string(candidate.substr(kWindowsFontsPrefix.size()))).string();
  }
  if (!candidate.starts_with('/')) return std::nullopt;
  return std::string(candidate);
}

bool is_tex_font_name(std::string_view s) {
  if (s.size() < 4) return false;
  if (s.starts_with("lm") && is_ascii_letter(s[2])) return true;
  if (!s.starts_with("cm")) return false;
  std::size_t i = 2;
  while (i < s.size() && is_ascii_letter(s[i])) ++i;
  if (i - 2 < 2 || i == s.size()) return false;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  return i == s.size();
}

std::optional<CjkFamily> cjk_family_fonts(std::string_view lower_name, bool bold) {
  for (const CjkRow& row : kCjkRows) {
    bool hit = false;
    for (const std::string_view word : row.words) hit = hit || (!word.empty() && name_holds(lower_name, word));
    if (!hit) continue;
    CjkFamily family{std::string(row.key), {}};
    if (bold && !row.bold_file.empty()) family.candidates.emplace_back(row.bold_file);
    for (const std::string_view file : row.files) {
      if (!file.empty()) family.candidates.emplace_back(file);
    }
    return family;
  }
  return std::nullopt;
}

SharedFace resolve_system_font(ResourceRegistry& registry, std::string_view name, FontStyleHint hint) {
  const std::string lower = base::ascii_lower(font_lookup_name(name));
  // "Demi" is the bold weight of the PostScript base fonts (Bookman-Demi,
  // AvantGarde-Demi).
  const bool bold = hint.bold || name_holds(lower, "bold") || name_holds(lower, "demi");
  const bool italic = hint.italic || name_holds(lower, "italic") || name_holds(lower, "oblique");
  const bool narrow = name_holds(lower, "narrow") || name_holds(lower, "condensed");

  std::string_view file;
  const TwinNames* twins = nullptr;
  bool microsoft = false;  // Microsoft's spelling of the family
  if (lower.starts_with("times") || name_holds(lower, "timesnewroman")) {
    file = by_style(kTimes, bold, italic);
    twins = &kTimesTwins;
    microsoft = name_holds(lower, "timesnewroman");
  } else if (lower.starts_with("helv") || name_holds(lower, "arial")) {
    file = by_style(kArial, bold, italic);
    twins = narrow ? &kArialNarrowTwins : &kArialTwins;
    microsoft = name_holds(lower, "arial");
  } else if (name_holds(lower, "wingding") || name_holds(lower, "webding")) {
    file = name_holds(lower, "webding") ? "webdings.ttf" : "wingding.ttf";
  } else if (lower.starts_with("courier") || name_holds(lower, "couriernew")) {
    file = by_style(kCourier, bold, italic);
    twins = &kCourierTwins;
    microsoft = name_holds(lower, "couriernew");
  } else if (name_holds(lower, "nimbus")) {
    const bool mono = name_holds(lower, "mono");
    const bool sans = !mono && name_holds(lower, "san");
    file = by_style(mono ? kCourier : sans ? kArial : kTimes, bold, italic);
    twins = mono ? &kCourierTwins : sans ? (narrow ? &kArialNarrowTwins : &kArialTwins) : &kTimesTwins;
  } else if (is_tex_font_name(lower)) {
    file = by_style(kTimes, bold, italic);
    twins = &kTimesTwins;
  } else if (const std::optional<CjkFamily> family = cjk_family_fonts(lower, bold)) {
    return cjk_search(registry, *family, bold);
  } else if (lower == "symbol") {
    if (SharedFace face = windows_file_face(registry, "symbol.ttf", lower)) return face;
    return cached_file_face(registry, kUrwSymbol, kUrwSymbol, lower);
  } else if (name_holds(lower, "dingbat")) {
    // Not cached: a failure is tried again at the next call.
    SharedFace face = face_from_candidate("C:\\Windows\\Fonts\\seguisym.ttf");
    if (!face) face = face_from_candidate(kUrwDingbats);
    if (face) registry.font_bytes_by_name.insert_or_assign(lower, face->bytes());
    return face;
  } else {
    for (const BaseFamily& base : kBaseFamilies) {
      bool hit = false;
      for (const std::string_view word : base.words) hit = hit || (!word.empty() && name_holds(lower, word));
      if (hit) return index_face(registry, by_style(base.urw, bold, italic), lower);
    }
    // A Latin font of no known family: the descriptor's class picks the
    // twin family, so that at least pitch, serifs and style are kept.
    switch (hint.latin) {
      case LatinClass::Fixed: return twin_face(registry, kCourierTwins, false, bold, italic, lower);
      case LatinClass::Serif: return twin_face(registry, kTimesTwins, false, bold, italic, lower);
      case LatinClass::Sans: return twin_face(registry, kArialTwins, false, bold, italic, lower);
      case LatinClass::None: break;
    }
    return nullptr;
  }
  if (narrow) {
    if (const std::string_view n = narrow_arial(file); !n.empty()) {
      if (SharedFace face = windows_file_face(registry, n, lower)) return face;
    }
  }
  if (SharedFace face = windows_file_face(registry, file, lower)) return face;
  if (twins == nullptr) return nullptr;
  if (SharedFace face = twin_face(registry, *twins, microsoft, bold, italic, lower)) return face;
  // A narrow twin missing: the ordinary width keeps the family at least.
  if (twins == &kArialNarrowTwins) return twin_face(registry, kArialTwins, microsoft, bold, italic, lower);
  return nullptr;
}

SharedFace unicode_fallback_fonts(ResourceRegistry& registry, std::string_view name) {
  const std::string key = unicode_lower(font_lookup_name(name));
  if (const auto hit = registry.unicode_faces.find(key); hit != registry.unicode_faces.end())
    return hit->second;
  std::vector<std::string_view> candidates;
  if (name_holds(key, "arialunicode") || name_holds(key, "arial unicode")) {
    candidates = {"/Library/Fonts/Arial Unicode.ttf", "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
                  "C:\\Windows\\Fonts\\ARIALUNI.TTF"};
  } else if (key.starts_with("simsun") || name_holds(key, "songti")) {
    candidates = {"/System/Library/Fonts/Supplemental/Songti.ttc", "C:\\Windows\\Fonts\\simsun.ttc"};
  } else if (key.starts_with("simhei") || name_holds(key, "stheiti") || name_holds(key, "pingfang")) {
    candidates = {"/System/Library/Fonts/STHeiti Medium.ttc", "/System/Library/Fonts/PingFang.ttc",
                  "C:\\Windows\\Fonts\\simhei.ttf"};
  }
  SharedFace face;
  for (const std::string_view candidate : candidates) {
    face = face_from_candidate(candidate);
    if (face) break;
  }
  registry.unicode_faces.emplace(key, face);
  return face;
}

std::optional<char> cjk_class_of_font(std::string_view name) {
  const std::optional<CjkFamily> family = cjk_family_fonts(unicode_lower(font_lookup_name(name)), false);
  if (!family) return std::nullopt;
  if (family->key == "hei" || family->key == "yahei" || family->key == "dengxian") return 'h';
  if (family->key == "kaiti") return 'k';
  return 's';
}

SharedFace cjk_or_fallback_face(const ResourceRegistry& registry, std::string_view name) {
  if (const std::optional<char> letter = cjk_class_of_font(name)) {
    if (const auto it = registry.cjk_faces.find(*letter); it != registry.cjk_faces.end())
      return it->second.first;
  }
  return registry.fallback_face;
}

std::uint64_t font_id_for_name(ResourceRegistry& registry, std::string_view name) {
  const std::string exact(name);
  if (const auto it = registry.font_ids_by_name.find(exact); it != registry.font_ids_by_name.end())
    return it->second;
  const std::uint64_t id = next_id(registry);
  const std::string base = pdf_font_base_name(name);
  FontResource font;
  font.id = id;
  font.font_name = base;
  font.family_name = base;
  registry.public_res.fonts.push_back(std::move(font));

  const std::string_view trimmed = font_lookup_name(name);
  const std::string lower = unicode_lower(trimmed);
  const bool bold = name_holds(lower, "bold");
  base::SharedBuffer bytes;
  if (const auto it = registry.font_bytes_by_name.find(lower); it != registry.font_bytes_by_name.end()) {
    bytes = it->second;
  } else if (const std::optional<CjkFamily> family = cjk_family_fonts(lower, bold)) {
    const auto cjk = registry.font_bytes_by_name.find(fmt::format("cjk:{}:{}", family->key, bold));
    if (cjk != registry.font_bytes_by_name.end()) bytes = cjk->second;
  }
  if (!bytes) {
    if (const std::optional<char> letter = cjk_class_of_font(name)) {
      if (const auto it = registry.cjk_faces.find(*letter); it != registry.cjk_faces.end())
        bytes = it->second.second;
    }
  }
  if (!bytes) bytes = registry.fallback_font_bytes;
  registry.substitute_fonts.push_back(SubstituteFontRecord{std::string(trimmed), {}, id, std::move(bytes)});
  registry.font_ids_by_name.emplace(exact, id);
  return id;
}

}  // namespace ofd::pdf2ofd
