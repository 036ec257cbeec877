// UTF-8: decoding, validation, encoding, lossy repair and Unicode
// White_Space trimming, for every library.
//
// Well-formed UTF-8 here is the Unicode definition (Table 3-7 of the
// Unicode standard, "Well-Formed UTF-8 Byte Sequences"): shortest form
// only, no encoded surrogates, nothing above U+10FFFF. A malformed sequence
// is measured by its "maximal subpart" (the longest prefix that could still
// have begun a valid sequence, at least one byte), the practice Unicode
// recommends for U+FFFD substitution ("U+FFFD Substitution of Maximal
// Subparts"): "\xF0\x9F\x98" (a cut 4-byte sequence) is one bad sequence,
// "\xC0\xAF" (overlong) two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ofd::base {

inline constexpr char32_t kBadSequence = 0xFFFFFFFF;
inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
  char32_t code;     // the scalar value, or kBadSequence
  std::size_t size;  // bytes consumed, >= 1 (the maximal subpart when bad)
};

// Decodes the character starting at text[pos]; pos must be < text.size().
DecodedChar decode_utf8(std::string_view text, std::size_t pos);

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Where well-formed UTF-8 first stops holding.
struct Utf8Fault {
  std::size_t valid_up_to = 0;  // the bytes before it are well-formed
  std::size_t length = 0;       // its maximal subpart, >= 1
  bool incomplete = false;      // the input ended inside a sequence that could still be valid
};

// The first malformed sequence of the text; none when it is well-formed.
std::optional<Utf8Fault> first_utf8_fault(std::string_view text);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF (which have none) are written as U+FFFD.
void append_utf8(std::string& out, char32_t code);

// The bytes as UTF-8, every well-formed sequence kept and each maximal
// ill-formed subpart replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
inline std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The characters with the Unicode White_Space property.
bool is_unicode_space(char32_t code);

// The text without White_Space characters at its end / at both ends; an
// ill-formed byte counts as a character that is not space.
std::string_view trim_unicode_space_end(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace ofd::base
