// Reading a whole file into memory, with the system's reason on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace ofd::base {

// The file's bytes, read to its end. Only a regular file is read: a
// folder, a device, a pipe or a socket is refused at once (opening never
// waits for a writer), and so is a file of more than `max_bytes` (by its
// size before reading, and again while reading, should it grow). A missing
// file or a read error fails with the system's text alone (such as "No
// such file or directory"); callers put their own words in front.
std::expected<std::vector<std::uint8_t>, std::string> read_file(
    const std::filesystem::path& path, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// The two refusals of our own: "不是普通文件", and "文件过大（{size} 字节，
// 上限 {max_bytes} 字节）".
inline constexpr const char* kNotRegularFile = "不是普通文件";

}  // namespace ofd::base
