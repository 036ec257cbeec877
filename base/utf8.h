// UTF-8 helpers shared by the XML reader, the tree accessors and the writer.
//
// Well-formed UTF-8 here is the Unicode definition: shortest form only, no
// encoded surrogates, nothing above U+10FFFF. decode_utf8 reports a
// malformed sequence as kBadSequence with the length of its maximal subpart
// (at least 1), which is how a replacement character is counted elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ofd::detail {

inline constexpr char32_t kBadSequence = 0xFFFFFFFF;

struct DecodedChar {
  char32_t code;     // the scalar value, or kBadSequence
  std::size_t size;  // bytes consumed, >= 1
};

// Decodes the character starting at text[pos]; pos must be < text.size().
DecodedChar decode_utf8(std::string_view text, std::size_t pos);

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a scalar value (callers pass no surrogates).
void append_utf8(std::string& out, char32_t code);

// The characters with the Unicode White_Space property.
bool is_unicode_space(char32_t code);

// The text without White_Space characters at its end / at both ends.
std::string_view trim_unicode_space_end(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace ofd::detail
