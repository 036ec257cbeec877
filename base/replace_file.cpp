#include "base/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errno_text.h"

namespace ofd::base {
namespace {

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A failed flush of the folder is not reported: the rename has happened and
// the new file is complete either way.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Gives the open file `fd` its mode and bytes, flushes and closes it; the
// system's reason of the first step that failed, empty when none did.
std::string fill_and_close(int fd, std::string_view bytes, std::filesystem::perms permissions) {
  std::string why;
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) why = errno_text();
  // Without the flush a crash soon after the rename could leave an empty
  // file under the final name on file systems that delay allocation.
  if (why.empty() && (!write_all(fd, bytes) || ::fsync(fd) != 0)) why = errno_text();
  if (::close(fd) != 0 && why.empty()) why = errno_text();
  return why;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // no progress: retrying would spin
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::perms permissions_of(const std::filesystem::path& path, std::filesystem::perms fallback) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fallback;
  return static_cast<std::filesystem::perms>(st.st_mode & 07777);
}

std::expected<void, std::string> write_flushed_file(const std::filesystem::path& path, std::string_view bytes,
                                                    std::filesystem::perms permissions) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC,
                        static_cast<mode_t>(permissions));
  if (fd < 0) return std::unexpected(errno_text());
  std::string why = fill_and_close(fd, bytes, permissions);
  if (why.empty()) return {};
  ::unlink(path.c_str());
  return std::unexpected(std::move(why));
}

std::expected<void, std::string> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_text());
  sync_folder(folder_of(to));
  return {};
}

namespace {

// Moves `temp` under `path` only when the name is free; errno EEXIST
// when it is not.
bool move_to_free_name(const std::string& temp, const std::filesystem::path& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // No such rename on this file system: a second link fails on a taken name
  // just as well, and the temporary name then goes.
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Neither (some FUSE and FAT mounts): the name is tested just before.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

// A new temporary file beside `path`, filled and flushed; its name, or the
// failure.
std::expected<std::string, ReplaceError> filled_temp(const std::filesystem::path& path, std::string_view bytes,
                                                      std::filesystem::perms permissions,
                                                      std::string_view temp_stem) {
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about its
  // own inlined copy in `"." + std::string&&`.
  std::string name;
  if (temp_stem.empty()) {
    name = ".";
    name += path.filename().native();
  } else {
    name = temp_stem;
  }
  name += ".XXXXXX";
  std::string temp = (folder_of(path) / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(ReplaceError{ReplaceError::Stage::Write, errno_text()});
  if (std::string why = fill_and_close(fd, bytes, permissions); !why.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceError{ReplaceError::Stage::Write, std::move(why)});
  }
  return temp;
}

}  // namespace

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                               std::filesystem::perms permissions, std::string_view temp_stem) {
  auto filled = filled_temp(path, bytes, permissions, temp_stem);
  if (!filled) return std::unexpected(std::move(filled.error()));
  const std::string& temp = *filled;
  if (auto renamed = rename_over(temp, path); !renamed) {
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceError{ReplaceError::Stage::Rename, std::move(renamed.error())});
  }
  return {};
}

std::expected<void, ReplaceError> create_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                  std::filesystem::perms permissions) {
  auto filled = filled_temp(path, bytes, permissions, {});
  if (!filled) return std::unexpected(std::move(filled.error()));
  const std::string& temp = *filled;
  if (!move_to_free_name(temp, path)) {
    const bool taken = errno == EEXIST;
    ReplaceError error{taken ? ReplaceError::Stage::Exists : ReplaceError::Stage::Rename, errno_text()};
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  }
  sync_folder(folder_of(path));
  return {};
}

}  // namespace ofd::base
