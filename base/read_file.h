// Reading a whole file into memory, with the system's reason on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ofd::base {

// The file's bytes, read to its end. A folder, a missing file or a read error
// fails with the system's text alone (such as "No such file or directory");
// callers put their own words in front.
std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

}  // namespace ofd::base
