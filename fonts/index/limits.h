// Limits the system font index adds on top of what its inputs say.
//
// The index reads whole files found under folders that anyone may write to
// (the user's font folders, OFD_FONT_DIRS), so sizes are bounded before any
// buffer is allocated. The walk depth is a property of the folder layout
// the index promises to cover, not a safety cap, and lives beside the walk.
#pragma once

#include <cstdint>

namespace ofd::fonts::index_limits {

// Largest font file read whole by the scan, the lookup and the fallback
// font. The largest real CJK collections are a little over 100 MiB; a file
// beyond this is not a font anybody installs, and reading it would hold that
// much memory per scanning thread.
inline constexpr std::uint64_t kMaxFontFileBytes = std::uint64_t{512} << 20;

// Largest cache file accepted. A cache lists a few hundred bytes per font
// file, so even a machine with a hundred thousand fonts stays far below it;
// anything larger is not ours and is rebuilt by a full scan.
inline constexpr std::uint64_t kMaxCacheFileBytes = std::uint64_t{64} << 20;

}  // namespace ofd::fonts::index_limits
