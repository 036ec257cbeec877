#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ofd::base {
namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  const auto fail = [fd](int code) {
    ::close(fd);
    return std::unexpected(errno_text(code));
  };
  struct stat st{};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) return fail(EISDIR);
  std::vector<std::uint8_t> bytes;
  if (known && S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  // Read to the end rather than trusting the size: a file that grows or
  // shrinks meanwhile is read as it is.
  std::uint8_t chunk[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace ofd::base
