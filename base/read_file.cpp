#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "base/errno_text.h"
#include "base/huge_pages.h"

namespace ofd::base {

std::string file_too_large(std::uint64_t size, std::uint64_t max_bytes) {
  return "文件过大（" + std::to_string(size) + " 字节，上限 " + std::to_string(max_bytes) + " 字节）";
}

std::expected<RegularFile, std::string> RegularFile::open(const std::filesystem::path& path,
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
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (size > max_bytes) return fail(file_too_large(size, max_bytes));
  return RegularFile(fd, size);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::string> RegularFile::read_at(std::span<std::uint8_t> out,
                                                             std::uint64_t offset) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    if (n == 0) break;  // the end of the file
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path,
                                                                std::uint64_t max_bytes) {
  auto file = RegularFile::open(path, max_bytes);
  if (!file) return std::unexpected(std::move(file.error()));
  std::vector<std::uint8_t> bytes;
  // A file as large as the caller allows may not fit in memory: that is a
  // failure to read it like any other, never an exception.
  try {
    bytes.reserve(static_cast<std::size_t>(file->size()));
    hint_huge_pages(bytes.data(), bytes.capacity());
    // Read to the end rather than trusting the size: a file that grows or
    // shrinks meanwhile is read as it is, up to the limit.
    std::uint8_t chunk[64 * 1024];
    while (true) {
      auto n = file->read_at(chunk, bytes.size());
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) break;
      if (bytes.size() + *n > max_bytes) return std::unexpected(file_too_large(bytes.size() + *n, max_bytes));
      bytes.insert(bytes.end(), chunk, chunk + *n);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(errno_text(ENOMEM));
  }
  return bytes;
}

std::expected<std::shared_ptr<const std::vector<std::uint8_t>>, std::string> read_shared_file(
    const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto bytes = read_file(path, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

}  // namespace ofd::base
