/*
 * Picks the permission bits for the new file, hands the write to base::replace_file, and reduces
 * its failure stages to the two steps callers tell apart.
 */
#include "meta/file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "base/replace_file.h"

namespace ofd::meta {
std::expected<void, ReplaceFailure> replace_file_atomically(const std::string& path,
                                                           std::string_view bytes,
                                                           std::string_view temp_stem) {
  // The new file keeps the permission bits of the one it replaces.
  namespace fs = std::filesystem;
  struct stat original {};
  // The mask drops the file type and keeps the permission and special bits: 0100640 becomes 0640.
  // Any stat failure, not just a missing file, selects 0644.
  const fs::perms permissions =
      ::stat(path.c_str(), &original) == 0
          ? static_cast<fs::perms>(original.st_mode & 07777)
          : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read;
  auto replaced =
      base::replace_file(path, bytes, fmt::format("{}.XXXXXX", temp_stem), permissions);
  if (replaced) return {};
  // Every stage other than Rename counts as Write.
  const ReplaceStep step = replaced.error().stage == base::ReplaceError::Stage::Rename
                               ? ReplaceStep::Rename
                               : ReplaceStep::Write;
  return std::unexpected(ReplaceFailure{step, std::move(replaced.error().reason)});
}

}  // namespace ofd::meta
