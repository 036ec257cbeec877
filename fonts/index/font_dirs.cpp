// System font folder candidates and their de-duplication.
//
// The candidates follow the Windows layout first because the same lists
// travel with users between machines (OFD_FONT_DIRS, a WINDIR pointed at a
// mounted Windows tree); where Windows would fall back to its own fixed
// folder this platform's system folders take its place.
#include "fonts/index/font_dirs.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/utf8.h"

namespace ofd::fonts {
namespace {

constexpr const char* kPlatformFontDirs[] = {"/usr/share/fonts", "/usr/local/share/fonts"};

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return base::utf8_lossy(v);
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The comparable form of a path: whether it starts at a root, and its
// components without empty and "." ones, a drive letter lower-cased.
struct PathKey {
  bool rooted = false;
  std::vector<std::string_view> parts;
  std::string drive;
  friend bool operator==(const PathKey&, const PathKey&) = default;
};

PathKey key_of(std::string_view s) {
  PathKey k;
  if (is_windows_drive_path(s)) {
    k.drive = {static_cast<char>(s[0] | 0x20), ':'};
    s.remove_prefix(2);
  }
  k.rooted = !s.empty() && is_separator(s.front());
  while (!s.empty()) {
    const auto end = std::ranges::find_if(s, is_separator) - s.begin();
    const std::string_view part = s.substr(0, static_cast<std::size_t>(end));
    if (!part.empty() && part != ".") k.parts.push_back(part);
    s.remove_prefix(std::min(s.size(), static_cast<std::size_t>(end) + 1));
  }
  return k;
}

void push_candidate(std::vector<std::filesystem::path>& dirs, const std::filesystem::path& dir) {
  if (is_windows_drive_path(dir.native())) return;
  push_unique_dir(dirs, dir);
}

}  // namespace

bool is_windows_drive_path(std::string_view text) {
  return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':' &&
         (text.size() == 2 || is_separator(text[2]));
}

void push_unique_dir(std::vector<std::filesystem::path>& dirs, const std::filesystem::path& dir) {
  const PathKey key = key_of(dir.native());
  const bool present = std::ranges::any_of(
      dirs, [&](const std::filesystem::path& d) { return key_of(d.native()) == key; });
  if (!present) dirs.push_back(dir);
}

std::vector<std::filesystem::path> font_dirs_from_list(std::string_view value) {
  std::vector<std::filesystem::path> out;
  while (true) {
    const std::size_t semi = value.find(';');
    std::string_view piece = base::trim_unicode_space(value.substr(0, semi));
    while (!piece.empty() && piece.front() == '"') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '"') piece.remove_suffix(1);
    piece = base::trim_unicode_space(piece);
    if (!piece.empty()) out.emplace_back(std::string(piece));
    if (semi == std::string_view::npos) break;
    value.remove_prefix(semi + 1);
  }
  return out;
}

std::optional<std::filesystem::path> windows_font_dir() {
  const auto windir = env_text("WINDIR");
  if (!windir || is_windows_drive_path(*windir)) return std::nullopt;
  return std::filesystem::path(*windir) / "Fonts";
}

std::vector<std::filesystem::path> system_font_dirs() {
  std::vector<std::filesystem::path> dirs;
  if (const auto list = env_text("OFD_FONT_DIRS")) {
    for (const auto& d : font_dirs_from_list(*list)) push_candidate(dirs, d);
  }
  if (const auto windows = windows_font_dir()) {
    push_candidate(dirs, *windows);
  } else {
    for (const char* d : kPlatformFontDirs) push_candidate(dirs, d);
  }
  if (const auto local = env_text("LOCALAPPDATA")) {
    push_candidate(dirs, std::filesystem::path(*local) / "Microsoft" / "Windows" / "Fonts");
  }
  if (const auto home = env_text("HOME")) {
    push_candidate(dirs, std::filesystem::path(*home) / ".fonts");
    push_candidate(dirs, std::filesystem::path(*home) / ".local" / "share" / "fonts");
  }
  return dirs;
}

}  // namespace ofd::fonts
