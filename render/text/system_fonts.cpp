// Installed fonts by name and by character, with their per-thread caches.
#include "render/text/system_fonts.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "base/byte_order.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/font_lookup.h"
#include "fonts/index/font_substitutes.h"
#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/sfnt/sfnt_tag.h"
#include "render/limits.h"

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

SharedFont system_font_for_names(std::span<const std::string> names, fonts::RequestedStyle style) {
  std::string key;
  bool any = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string k = font_cache_key(names[i]);
    any = any || !k.empty();
    if (i > 0) key += '\x01';
    key += k;
  }
  if (!any) return nullptr;
  return lookup_system_font_cached(key, names, style);
}

SharedFont lookup_system_font_cached(const std::string& key, std::span<const std::string> names,
                                     fonts::RequestedStyle style) {
  // The face that carries a name is filed under the names' key whatever the
  // style asked; a substitute, which is chosen by style, under the key and
  // the style, so a bold and a regular request of one name load its file
  // once when it is installed.
  thread_local std::unordered_map<std::string, SharedFont> cache;
  auto named = cache.find(key);
  if (named == cache.end()) {
    SharedFont font;
    if (auto found = fonts::find_system_font(*fonts::system_font_index(), names))
      font = load_font(found->bytes, found->face_index);
    named = cache.emplace(key, std::move(font)).first;
  }
  if (named->second) return named->second;
  std::string styled = key;
  styled += '\x02';
  styled += style.bold ? 'b' : 'r';
  styled += style.italic ? 'i' : 'u';
  if (auto it = cache.find(styled); it != cache.end()) return it->second;
  SharedFont font;
  if (auto found = fonts::find_substitute_font(*fonts::system_font_index(), names, style))
    font = load_font(found->bytes, found->face_index);
  cache.emplace(std::move(styled), font);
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

// The character maps of one face, read from its file by offset: the cmap
// table's bytes and the subtables viewing them.
struct FaceCmap {
  std::vector<std::uint8_t> table;
  std::vector<fonts::CmapSubtable> subtables;
  bool usable = true;  // false once the whole face failed to load
};

// `length` bytes at `offset` of the file, from `head` (the file's first
// bytes) when they lie in it; nullopt when they do not lie in the file or
// the read comes up short.
std::optional<std::vector<std::uint8_t>> read_range(const base::RegularFile& file,
                                                    std::span<const std::uint8_t> head,
                                                    std::uint64_t offset, std::uint64_t length) {
  if (offset > file.size() || length > file.size() - offset) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  if (offset + length <= head.size()) {
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return out;
  }
  const auto got = file.read_at(out, offset);
  if (!got || *got != out.size()) return std::nullopt;
  return out;
}

// The cmap table of the face whose offset table is at `at`: the last cmap
// record of its directory, as the face parser takes it. Empty when the face
// has none or its directory does not read.
std::vector<std::uint8_t> cmap_table_at(const base::RegularFile& file, std::span<const std::uint8_t> head,
                                        std::uint64_t at) {
  const auto offset_table = read_range(file, head, at, 12);
  if (!offset_table) return {};
  const std::uint16_t tables = base::load_be16(*offset_table, 4);
  const auto records = read_range(file, head, at + 12, 16 * std::uint64_t{tables});
  if (!records) return {};
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cmap;
  for (std::size_t rec = 0; rec < records->size(); rec += 16)
    if (std::equal(records->begin() + static_cast<std::ptrdiff_t>(rec),
                   records->begin() + static_cast<std::ptrdiff_t>(rec + 4), "cmap"))
      cmap = {base::load_be32(*records, rec + 8), base::load_be32(*records, rec + 12)};
  if (!cmap || cmap->second > kMaxCoverageCmapBytes) return {};
  return read_range(file, head, cmap->first, cmap->second).value_or(std::vector<std::uint8_t>{});
}

// What one font file maps: per face, its character maps, read by offset
// (the table directories and the cmap tables, not the whole file).
struct FileCoverage {
  fs::path path;
  std::vector<FaceCmap> faces;
  std::vector<SharedFont> loaded;  // per face, loaded on first use
  fonts::FontBytes bytes;          // the file, read whole once a face is chosen
};

FileCoverage scan_coverage(const fs::path& path) {
  FileCoverage out{path, {}, {}, {}};
  const auto file = base::RegularFile::open(path);
  if (!file) return out;
  const std::uint64_t head_size = std::min<std::uint64_t>(file->size(), 4096);
  const auto head = read_range(*file, {}, 0, head_size);
  if (!head) return out;
  const bool collection = head->size() >= 4 && base::load_be32(*head, 0) == fonts::kCollectionSignature;
  // A collection's declared count bounded by the offsets the file holds.
  std::uint32_t faces = 1;
  if (collection) {
    if (head->size() < 12) return out;
    faces = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(base::load_be32(*head, 8), (file->size() - 12) / 4));
  }
  for (std::uint32_t i = 0; i < faces; ++i) {
    std::uint64_t at = 0;
    if (collection) {
      const auto entry = read_range(*file, *head, 12 + 4 * std::uint64_t{i}, 4);
      if (!entry) break;
      at = base::load_be32(*entry, 0);
    }
    FaceCmap face;
    face.table = cmap_table_at(*file, *head, at);
    face.subtables = fonts::load_cmap(face.table);
    out.faces.push_back(std::move(face));
  }
  out.loaded.resize(out.faces.size());
  return out;
}

// The covering search over one list of folders, remembering each file's
// character maps, so that a file's directory and cmap are read once and
// the whole file once more when one of its faces is first chosen, however
// many characters are searched. A face that maps the character but does
// not load is passed over, and never chosen again.
class CoverageSearch {
 public:
  explicit CoverageSearch(std::span<const fs::path> folders)
      : files_(fonts::list_font_files(folders)) {}

  SharedFont find(std::uint32_t ch) {
    for (std::size_t f = 0; f < files_.size(); ++f) {
      if (f == scanned_.size()) scanned_.push_back(scan_coverage(files_[f]));
      FileCoverage& file = scanned_[f];
      for (std::size_t i = 0; i < file.faces.size(); ++i) {
        FaceCmap& face = file.faces[i];
        if (!face.usable) continue;
        const auto glyph = fonts::lookup_unicode(face.subtables, ch);
        if (!glyph || *glyph == 0) continue;
        if (!file.loaded[i]) {
          if (!file.bytes) file.bytes = fonts::read_font_file(file.path);
          file.loaded[i] = load_font(file.bytes, static_cast<std::uint32_t>(i));
        }
        if (file.loaded[i]) return file.loaded[i];
        face.usable = false;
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
