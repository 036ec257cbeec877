// Small text helpers shared by the index: Unicode white space, trimming,
// UTF-8 checks and path text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ofd::fonts::detail {

// Decodes the well-formed UTF-8 sequence at `pos` into `c` and its byte
// length `len`; false (and nothing decoded) when the bytes there are not one.
bool decode_utf8_at(std::string_view s, std::size_t pos, char32_t& c, std::size_t& len);

// The characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without leading and trailing Unicode white space (UTF-8; an
// ill-formed byte counts as a non-space character).
std::string_view trim_white_space(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Bytes (an environment value, a file name) as UTF-8, each ill-formed
// sequence replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

// A path's text, ill-formed sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace ofd::fonts::detail
