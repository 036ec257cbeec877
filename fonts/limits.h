// Limits this library adds on top of the font formats.
//
// Font files are untrusted input: counts and lengths in them are checked
// against the bytes that are really present, which bounds most work. The
// constants below bound what the bytes alone do not.
#pragma once

#include <cstdint>

namespace ofd::fonts::limits {

// Code points one walk over a cmap subtable may yield. A well-formed subtable
// lists each Unicode scalar value at most once (0x110000 of them); overlapping
// or absurd ranges in a damaged subtable (a format 12 group 0..0xFFFFFFFF, or
// thousands of groups each covering all of Unicode) would otherwise make the
// walk run for billions of steps. Four times the Unicode range leaves room
// for sloppy but real fonts.
inline constexpr std::uint64_t kMaxCmapWalkCodePoints = 4 * 0x110000;

// Code points above this are never yielded by a cmap walk: they are not
// Unicode scalar values, and clamping keeps a walk over a damaged 32-bit
// range short.
inline constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

}  // namespace ofd::fonts::limits
