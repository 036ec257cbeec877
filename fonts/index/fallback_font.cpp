// Fallback font and the repair's resolver.
#include "fonts/index/fallback_font.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <cstdlib>
#include <system_error>

#include "base/read_file.h"
#include "fonts/index/font_dirs.h"
#include "fonts/limits.h"

namespace ofd::fonts {
namespace fs = std::filesystem;
namespace {

// The Windows and macOS fonts first, as on those systems; then this
// platform's CJK fonts: WenQuanYi Zen Hei and AR PL UMing carry TrueType
// outlines (they can be subset when embedded), Noto Sans CJK is CFF-based
// (its two usual homes on Linux distributions); DejaVu Sans covers no CJK
// text but is nearly always present.
constexpr std::array<std::string_view, 10> kFallbackFonts = {
    "C:\\Windows\\Fonts\\simsun.ttc",
    "/System/Library/Fonts/Supplemental/Songti.ttc",
    "/System/Library/Fonts/STHeiti Medium.ttc",
    "/System/Library/Fonts/PingFang.ttc",
    "/Library/Fonts/Arial Unicode.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// The files read, by path. An entry serves while the file keeps the size
// and modification time it had before it was read; a file rewritten since
// is read again. The stat is taken before the read, so bytes changed during
// the read are stored under the old time and read again at the next call.
struct KeptFile {
  std::string path;
  std::uintmax_t size = 0;
  fs::file_time_type modified;
  SharedFontFile bytes;
};

std::mutex g_kept_mutex;
std::vector<KeptFile> g_kept;  // most recently served last

SharedFontFile read_fallback_file(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(p, ec);
  const fs::file_time_type modified = ec ? fs::file_time_type{} : fs::last_write_time(p, ec);
  if (ec) return nullptr;  // a folder, a dangling link, no permission
  // A relative path names another file once the working folder changes.
  const fs::path absolute = fs::absolute(p, ec);
  const std::string key = ec ? p.string() : absolute.string();
  // Held across the read: threads asking for the same file at once wait
  // for one read instead of each reading it.
  std::lock_guard lock(g_kept_mutex);
  const auto it = std::ranges::find(g_kept, key, &KeptFile::path);
  if (it != g_kept.end()) {
    if (it->size == size && it->modified == modified) {
      std::rotate(it, it + 1, g_kept.end());
      return g_kept.back().bytes;
    }
    g_kept.erase(it);
  }
  auto bytes = base::read_shared_file(p, limits::kMaxFontFileBytes);
  if (!bytes) return nullptr;
  if (g_kept.size() >= limits::kKeptFallbackFiles) g_kept.erase(g_kept.begin());
  g_kept.push_back({key, size, modified, *bytes});
  return std::move(*bytes);
}

bool exists_here(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

}  // namespace

std::span<const std::string_view> fallback_font_paths() {
  return kFallbackFonts;
}

SharedFontFile detail::load_fallback_font_from(std::span<const std::string_view> paths) {
  if (const char* chosen = std::getenv("OFD_FALLBACK_FONT")) {
    const fs::path p(chosen);
    if (exists_here(p)) return read_fallback_file(p);
  }
  for (std::string_view candidate : paths) {
#ifndef _WIN32
    // A drive-letter path names nothing here: read as a relative path it
    // would pick up whatever file of that name the working folder holds.
    if (is_windows_drive_path(candidate)) continue;
#endif
    const fs::path p(candidate);
    if (!exists_here(p)) continue;
    if (auto bytes = read_fallback_file(p)) return bytes;
  }
  return nullptr;
}

SharedFontFile load_fallback_font() {
  return detail::load_fallback_font_from(kFallbackFonts);
}

std::optional<FoundFont> resolve_font_from_index(const SystemFontIndex& index,
                                                 std::span<const std::string> lookup_names) {
  if (lookup_names.empty()) return std::nullopt;
  return find_system_font(index, lookup_names);
}

}  // namespace ofd::fonts
