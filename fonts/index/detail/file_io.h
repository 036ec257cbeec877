// File reads (whole, or at chosen offsets) and atomic writes for the font
// index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ofd::fonts::detail {

// The whole content of a regular file of at most `max_bytes` bytes, or
// nullopt when the path names no regular file (a folder, a FIFO, a device:
// reading those would fail or block), the file is larger, or reading fails.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                         std::uint64_t max_bytes);

// A regular file of at most `max_bytes` bytes, open for reads at chosen
// offsets: read_whole_file's checks run before anything is read, and the
// size is the one those checks saw. Move-only; closes the file when dropped.
class FileRanges {
 public:
  static std::optional<FileRanges> open(const std::filesystem::path& path, std::uint64_t max_bytes);
  FileRanges(FileRanges&& other) noexcept;
  FileRanges& operator=(FileRanges&& other) noexcept;
  FileRanges(const FileRanges&) = delete;
  FileRanges& operator=(const FileRanges&) = delete;
  ~FileRanges();

  std::uint64_t size() const { return size_; }
  // The `length` bytes at `offset`; nullopt when they do not all lie within
  // size(), when reading fails, or when the file has since become shorter.
  std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t length) const;
  // read() into `out`: false, and `out` in an unspecified state, where
  // read() gives nullopt.
  bool read_into(std::span<std::uint8_t> out, std::uint64_t offset) const;
  // Up to `length` bytes at `offset`: fewer when the file ends first (it
  // may have shrunk since it was opened); nullopt when reading fails.
  std::optional<std::vector<std::uint8_t>> read_up_to(std::uint64_t offset,
                                                      std::uint64_t length) const;

 private:
  FileRanges(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// read_whole_file into a shared buffer.
std::shared_ptr<const std::vector<std::uint8_t>> read_shared_file(const std::filesystem::path& path,
                                                                  std::uint64_t max_bytes);

// Writes `text` to `temp` (created or truncated) and flushes it to the
// disk; false when that fails, and then the temporary file is removed.
bool write_temp_file(const std::filesystem::path& temp, std::string_view text);

// Renames `temp` over `target` (replacing it); false when the rename fails,
// and then the temporary file stays.
bool replace_file(const std::filesystem::path& temp, const std::filesystem::path& target);

}  // namespace ofd::fonts::detail
