// The cache file's fingerprint walk, and saving and loading it.
//
// The fingerprint walk is deliberately cruder than the index walk: no
// sorting (the list is sorted once at the end), no canonical paths, no
// de-duplication, and a link is fingerprinted by its own size and time.
// All it has to do is change whenever something the index walk would see
// has changed, and it must not open any file to find out.
#include "fonts/index/font_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include "base/read_file.h"
#include "base/replace_file.h"
#include "fonts/index/detail/text.h"
#include "fonts/index/font_index.h"
#include "fonts/limits.h"

namespace ofd::fonts {
namespace fs = std::filesystem;
namespace {

std::uint64_t mtime_ms_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;  // before 1970
  const auto sec = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  if (sec > std::numeric_limits<std::uint64_t>::max() / 1000) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return sec * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

}  // namespace

void walk_font_files(const std::string& folder, std::vector<FileFingerprint>& out, int depth) {
  if (depth >= kFontDirMaxDepth) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& entry = it->path();
    struct stat st {};
    const bool have_metadata = ::lstat(entry.c_str(), &st) == 0;
    if (have_metadata && S_ISDIR(st.st_mode)) {
      walk_font_files(entry.native(), out, depth + 1);
      continue;
    }
    if (!has_font_extension(entry.filename().native())) continue;
    // An entry that vanished after the listing keeps its place with zero
    // size and time: the list still differs from one without it.
    out.push_back({detail::path_text(entry),
                   have_metadata ? static_cast<std::uint64_t>(st.st_size) : 0,
                   have_metadata ? mtime_ms_of(st) : 0});
  }
}

std::vector<FileFingerprint> fingerprint_font_dirs(std::span<const std::string> folders) {
  std::vector<FileFingerprint> out;
  for (const std::string& folder : folders) walk_font_files(folder, out, 0);
  std::ranges::sort(out);
  return out;
}

fs::path font_cache_temp_path(const fs::path& cache_path, std::uint64_t scan) {
  fs::path temp = cache_path;
  temp.replace_extension("json.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(scan));
  return temp;
}

void save_font_cache(FontIndex& font_index, const std::vector<std::string>& folders,
                     const SystemFontIndex& index, std::uint64_t scan) {
  const auto cache_path = font_index.cache_path();
  if (!cache_path) return;
  IndexCache cache;
  cache.dirs = folders;
  cache.files = fingerprint_font_dirs(folders);
  cache.index = index;
  const auto text = font_cache_text(cache);
  if (!text) return;
  const fs::path temp = font_cache_temp_path(*cache_path, scan);
  constexpr fs::perms kCachePermissions = base::kOwnerOnly | fs::perms::group_read | fs::perms::others_read;
  if (!base::write_flushed_file(temp, *text, kCachePermissions)) return;
  const bool committed = font_index.commit_cache(scan, [&] { (void)base::rename_over(temp, *cache_path); });
  if (!committed) {
    std::error_code ec;
    fs::remove(temp, ec);
  }
}

void save_font_cache(FontIndex& font_index, const std::vector<std::string>& folders,
                     const SystemFontIndex& index) {
  save_font_cache(font_index, folders, index, font_index.next_scan_number());
}

std::optional<SystemFontIndex> load_font_cache(const FontIndex& font_index,
                                               const std::vector<std::string>& folders) {
  const auto cache_path = font_index.cache_path();
  if (!cache_path) return std::nullopt;
  const auto bytes = base::read_file(*cache_path, limits::kMaxCacheFileBytes);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto cache = parse_font_cache(text);
  // Cheapest test first: the folder list is compared before any walk.
  if (!cache || cache->version != 1 || cache->dirs != folders) return std::nullopt;
  if (fingerprint_font_dirs(folders) != cache->files) return std::nullopt;
  return std::move(cache->index);
}

}  // namespace ofd::fonts
