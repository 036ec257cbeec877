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
namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text());
  const auto fail = [fd](int code) {
    ::close(fd);
    return std::unexpected(std::string(std::strerror(code)));
  };
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR);
  std::vector<std::uint8_t> bytes;
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

std::expected<void, ReplaceFailure> replace_file_atomically(const std::string& path,
                                                           std::string_view bytes,
                                                           std::string_view temp_stem) {
  // The new file keeps the permission bits of the one it replaces.
  namespace fs = std::filesystem;
  struct stat original {};
  const fs::perms permissions =
      ::stat(path.c_str(), &original) == 0
          ? static_cast<fs::perms>(original.st_mode & 07777)
          : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read;
  auto replaced =
      base::replace_file(path, bytes, fmt::format("{}.XXXXXX", temp_stem), permissions);
  if (replaced) return {};
  const ReplaceStep step = replaced.error().stage == base::ReplaceError::Stage::Rename
                               ? ReplaceStep::Rename
                               : ReplaceStep::Write;
  return std::unexpected(ReplaceFailure{step, std::move(replaced.error().reason)});
}

}  // namespace ofd::meta
