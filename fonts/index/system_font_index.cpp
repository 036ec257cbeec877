// Building the system font index: the folder walk and the faces of a file.
//
// The walk lists a whole folder before it descends, sorts the names, and
// only then looks at each entry, so the order of the index does not depend
// on the order in which the file system happens to list a folder. Both
// canonical-path sets are filled before a file is read, which keeps a file
// that fails to read from being tried again under another name.
#include "fonts/index/system_font_index.h"

#include <algorithm>
#include <system_error>

#include "base/ascii.h"
#include "base/byte_order.h"
#include "fonts/index/detail/file_io.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/name_key.h"
#include "fonts/limits.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {
namespace fs = std::filesystem;
namespace {

// Name IDs that name a face: family, full name, PostScript name,
// typographic family, WWS family.
bool is_indexed_name_id(std::uint16_t id) {
  return id == 1 || id == 4 || id == 6 || id == 16 || id == 21;
}

bool is_unicode_record(const NameRecord& r) {
  return r.platform_id == 0 || (r.platform_id == 3 && (r.encoding_id == 0 || r.encoding_id == 1));
}

void push_unique(std::vector<std::string>& keys, std::string key) {
  if (std::ranges::find(keys, key) == keys.end()) keys.push_back(std::move(key));
}

std::vector<std::string> face_keys(const Face& face) {
  std::vector<std::string> keys;
  for (const NameRecord& r : face.name_records()) {
    if (!is_indexed_name_id(r.name_id) || !is_unicode_record(r)) continue;
    const auto text = decode_name_utf16(r);
    if (!text) continue;
    for (auto& key : normalize_font_name(*text)) push_unique(keys, std::move(key));
  }
  return keys;
}

}  // namespace

std::uint8_t face_style_code(std::optional<std::span<const std::uint8_t>> os2,
                             std::optional<std::span<const std::uint8_t>> post) {
  if (os2) {
    const auto version = base::read_u16(*os2, 0);
    const auto weight = base::read_u16(*os2, 4);
    // A table too short for the weight says nothing reliable: not regular.
    if (!version || !weight) return 1;
    const std::uint16_t flags = os2->size() >= 64 ? *base::read_u16(*os2, 62) : 0;
    if ((flags & 0x0001) != 0 || (flags & 0x0020) != 0) return 1;
    if ((flags & 0x0200) != 0 && *version >= 4) return 1;
    if (*weight < 400 || *weight >= 700) return 1;
  }
  if (post) {
    const auto angle = base::read_i32(*post, 4);
    if (angle && *angle != 0) return 1;
  }
  return 0;
}

bool has_font_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return base::equals_ascii_nocase(ext, "ttf") || base::equals_ascii_nocase(ext, "ttc") ||
         base::equals_ascii_nocase(ext, "otf");
}

void index_font_file(SystemFontIndex& index, const fs::path& path,
                     std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!bytes) return;
  const std::uint32_t count = face_count(*bytes);
  const auto file_number = static_cast<std::uint32_t>(index.files.size());
  bool added = false;
  for (std::uint32_t face_number = 0; face_number < count; ++face_number) {
    const auto face = Face::load(bytes, face_number);
    if (!face) continue;
    const std::vector<std::string> keys = face_keys(*face);
    if (keys.empty()) continue;
    if (!added) {
      index.files.push_back(path);
      added = true;
    }
    const FaceRef ref{file_number, face_number,
                      face_style_code(face->lookup_table(make_tag("OS/2")),
                                      face->lookup_table(make_tag("post")))};
    for (const std::string& key : keys) {
      auto it = index.entries.find(key);
      if (it == index.entries.end()) it = index.entries.emplace(key, std::vector<FaceRef>{}).first;
      it->second.push_back(ref);
    }
  }
}

void walk_font_dir(const fs::path& folder, int depth, ScanSeen& seen,
                   const std::function<void(const fs::path&)>& visit) {
  if (depth >= kFontDirMaxDepth) return;
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec || !seen.folders.insert(canonical).second) return;

  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // An entry that cannot be read ends the listing; the ones before it stay.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  std::ranges::sort(entries, {}, [](const fs::path& p) { return p.filename().native(); });

  for (const fs::path& entry : entries) {
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec || fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      walk_font_dir(entry, depth + 1, seen, visit);
      continue;
    }
    const std::string name = entry.filename().native();
    if (!has_font_extension(name)) continue;
    fs::path file = fs::canonical(entry, ec);
    if (ec || !seen.files.insert(file).second) continue;
    visit(file);
  }
}

void scan_font_dir(SystemFontIndex& index, const fs::path& folder, int depth, ScanSeen& seen) {
  walk_font_dir(folder, depth, seen, [&](const fs::path& file) {
    auto bytes = detail::read_shared_file(file, limits::kMaxFontFileBytes);
    if (bytes) index_font_file(index, file, std::move(bytes));
  });
}

std::vector<fs::path> list_font_files(std::span<const fs::path> folders) {
  std::vector<fs::path> files;
  ScanSeen seen;
  for (const fs::path& folder : folders)
    walk_font_dir(folder, 0, seen, [&](const fs::path& file) { files.push_back(file); });
  return files;
}

SystemFontIndex build_system_font_index(std::span<const fs::path> folders) {
  SystemFontIndex index;
  ScanSeen seen;
  for (const fs::path& folder : folders) scan_font_dir(index, folder, 0, seen);
  return index;
}

std::shared_ptr<const SystemFontIndex> system_font_index() {
  // A function-local static is built once under the language's own guard;
  // threads that arrive meanwhile wait for it.
  static const std::shared_ptr<const SystemFontIndex> index = [] {
    const auto dirs = system_font_dirs();
    return std::make_shared<const SystemFontIndex>(build_system_font_index(dirs));
  }();
  return index;
}

}  // namespace ofd::fonts
