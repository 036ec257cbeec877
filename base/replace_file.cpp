#include "base/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ofd::base {
namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// A failed flush of the folder is not reported: the rename has happened and
// the new file is complete either way.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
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

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& path,
                                               std::string_view bytes, const std::string& temp_name,
                                               std::filesystem::perms permissions) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string temp = (folder / temp_name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(ReplaceError{ReplaceError::Stage::Write, errno_text()});

  std::string why;
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) why = errno_text();
  if (why.empty() && (!write_all(fd, bytes) || ::fsync(fd) != 0)) why = errno_text();
  if (::close(fd) != 0 && why.empty()) why = errno_text();
  if (!why.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceError{ReplaceError::Stage::Write, std::move(why)});
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    why = errno_text();
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceError{ReplaceError::Stage::Rename, std::move(why)});
  }
  sync_folder(folder);
  return {};
}

}  // namespace ofd::base
