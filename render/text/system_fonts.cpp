// Installed fonts by name and by character, with their per-thread caches.
#include "render/text/system_fonts.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/utf8.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/font_lookup.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::render {
namespace fs = std::filesystem;

std::string font_cache_key(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const base::DecodedChar d = base::decode_utf8(name, pos);
    if (d.code == base::kBadSequence || !base::is_unicode_space(d.code)) kept.append(name.substr(pos, d.size));
    pos += d.size;
  }
  std::string out;
  icu::UnicodeString::fromUTF8(kept).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

SharedFont system_font_for_names(std::span<const std::string> names) {
  std::string key;
  bool any = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string k = font_cache_key(names[i]);
    any = any || !k.empty();
    if (i > 0) key += '\x01';
    key += k;
  }
  if (!any) return nullptr;
  return lookup_system_font_cached(key, names);
}

SharedFont lookup_system_font_cached(const std::string& key, std::span<const std::string> names) {
  thread_local std::unordered_map<std::string, SharedFont> cache;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  SharedFont font;
  const auto index = fonts::system_font_index();
  if (auto found = fonts::find_system_font(*index, names)) font = load_font(found->bytes, found->face_index);
  cache.emplace(key, font);
  return font;
}

SharedFont covering_system_font(std::uint32_t ch) {
  thread_local std::unordered_map<std::uint32_t, SharedFont> cache;
  if (auto it = cache.find(ch); it != cache.end()) return it->second;
  SharedFont font = find_covering_system_font(ch);
  cache.emplace(ch, font);
  return font;
}

namespace {

// What one font file covers: per face, the characters its Unicode cmap maps
// to a glyph other than 0, as sorted inclusive ranges.
struct FileCoverage {
  fs::path path;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> faces;
  std::vector<SharedFont> loaded;  // per face, loaded on first use
  fonts::FontBytes bytes;          // the file, read again once a face is chosen
};

std::vector<std::pair<std::uint32_t, std::uint32_t>> coverage_of(const fonts::Face& face) {
  std::vector<std::uint32_t> points;
  for (const fonts::CmapSubtable& sub : face.cmap_subtables()) {
    if (!sub.is_unicode()) continue;
    fonts::walk_code_points(sub, [&](std::uint32_t cp) { points.push_back(cp); });
  }
  std::ranges::sort(points);
  const auto [first, last] = std::ranges::unique(points);
  points.erase(first, last);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (std::uint32_t cp : points) {
    const auto glyph = face.glyph_for_char(cp);
    if (!glyph || *glyph == 0) continue;
    if (!ranges.empty() && ranges.back().second + 1 == cp)
      ranges.back().second = cp;
    else
      ranges.emplace_back(cp, cp);
  }
  return ranges;
}

bool covers(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::uint32_t ch) {
  auto it = std::ranges::upper_bound(ranges, ch, {}, [](const auto& r) { return r.first; });
  return it != ranges.begin() && std::prev(it)->second >= ch;
}

FileCoverage scan_coverage(const fs::path& path) {
  FileCoverage file{path, {}, {}};
  fonts::FontBytes bytes = fonts::read_font_file(path);
  if (!bytes) return file;
  const std::uint32_t faces = fonts::face_count(*bytes);
  for (std::uint32_t i = 0; i < faces; ++i) {
    auto face = fonts::Face::borrow(*bytes, i);
    file.faces.push_back(face ? coverage_of(*face) : decltype(coverage_of(*face)){});
  }
  file.loaded.resize(file.faces.size());
  return file;
}

// The covering search over one list of folders, remembering what each file
// covers so that a file is read once to learn its coverage and once more
// when a face of it is first chosen, however many characters are searched.
class CoverageSearch {
 public:
  explicit CoverageSearch(std::span<const fs::path> folders)
      : files_(fonts::list_font_files(folders)) {}

  SharedFont find(std::uint32_t ch) {
    for (std::size_t f = 0; f < files_.size(); ++f) {
      if (f == scanned_.size()) scanned_.push_back(scan_coverage(files_[f]));
      FileCoverage& file = scanned_[f];
      for (std::size_t i = 0; i < file.faces.size(); ++i) {
        if (!covers(file.faces[i], ch)) continue;
        // The first covering face ends the search, loaded or not.
        if (!file.loaded[i]) {
          if (!file.bytes) file.bytes = fonts::read_font_file(file.path);
          file.loaded[i] = load_font(file.bytes, static_cast<std::uint32_t>(i));
        }
        return file.loaded[i];
      }
    }
    return nullptr;
  }

 private:
  std::vector<fs::path> files_;
  std::vector<FileCoverage> scanned_;  // a prefix of files_
};

}  // namespace

SharedFont find_covering_font_in(std::span<const fs::path> folders, std::uint32_t ch) {
  return CoverageSearch(folders).find(ch);
}

SharedFont find_covering_system_font(std::uint32_t ch) {
  // The thread's search over the system folders, listed on its first use.
  thread_local CoverageSearch search(fonts::system_font_dirs());
  return search.find(ch);
}

}  // namespace ofd::render
