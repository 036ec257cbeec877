// Fallback font and the repair's resolver.
#include "fonts/index/fallback_font.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "base/mapped_file.h"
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

// The files mapped (or read), by path. An entry serves while the path
// still names the file it was made from, unchanged (its identity), and no
// read found that file cut short under the mapping.
struct KeptFile {
  std::string path;
  base::FileIdentity identity;
  SharedFontFile bytes;
};

std::mutex g_kept_mutex;
std::vector<KeptFile> g_kept;  // most recently served last

// The file whole: mapped, or read where it cannot be mapped.
std::optional<std::pair<SharedFontFile, base::FileIdentity>> load_font_file(const fs::path& p) {
  if (auto mapped = base::map_file(p, limits::kMaxFontFileBytes))
    return std::pair{std::move(mapped->bytes), mapped->identity};
  // Taken before the read, so bytes changed during it are kept under the
  // old identity and read again at the next call.
  const auto identity = base::file_identity(p);
  if (!identity) return std::nullopt;
  auto bytes = base::read_file(p, limits::kMaxFontFileBytes);
  if (!bytes) return std::nullopt;
  return std::pair{base::share_bytes(std::move(*bytes)), *identity};
}

}  // namespace

SharedFontFile load_kept_font_file(const fs::path& p) {
  const auto identity = base::file_identity(p);
  if (!identity) return nullptr;  // a dangling link, no permission
  // A relative path names another file once the working folder changes.
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  const std::string key = ec ? p.string() : absolute.string();
  // Held across the mapping: threads asking for the same file at once wait
  // for one mapping instead of each making one.
  std::lock_guard lock(g_kept_mutex);
  const auto it = std::ranges::find(g_kept, key, &KeptFile::path);
  if (it != g_kept.end()) {
    if (it->identity == *identity && !base::mapping_cut(*it->bytes)) {
      std::rotate(it, it + 1, g_kept.end());
      return g_kept.back().bytes;
    }
    g_kept.erase(it);
  }
  auto loaded = load_font_file(p);
  if (!loaded) return nullptr;  // a folder, a device, a file past the cap
  if (g_kept.size() >= limits::kKeptFontFiles) g_kept.erase(g_kept.begin());
  g_kept.push_back({key, loaded->second, loaded->first});
  return std::move(loaded->first);
}

namespace {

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
    if (exists_here(p)) return load_kept_font_file(p);
  }
  for (std::string_view candidate : paths) {
#ifndef _WIN32
    // A drive-letter path names nothing here: read as a relative path it
    // would pick up whatever file of that name the working folder holds.
    if (is_windows_drive_path(candidate)) continue;
#endif
    const fs::path p(candidate);
    if (!exists_here(p)) continue;
    if (auto bytes = load_kept_font_file(p)) return bytes;
  }
  return nullptr;
}

SharedFontFile load_fallback_font() {
  return detail::load_fallback_font_from(kFallbackFonts);
}

std::optional<FoundFont> resolve_font_from_index(const SystemFontIndex& index,
                                                 std::span<const std::string> lookup_names,
                                                 RequestedStyle style) {
  if (lookup_names.empty()) return std::nullopt;
  if (auto found = find_system_font(index, lookup_names)) return found;
  return find_substitute_font(index, lookup_names, style);
}

}  // namespace ofd::fonts
