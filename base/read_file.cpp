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

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path,
                                                                std::uint64_t max_bytes) {
  // Non-blocking, so that a pipe without a writer cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno_text(errno));
  auto fail = [fd](std::string text) {
    ::close(fd);
    return std::unexpected(std::move(text));
  };
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(kNotRegularFile);
  const auto too_large = [&](std::uint64_t size) {
    return "文件过大（" + std::to_string(size) + " 字节，上限 " + std::to_string(max_bytes) + " 字节）";
  };
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (size > max_bytes) return fail(too_large(size));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  // Read to the end rather than trusting the size: a file that grows or
  // shrinks meanwhile is read as it is, up to the limit.
  std::uint8_t chunk[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_text(errno));
    if (n == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes)
      return fail(too_large(bytes.size() + static_cast<std::uint64_t>(n)));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace ofd::base
