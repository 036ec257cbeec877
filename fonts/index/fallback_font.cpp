// Fallback font and the repair's resolver.
#include "fonts/index/fallback_font.h"

#include <array>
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

std::optional<std::vector<std::uint8_t>> read_fallback_file(const fs::path& p) {
  auto bytes = base::read_file(p, limits::kMaxFontFileBytes);
  if (!bytes) return std::nullopt;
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

std::optional<std::vector<std::uint8_t>> detail::load_fallback_font_from(
    std::span<const std::string_view> paths) {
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
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> load_fallback_font() {
  return detail::load_fallback_font_from(kFallbackFonts);
}

std::optional<FoundFont> resolve_font_from_index(const SystemFontIndex& index,
                                                 std::span<const std::string> lookup_names) {
  if (lookup_names.empty()) return std::nullopt;
  return find_system_font(index, lookup_names);
}

}  // namespace ofd::fonts
