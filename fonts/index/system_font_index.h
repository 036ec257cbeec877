// The system font index: lookup keys to the faces of installed font files.
//
// build_system_font_index walks a list of font folders and files every face
// of every ".ttf", ".ttc" and ".otf" file under the keys of its names
// (name_key.h). The walk, for each listed folder in order:
//   * enters a folder at most six levels below a listed folder (a file
//     inside six nested subfolders is indexed, one inside seven is not);
//   * takes a folder's entries in byte order of their names, depth first;
//   * never follows a symbolic link, to a file or to a folder, so the walk
//     has no cycles; a linked target is indexed only when reached directly;
//   * scans a folder and indexes a file once, by canonical path, however
//     often and under whatever names they are reached;
//   * reads regular files only, up to limits::kMaxFontFileBytes, and of
//     those only the parts the index looks at (collection header, table
//     directories, head, hhea, maxp, name, OS/2 and post), by offset; the
//     index is the one index_font_file would build from the whole file;
//   * skips silently whatever cannot be listed, resolved, read or parsed.
//
// A face is filed under the keys of its family (name ID 1), full (4),
// PostScript (6), typographic family (16) and WWS family (21) names, taken
// from Unicode records only (platform 0, or platform 3 with encoding 0 or
// 1); Macintosh names are ignored. A face without any key is not filed, and
// a file none of whose faces is filed gets no file number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"

namespace ofd::fonts {

// One face of one indexed file.
struct FaceRef {
  std::uint32_t file = 0;        // position of the file in SystemFontIndex::files
  std::uint32_t face_index = 0;  // face number in the file (0 unless a collection)
  std::uint8_t style = 0;        // 0 upright and regular weight, 1 any other face
  friend bool operator==(const FaceRef&, const FaceRef&) = default;
};

struct SystemFontIndex {
  // Canonical paths of the indexed files, in indexing order; the position is
  // the file number.
  std::vector<std::filesystem::path> files;
  // Key -> the faces filed under it, in the order they were added; a face
  // appears once per key.
  std::map<std::string, std::vector<FaceRef>, std::less<>> entries;
  friend bool operator==(const SystemFontIndex&, const SystemFontIndex&) = default;
};

// Style code of a face: 1 when OS/2 marks it italic or bold (or oblique from
// OS/2 version 4), when post gives a non-zero italic angle, or when OS/2
// gives a weight below 400 or of 700 and more (an OS/2 table too short to
// hold the weight counts as not regular); else 0.
// The arguments are the face's tables, nullopt when it has none.
std::uint8_t face_style_code(std::optional<std::span<const std::uint8_t>> os2,
                             std::optional<std::span<const std::uint8_t>> post);

// Scans the folders in order into a new index.
SystemFontIndex build_system_font_index(std::span<const std::filesystem::path> folders);

// Canonical paths already seen by one build, shared by all its folders.
struct ScanSeen {
  std::set<std::filesystem::path> folders;
  std::set<std::filesystem::path> files;
};

// The recursive walk of one folder at `depth` (0 for a listed folder).
void scan_font_dir(SystemFontIndex& index, const std::filesystem::path& folder, int depth,
                   ScanSeen& seen);

// The walk itself: calls `visit` with the canonical path of each font file
// it reaches (by name; nothing is read).
void walk_font_dir(const std::filesystem::path& folder, int depth, ScanSeen& seen,
                   const std::function<void(const std::filesystem::path&)>& visit);

// The font files the walk above reaches from the folders, in walk order,
// each once: the files an index over the folders would read.
std::vector<std::filesystem::path> list_font_files(std::span<const std::filesystem::path> folders);

// Adds the faces of one font file whose canonical path is `path`.
void index_font_file(SystemFontIndex& index, const std::filesystem::path& path,
                     base::SharedBuffer bytes);

// The process-wide index over system_font_dirs(), built on the first call
// (callers arriving meanwhile wait) and kept unchanged for the process.
std::shared_ptr<const SystemFontIndex> system_font_index();

// True for a file name whose extension (after its last ".", when that is
// not the first character) is "ttf", "ttc" or "otf" in any ASCII case.
bool has_font_extension(std::string_view file_name);

// Depth at which the folder walks stop: a folder this deep is not listed.
inline constexpr int kFontDirMaxDepth = 7;

}  // namespace ofd::fonts
