/*
 * Finds a font file on this machine to stand in for a PDF font, going by its name, and makes font
 * resources backed by the bytes found. resolve_system_font sorts the name into a family, loads a
 * face and files its bytes in the registry; font_id_for_name later picks those bytes up without
 * reading a file. The two share nothing but the registry, so the order of these calls decides
 * which bytes a resource gets. Null faces are cached like found ones, which keeps a missing file
 * from being searched for again.
 */
#include "convert/pdf2ofd/fonts/system_fonts.h"

#include <array>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "fonts/index/font_lookup.h"
#include "fonts/index/font_substitutes.h"

namespace ofd::pdf2ofd {
namespace {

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
  const std::optional<std::string> path = fonts::font_candidate_path(candidate);
  return path ? face_from_file(*path) : nullptr;
}

bool is_collection(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f';
}

// One PostScript name through the font index, cached in system_faces under
// "index:{name}". Only a face that is a whole file is taken: the file's
// bytes become the substitute's program, and a collection is never stored.
SharedFace index_face(ResourceRegistry& registry, std::string_view ps_name, const std::string& lower) {
  // Without an index nothing is cached, so a later call with an index set can still find the face.
  if (!registry.font_index) return nullptr;
  const std::string key = fmt::format("index:{}", ps_name);
  if (const auto hit = registry.system_faces.find(key); hit != registry.system_faces.end()) {
    // On a hit try_emplace keeps bytes already filed for this name, whereas a fresh load below
    // replaces them.
    if (hit->second) registry.font_bytes_by_name.try_emplace(lower, hit->second->bytes());
    return hit->second;
  }
  const std::array<std::string, 1> names{std::string(ps_name)};
  SharedFace face;
  // The tag check is needed beside the index check, because face 0 may also be the first face of a
  // collection.
  if (const auto found = fonts::find_system_font(*registry.font_index, names);
      found && found->bytes && found->face_index == 0 && !is_collection(*found->bytes)) {
    face = owned_face_from_bytes(*found->bytes);
  }
  if (face) registry.font_bytes_by_name.insert_or_assign(lower, face->bytes());
  registry.system_faces.emplace(key, face);
  return face;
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
  // The bare file name is the cache key and only the loader sees the folder prefix, so font names
  // that map to the same file share one face.
  return cached_file_face(registry, file, fmt::format("{}{}", fonts::kWindowsFontsPrefix, file), lower);
}

// The first of the Latin family's places (fonts::latin_candidates) that
// gives a face.
SharedFace latin_face(ResourceRegistry& registry, fonts::LatinMatch match, bool bold, bool italic,
                      const std::string& lower, bool twins_only = false) {
  // The order of the candidates is the order of preference. A Windows file is read by its file
  // name; any other entry is taken as a PostScript name for the index.
  for (const fonts::LatinCandidate& c : fonts::latin_candidates(match, bold, italic, twins_only)) {
    SharedFace face = c.windows_file ? windows_file_face(registry, c.name, lower) : index_face(registry, c.name, lower);
    if (face) return face;
  }
  return nullptr;
}

// Where the Windows files are missing, the URW programs of Symbol and Zapf
// Dingbats (what Linux systems install for them) serve those names.
constexpr std::string_view kUrwSymbol = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";
constexpr std::string_view kUrwDingbats = "/usr/share/fonts/opentype/urw-base35/D050000L.otf";

SharedFace cjk_search(ResourceRegistry& registry, const fonts::CjkFamily& family, bool bold) {
  // The key looks like "cjk:hei:true". The bytes are filed under it and not under the font's name,
  // and font_id_for_name builds a key of the same form to find them, so both format strings must
  // change together.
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

}  // namespace

// "/ABCDEF+SimSun" loses the slash, then the subset tag, and gives "SimSun". The result is a view
// into the caller's text and must not outlive it; a name that ends in "+" gives an empty view.
std::string_view font_lookup_name(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (const std::size_t plus = name.rfind('+'); plus != std::string_view::npos)
    name.remove_prefix(plus + 1);
  return base::trim_unicode_space(name);
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  // The root locale keeps the lookup keys independent of the machine's settings: under Turkish
  // rules "SIMSUN" would get a dotless i and no longer match "simsun".
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The order of the rules matters: a name matched as a Latin or CJK family returns that search's
// result even when it is null, and the later rules are not tried for it.
SharedFace resolve_system_font(ResourceRegistry& registry, std::string_view name, FontStyleHint hint) {
  const std::string lower = base::ascii_lower(font_lookup_name(name));
  const fonts::NameStyle words = fonts::style_of_name(lower);
  // Name and descriptor can each add a style but not take one away: a bold name stays bold when
  // the hint says false.
  const bool bold = hint.bold || words.bold;
  const bool italic = hint.italic || words.italic;

  if (const std::optional<fonts::LatinMatch> latin = fonts::latin_family_of_name(lower))
    return latin_face(registry, *latin, bold, italic, lower);
  if (const std::optional<fonts::CjkFamily> family = fonts::cjk_family_fonts(lower, bold))
    return cjk_search(registry, *family, bold);
  // Only the exact name counts here, while a dingbat font is recognized by a part of its name, as
  // in "zapfdingbats".
  if (lower == "symbol") {
    if (SharedFace face = windows_file_face(registry, "symbol.ttf", lower)) return face;
    // Reached when symbol.ttf gave no face. The full path is both the cache key and the file to
    // read.
    return cached_file_face(registry, kUrwSymbol, kUrwSymbol, lower);
  }
  if (name_holds(lower, "dingbat")) {
    // Not cached: a failure is tried again at the next call.
    SharedFace face = face_from_candidate("C:\\Windows\\Fonts\\seguisym.ttf");
    if (!face) face = face_from_candidate(kUrwDingbats);
    if (face) registry.font_bytes_by_name.insert_or_assign(lower, face->bytes());
    return face;
  }
  if (const fonts::StyleNames* urw = fonts::urw_base_family(lower))
    return index_face(registry, fonts::name_by_style(*urw, bold, italic), lower);
  // A Latin font of no known family: the descriptor's class picks the
  // twin family, so that at least pitch, serifs and style are kept.
  switch (hint.latin) {
    case LatinClass::Fixed: return latin_face(registry, {fonts::LatinKind::Courier}, bold, italic, lower, true);
    case LatinClass::Serif: return latin_face(registry, {fonts::LatinKind::Times}, bold, italic, lower, true);
    case LatinClass::Sans: return latin_face(registry, {fonts::LatinKind::Arial}, bold, italic, lower, true);
    case LatinClass::None: break;
  }
  return nullptr;
}

// A name of none of the three groups leaves the candidate list empty, and its null result is
// cached too. The bytes are not filed in font_bytes_by_name, so font_id_for_name does not learn of
// a face found here.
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
  const std::optional<fonts::CjkFamily> family = fonts::cjk_family_fonts(unicode_lower(font_lookup_name(name)), false);
  if (!family) return std::nullopt;
  if (family->key == "hei" || family->key == "yahei" || family->key == "dengxian") return 'h';
  if (family->key == "kaiti") return 'k';
  return 's';
}

SharedFace cjk_or_fallback_face(const ResourceRegistry& registry, std::string_view name) {
  if (const std::optional<char> letter = cjk_class_of_font(name)) {
    // A name of class 'h' without an 'h' entry goes to the fallback face, not to the face of
    // another class.
    if (const auto it = registry.cjk_faces.find(*letter); it != registry.cjk_faces.end())
      return it->second.first;
  }
  return registry.fallback_face;
}

std::uint64_t font_id_for_name(ResourceRegistry& registry, std::string_view name) {
  // The map is keyed by the name exactly as given, so "/SimSun" and "SimSun" get two resources,
  // although both look for the same bytes.
  const std::string exact(name);
  if (const auto it = registry.font_ids_by_name.find(exact); it != registry.font_ids_by_name.end())
    return it->second;
  const std::uint64_t id = next_id(registry);
  const std::string base = pdf_font_base_name(name);
  FontResource font;
  font.id = id;
  font.font_name = base;
  font.family_name = base;
  // The resource moves into the public list here, so the substitute record pushed below refers to
  // it by `id`.
  registry.public_res.fonts.push_back(std::move(font));

  const std::string_view trimmed = font_lookup_name(name);
  const std::string lower = unicode_lower(trimmed);
  const bool bold = name_holds(lower, "bold");
  base::SharedBuffer bytes;
  if (const auto it = registry.font_bytes_by_name.find(lower); it != registry.font_bytes_by_name.end()) {
    bytes = it->second;
  } else if (const std::optional<fonts::CjkFamily> family = fonts::cjk_family_fonts(lower, bold)) {
    const auto cjk = registry.font_bytes_by_name.find(fmt::format("cjk:{}:{}", family->key, bold));
    if (cjk != registry.font_bytes_by_name.end()) bytes = cjk->second;
  }
  if (!bytes) {
    if (const std::optional<char> letter = cjk_class_of_font(name)) {
      if (const auto it = registry.cjk_faces.find(*letter); it != registry.cjk_faces.end())
        bytes = it->second.second;
    }
  }
  // `bytes` may still be null after this; the record is made all the same, without face bytes.
  if (!bytes) bytes = registry.fallback_font_bytes;
  registry.substitute_fonts.push_back(SubstituteFontRecord{std::string(trimmed), {}, id, std::move(bytes)});
  registry.font_ids_by_name.emplace(exact, id);
  return id;
}

}  // namespace ofd::pdf2ofd
