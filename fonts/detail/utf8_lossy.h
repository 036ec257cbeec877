// Lossy UTF-8: bytes to valid UTF-8 text.
//
// Font data carries texts (table tags, CFF strings) that should be UTF-8 but
// need not be. utf8_lossy keeps every well-formed sequence and replaces each
// maximal ill-formed subpart with U+FFFD, the replacement practice the
// Unicode standard recommends (chapter 3, "U+FFFD Substitution of Maximal
// Subparts"): so "\xF0\x9F\x98" (a cut 4-byte sequence) gives one U+FFFD,
// while "\xC0\xAF" (overlong) gives two.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ofd::fonts::detail {

std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 form of a Unicode scalar value (U+FFFD for surrogates
// and values above U+10FFFF).
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace ofd::fonts::detail
