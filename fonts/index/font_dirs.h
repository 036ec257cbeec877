// The system font folders.
//
// system_font_dirs lists, in this order and each folder once:
//   1. the pieces of OFD_FONT_DIRS, split at ";", each trimmed of white
//      space, stripped of surrounding double quotes and trimmed again
//      (empty pieces skipped);
//   2. $WINDIR/Fonts when WINDIR is set; otherwise this platform's system
//      folders, /usr/share/fonts then /usr/local/share/fonts;
//   3. $LOCALAPPDATA/Microsoft/Windows/Fonts when LOCALAPPDATA is set;
//   4. $HOME/.fonts, then $HOME/.local/share/fonts when HOME is set.
// A candidate that only makes sense on Windows (it starts with a drive
// letter such as "C:\") counts as absent, and so does a variable set to the
// empty text (it would name folders relative to the working directory). The
// environment is read at every call; no folder's existence is tested.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ofd::fonts {

std::vector<std::filesystem::path> system_font_dirs();

// The Windows font folder of rule 2: $WINDIR/Fonts, or none when WINDIR is
// unset, empty or (off Windows) a drive-letter path. Read at every call.
std::optional<std::filesystem::path> windows_font_dir();

// Appends `dir` unless an equal path is already in `dirs`. Paths are equal
// when they have the same components in the same order: "/" and "\" both
// separate, and repeated or trailing separators and "." components do not
// count; letter case does, except in a drive letter.
void push_unique_dir(std::vector<std::filesystem::path>& dirs, const std::filesystem::path& dir);

// The folders named by an OFD_FONT_DIRS value, in order (rule 1 above,
// without the Windows-only filter).
std::vector<std::filesystem::path> font_dirs_from_list(std::string_view value);

// True for a path text that starts with a drive letter ("C:", "d:\x").
bool is_windows_drive_path(std::string_view text);

}  // namespace ofd::fonts
