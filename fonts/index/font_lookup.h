// Finding an installed font file by name.
//
// find_system_font turns each requested name into its keys (name_key.h),
// gathers the faces filed under them and tries them best first:
//   1. key rank: the keys of the first name before those of the second;
//      within one name the folded name, then its suffix-stripped forms, then
//      its aliases (a face reached by several keys keeps its first rank);
//   2. style: the upright regular face before the others;
//   3. file number, then face number (earlier indexed first).
// The first candidate whose file can still be read and whose face still
// parses wins: the result is the whole file (a collection stays whole) and
// the face number inside it. Files that went away since indexing, or file
// numbers outside the index (a damaged cache), are passed over. Nothing is
// cached; every call reads files. Safe on one shared index from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "fonts/index/system_font_index.h"

namespace ofd::fonts {

struct FoundFont {
  base::SharedBuffer bytes;      // the whole font file
  std::uint32_t face_index = 0;  // the face to use inside it
};

std::optional<FoundFont> find_system_font(const SystemFontIndex& index,
                                          std::span<const std::string> names);

// The whole font file at `path` (regular files of at most
// limits::kMaxFontFileBytes only), shared; null when it cannot be read.
base::SharedBuffer read_font_file(const std::filesystem::path& path);

}  // namespace ofd::fonts
