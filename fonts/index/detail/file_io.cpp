// POSIX file access for the font index.
//
// Files are opened non-blocking and checked with fstat before anything is
// read: a font folder is writable by its user, and a FIFO named "x.ttf"
// would otherwise hang a scan thread in open() or read() for ever.
#include "fonts/index/detail/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/byte_order.h"
#include "base/replace_file.h"

namespace ofd::fonts::detail {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<FileRanges> FileRanges::open(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) {
  Fd f{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes) return std::nullopt;
  FileRanges out(f.fd, size);
  f.fd = -1;
  return out;
}

FileRanges::FileRanges(FileRanges&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

FileRanges& FileRanges::operator=(FileRanges&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

FileRanges::~FileRanges() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Reads into `out` from `offset` until it is full or the file ends; the
// bytes read, or nullopt when reading fails.
std::optional<std::size_t> pread_full(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> FileRanges::read_up_to(std::uint64_t offset,
                                                                std::uint64_t length) const {
  std::vector<std::uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const auto done = pread_full(fd_, out, offset);
  if (!done) return std::nullopt;
  out.resize(*done);
  return out;
}

bool FileRanges::read_into(std::span<std::uint8_t> out, std::uint64_t offset) const {
  if (!base::fits(size_, offset, out.size())) return false;
  const auto done = pread_full(fd_, out, offset);
  return done && *done == out.size();
}

std::optional<std::vector<std::uint8_t>> FileRanges::read(std::uint64_t offset,
                                                          std::uint64_t length) const {
  if (!base::fits(size_, offset, length)) return std::nullopt;
  auto out = read_up_to(offset, length);
  if (!out || out->size() != length) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                         std::uint64_t max_bytes) {
  const auto file = FileRanges::open(path, max_bytes);
  if (!file) return std::nullopt;
  return file->read_up_to(0, file->size());
}

std::shared_ptr<const std::vector<std::uint8_t>> read_shared_file(const std::filesystem::path& path,
                                                                  std::uint64_t max_bytes) {
  auto bytes = read_whole_file(path, max_bytes);
  if (!bytes) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

bool write_temp_file(const std::filesystem::path& temp, std::string_view text) {
  Fd f{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644)};
  if (f.fd < 0) return false;
  bool ok = base::write_all(f.fd, text);
  // Without the flush a crash soon after the rename could leave an empty
  // file under the final name on file systems that delay allocation.
  if (ok && ::fsync(f.fd) != 0) ok = false;
  if (::close(f.fd) != 0) ok = false;
  f.fd = -1;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool replace_file(const std::filesystem::path& temp, const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  return !ec;
}

}  // namespace ofd::fonts::detail
