// Path text for the font index.
#pragma once

#include <filesystem>
#include <string>

namespace ofd::fonts::detail {

// A path's text, ill-formed sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace ofd::fonts::detail
