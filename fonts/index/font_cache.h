// The font index cache file ("font-index-cache.json").
//
// A full scan writes its folder list, the fingerprints (path, size,
// last-write time) of every font file under those folders, and the index it
// built. The next scan reuses the index whole when the cache file parses,
// has version 1, lists exactly the same folders in the same order, and a
// fresh fingerprint walk gives exactly the same list; otherwise it scans
// afresh and replaces the file whole. The check reads folder listings only,
// never a font file.
//
// The file is one line of compact JSON, members in this order:
//   {"version":1,"dirs":[...],"files":[{"path":..,"size":..,"mtimeMs":..}],
//    "index":{"files":[...],"entries":{"key":[{"file":..,"face_index":..,
//    "style":..}]}}}
// An empty index over no folders is exactly
//   {"version":1,"dirs":[],"files":[],"index":{"files":[],"entries":{}}}
// Reading accepts members in any order and skips unknown ones; a missing or
// repeated member, a wrong type, a number outside its field, ill-formed
// UTF-8 or JSON, or a file over limits::kMaxCacheFileBytes, makes the
// file count as absent.
//
// Writing goes to a temporary file beside the cache ("<cache>.tmp-<pid>-<n>",
// n the scan's number, so overlapping scans never share one) that is flushed
// and then renamed over the cache, so a crash never leaves a cut file under
// the cache's name. No failure of this file is reported: an unusable cache
// means a full scan, a failed write leaves the previous file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/index/system_font_index.h"

namespace ofd::fonts {

class FontIndex;

// One font file found by the fingerprint walk.
struct FileFingerprint {
  std::string path;            // walked folder text joined with the relative path (not canonical)
  std::uint64_t size = 0;      // size in bytes, of the entry itself (a link is not followed)
  std::uint64_t mtime_ms = 0;  // last-write time in ms since 1970-01-01 UTC; 0 before 1970
  // Path (bytewise), then size, then time.
  friend auto operator<=>(const FileFingerprint&, const FileFingerprint&) = default;
};

// The content of the cache file.
struct IndexCache {
  std::uint32_t version = 1;           // always 1 when written
  std::vector<std::string> dirs;       // the scan's folder list
  std::vector<FileFingerprint> files;  // sorted fingerprints under `dirs`
  SystemFontIndex index;               // the index the scan built
  friend bool operator==(const IndexCache&, const IndexCache&) = default;
};

// Appends the fingerprints of the ".ttf", ".ttc" and ".otf" entries under
// one folder, in listing order, entering subfolders (not links) down to the
// depth of the index walk. Nothing is de-duplicated or made canonical.
void walk_font_files(const std::string& folder, std::vector<FileFingerprint>& out, int depth);

// walk_font_files over every folder in order at depth 0, then sorted.
std::vector<FileFingerprint> fingerprint_font_dirs(std::span<const std::string> folders);

// The file text, or nullopt when a text of the cache (a path of the index
// among them) is not valid UTF-8 and cannot be written.
std::optional<std::string> font_cache_text(const IndexCache& cache);

// The parsed file, or nullopt (see above). Validity against the folders is
// not checked here.
std::optional<IndexCache> parse_font_cache(std::string_view text);

// The temporary file of scan number `scan` for a cache file.
std::filesystem::path font_cache_temp_path(const std::filesystem::path& cache_path,
                                           std::uint64_t scan);

// Writes the cache of a scan numbered `scan` (FontIndex::next_scan_number)
// when the index has a cache path; the rename is skipped, and the temporary
// file removed, when a later scan has already written the cache.
void save_font_cache(FontIndex& font_index, const std::vector<std::string>& folders,
                     const SystemFontIndex& index, std::uint64_t scan);

// The same with a scan number of its own.
void save_font_cache(FontIndex& font_index, const std::vector<std::string>& folders,
                     const SystemFontIndex& index);

// The cached index when the cache file is valid for exactly these folders
// and the font files under them have not changed; else nullopt.
std::optional<SystemFontIndex> load_font_cache(const FontIndex& font_index,
                                               const std::vector<std::string>& folders);

}  // namespace ofd::fonts
