// Reading files into memory, with the system's reason on failure: whole,
// or at chosen offsets of a file held open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ofd::base {

// Only a regular file is read: a folder, a device, a pipe or a socket is
// refused at once (opening never waits for a writer), and so is a file of
// more than the caller's `max_bytes` (by its size before reading, and again
// while reading, should it grow). A missing file or a read error fails with
// the system's text alone (such as "No such file or directory"); callers put
// their own words in front. The two refusals of our own are
// "不是普通文件" and "文件过大（{size} 字节，上限 {max_bytes} 字节）".
inline constexpr const char* kNotRegularFile = "不是普通文件";
// The second refusal, for a file of `size` bytes.
std::string file_too_large(std::uint64_t size, std::uint64_t max_bytes);

// The file's bytes, read to its end.
std::expected<std::vector<std::uint8_t>, std::string> read_file(
    const std::filesystem::path& path, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// read_file into a shared, immutable buffer.
std::expected<std::shared_ptr<const std::vector<std::uint8_t>>, std::string> read_shared_file(
    const std::filesystem::path& path, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// A regular file of at most `max_bytes` bytes held open for reads at chosen
// offsets: read_file's checks run before anything is read, and size() is
// the size those checks saw. Move-only; closes the file when dropped.
class RegularFile {
 public:
  static std::expected<RegularFile, std::string> open(
      const std::filesystem::path& path, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  std::uint64_t size() const { return size_; }
  // Fills `out` from `offset` until it is full or the file ends (it may have
  // shrunk since it was opened): the number of bytes read, or the system's
  // reason.
  std::expected<std::size_t, std::string> read_at(std::span<std::uint8_t> out, std::uint64_t offset) const;

 private:
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace ofd::base
