// Whole-file reads and atomic writes for the font index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ofd::fonts::detail {

// The whole content of a regular file of at most `max_bytes` bytes, or
// nullopt when the path names no regular file (a folder, a FIFO, a device:
// reading those would fail or block), the file is larger, or reading fails.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                         std::uint64_t max_bytes);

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
