// Writing a whole file so that a failure never leaves a half-written file in
// place of a good one: the bytes go to a temporary file beside the target,
// reach the disk, and only then does a rename put them under the target's
// name.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ofd::base {

// Writes all of `bytes` to the open file `fd`, again where a signal cut a
// write short; false on a write error, with errno saying why.
bool write_all(int fd, std::string_view bytes);

// Where a replacement failed, and the system's reason.
struct ReplaceError {
  enum class Stage {
    Write,   // creating, writing or flushing the temporary file
    Rename,  // putting it under the target's name
  };
  Stage stage = Stage::Write;
  std::string reason;
};

// Writes `bytes` to a new temporary file in `path`'s folder, named from
// `temp_name` (a file name ending in "XXXXXX", which becomes unique; the file
// is created exclusively, never reusing a file or following a link planted
// under the name), gives it `permissions`, flushes it to the disk and renames
// it over `path`, then flushes the folder. On failure the temporary file is
// removed and whatever stood at `path` is untouched.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& path,
                                               std::string_view bytes, const std::string& temp_name,
                                               std::filesystem::perms permissions);

}  // namespace ofd::base
