#include "meta/file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace ofd::meta {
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

// A failed flush of the folder is not reported: the rename has happened and
// the new file is complete either way.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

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
  const std::string folder = folder_of(path);
  // mkstemp opens with O_CREAT | O_EXCL: it never reuses a file or follows a
  // link planted under the name.
  std::string temp =
      (std::filesystem::path(folder) / fmt::format("{}.XXXXXX", temp_stem)).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(ReplaceFailure{ReplaceStep::Write, errno_text()});

  std::string why;
  struct stat original {};
  const mode_t mode = ::stat(path.c_str(), &original) == 0 ? original.st_mode & 07777 : 0644;
  if (::fchmod(fd, mode) != 0) why = errno_text();
  if (why.empty() && (!write_all(fd, bytes) || ::fsync(fd) != 0)) why = errno_text();
  if (::close(fd) != 0 && why.empty()) why = errno_text();
  if (!why.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceFailure{ReplaceStep::Write, why});
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    why = errno_text();
    ::unlink(temp.c_str());
    return std::unexpected(ReplaceFailure{ReplaceStep::Rename, why});
  }
  sync_folder(folder);
  return {};
}

}  // namespace ofd::meta
