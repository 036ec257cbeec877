// Collecting the input files of a mode from picked or dropped paths.
//
// A named file is taken when it is a readable file with the mode's
// extension; a named folder is walked, with its subfolders, to level 6 (the
// folder itself is level 0). Links are followed, but no folder is read
// twice in one collection (the same device and inode), so links that loop
// or that reach a folder from two sides cost nothing extra; and at most
// limits::kCollectEntries entries are read in all. In a walked folder an
// entry whose metadata cannot be read (a broken link) is taken when its
// name has the extension. Nothing here fails: what cannot be read adds
// nothing.
//
// The result is sorted by byte value and has no duplicates (equal texts).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::app {

// Folders at this level are not read.
inline constexpr int kCollectDepthLimit = 7;

// "ofd" for "ofd2pdf", "ofda" and "meta"; "pdf" for "pdf2ofd"; none else.
std::optional<std::string_view> collect_extension(std::string_view mode);

// Whether the name's extension (after its last dot; none for a name
// without a dot or whose only dot leads) equals `extension`, ASCII letters
// compared without case.
bool has_extension(std::string_view name, std::string_view extension);

// The paths as found, bytes and all; the command collect_files answers a
// path that is not UTF-8 as {"file": its name with U+FFFD for the bytes
// that are not, "error": kUnreadableFileName} in its place.
std::vector<std::string> collect_files(const std::vector<std::string>& paths, std::string_view mode);

inline constexpr std::string_view kUnreadableFileName =
    "文件名不是有效的 UTF-8 文本（如 GBK 编码的名称），无法处理；请将文件改名后再添加";

}  // namespace ofd::app
