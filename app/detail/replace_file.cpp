#include "app/detail/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ofd::app::detail {
namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view bytes,
                                              std::filesystem::perms permissions) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(errno_text());

  std::string why;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) why = errno_text();
  if (why.empty() && permissions != kOwnerOnly &&
      ::fchmod(fd, static_cast<mode_t>(permissions)) != 0)
    why = errno_text();
  if (::close(fd) != 0 && why.empty()) why = errno_text();
  if (why.empty() && ::rename(temp.c_str(), path.c_str()) != 0) why = errno_text();
  if (!why.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(why));
  }
  return {};
}

}  // namespace ofd::app::detail
