// Limits this library adds on top of the font formats.
//
// Font files are untrusted input: counts and lengths in them are checked
// against the bytes that are really present, which bounds most work. The
// constants below bound what the bytes alone do not.
//
// The system font index reads whole files found under folders that anyone
// may write to (the user's font folders, OFD_FONT_DIRS), so sizes are
// bounded before any buffer is allocated. The walk depth is a property of
// the folder layout the index promises to cover, not a safety cap, and lives
// beside the walk.
#pragma once

#include <cstddef>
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

// Segments of one format 4 cmap subtable. Its 16-bit length field holds
// 18 + 8 * segments bytes at most 65535, so 8189 segments (the closing
// 0xFFFF segment included) is the most one subtable can describe; a map
// needing more is refused instead of being written with a wrapped length.
inline constexpr std::uint32_t kMaxFormat4Segments = 8189;

// Bytes of the cmap table that the Unicode cmap repair writes. Each encoding
// record gets its own copy of its subtable, so a damaged table whose 65535
// records all point at one large subtable would otherwise ask for tens of
// gigabytes; real cmaps stay far below this (every Unicode scalar value as
// its own format 12 group is about 13 MiB).
inline constexpr std::uint64_t kMaxRepairedCmapBytes = 64u << 20;

// Nesting of composite glyphs that the composite repair follows: a component
// deeper than this is cut. Real fonts nest a few levels; the bound also keeps
// the repair's depth-first walk off a deep call stack.
inline constexpr unsigned kMaxCompositeDepth = 100;

// Largest font file read whole by the scan, the lookup and the fallback
// font. The largest real CJK collections are a little over 100 MiB; a file
// beyond this is not a font anybody installs, and reading it would hold that
// much memory per scanning thread.
inline constexpr std::uint64_t kMaxFontFileBytes = std::uint64_t{512} << 20;

// Font files whose mappings (or, where mapping fails, bytes) are kept
// between calls: the fallback font, one in use at a time (the setting names
// one file), and the Chinese collections that stand in for fonts no
// installed face names (font_substitutes.h: one per family row, three on a
// Linux system). A few more let a caller that switches between two
// settings, or a file rewritten in place, avoid mapping it again without
// holding every large collection ever named.
inline constexpr std::size_t kKeptFontFiles = 8;

// Largest cache file accepted. A cache lists a few hundred bytes per font
// file, so even a machine with a hundred thousand fonts stays far below it;
// anything larger is not ours and is rebuilt by a full scan.
inline constexpr std::uint64_t kMaxCacheFileBytes = std::uint64_t{64} << 20;

}  // namespace ofd::fonts::limits
