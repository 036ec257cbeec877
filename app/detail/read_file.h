// Reading a whole file into memory, with the system's reason on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ofd::app::detail {

// The file's bytes; a folder, a missing file or a read error fails with the
// system's error text (such as "No such file or directory").
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& path);

}  // namespace ofd::app::detail
