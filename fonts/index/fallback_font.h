// The fallback font, and the font resolver of the OFD/A repair.
//
// load_fallback_font supplies one font file for text whose own font cannot
// be found: the file named by OFD_FALLBACK_FONT when something exists at
// that path (if it then cannot be read, a folder for instance, there is no
// fallback font: the user asked for that file), else the first readable file
// of fallback_font_paths(). The list holds the usual Windows and macOS CJK
// fonts, then this platform's CJK fonts, those with TrueType outlines first
// because they can be subset when embedded, then a CFF-based CJK font, then
// a Latin font as the last resort. A drive-letter entry is passed over off
// Windows.
//
// The variable is read, and the candidates looked at, at every call; the
// file chosen is mapped (base/mapped_file.h), not read, and the mapping is
// kept, keyed on its path and the file's identity (device, inode, size,
// modification time, taken again at every call), so the same buffer is
// handed to every caller on every thread until the file changes: then, or
// once the file was found cut short under the mapping, it is mapped again,
// and the old mapping lives on for the callers still holding it. A batch
// asks for the fallback font once per file and the usual one is a
// collection of 17 to 20 MB: read for each file, it was most of a small
// file's conversion time, and read once it still took that much memory of
// the process's own; mapped, its pages are the system's file cache, and
// only those that text is drawn from are ever touched. A file that cannot
// be mapped (the guard's table full) is read, and kept the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "fonts/index/font_lookup.h"
#include "fonts/index/font_substitutes.h"
#include "fonts/index/system_font_index.h"

namespace ofd::fonts {

// The fixed fallback font files, in the order they are tried.
std::span<const std::string_view> fallback_font_paths();

// A font file's bytes as shared between its users; never changed once made.
using SharedFontFile = base::SharedBuffer;

// The whole fallback font file (a collection stays whole), or null.
SharedFontFile load_fallback_font();

// The whole file at `path` as the fallback font is had: mapped (read where
// it cannot be) and kept, the same buffer for every caller on every thread
// while the file stays unchanged; null when nothing readable is there. The
// Chinese collections that stand in for missing fonts come through it too.
SharedFontFile load_kept_font_file(const std::filesystem::path& path);

// The repair's resolver: the font file that serves a document font, found
// in `index` under the font's candidate names (the repair's lookup names of
// the font resource, best first), else the installed face of its kind that
// stands in for it (find_substitute_font, in the style the resource asks
// for). No names: nullopt, and no file is read.
std::optional<FoundFont> resolve_font_from_index(const SystemFontIndex& index,
                                                 std::span<const std::string> lookup_names,
                                                 RequestedStyle style = {});

namespace detail {
// load_fallback_font with another fixed list.
SharedFontFile load_fallback_font_from(std::span<const std::string_view> paths);
}  // namespace detail

}  // namespace ofd::fonts
