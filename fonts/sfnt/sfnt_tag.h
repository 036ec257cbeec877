// Four-byte sfnt table tags.
//
// A tag is kept as its four bytes; std::array compares bytewise, which is the
// order of the tag read as a big-endian 32-bit number, the order in which an
// sfnt table directory lists its records ("OS/2" before "cmap").
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ofd::fonts {

using Tag = std::array<std::uint8_t, 4>;

// make_tag("cmap"); the literal must have exactly four characters.
consteval Tag make_tag(const char (&s)[5]) {
  return Tag{static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
             static_cast<std::uint8_t>(s[2]), static_cast<std::uint8_t>(s[3])};
}

// The signature "ttcf" that opens a font collection (TrueType Collection
// header), as the big-endian number read from its first four bytes.
inline constexpr std::uint32_t kCollectionSignature = 0x74746366;

// The tag as text for messages: its bytes decoded as UTF-8, each invalid
// sequence replaced by U+FFFD ("cvt " keeps its trailing space).
std::string tag_text(const Tag& tag);

}  // namespace ofd::fonts
