// Bounds the metadata commands put on what they read.
#pragma once

#include <cstdint>

#include "core/limits.h"

namespace ofd::meta {

// The largest document or workbook file the metadata commands read: the
// package cap, since no package (and no workbook, a ZIP archive as well)
// holds more than it unpacks to. Larger files are refused by their size
// before a byte is read.
inline constexpr std::uint64_t kMaxDocumentFileBytes = ofd::kMaxPackageDecompressedBytes;

// Largest decompressed worksheet or shared-strings part the workbook import
// reads: 64 MiB. A workbook of one row per file holds a few kilobytes per
// thousand files; the bound keeps a hostile or mistaken archive from
// filling memory. A part beyond it is refused rather than cut, since a cut
// would lose rows (or the strings they name) while the import reports
// success.
inline constexpr std::uint64_t kMaxSheetPartBytes = std::uint64_t{64} << 20;

// The sheet's own bounds (ECMA-376 and every spreadsheet program): rows 1
// to 1,048,576 and columns A to XFD (16,384). Row numbers and column
// letters beyond them are clamped to the last row or column, so a
// reference such as r="4294967296" or "ZZZZZZ1" cannot make the row list
// or a row grow without bound.
inline constexpr std::uint32_t kSheetMaxRows = 1'048'576;
inline constexpr std::uint32_t kSheetMaxColumns = 16'384;

}  // namespace ofd::meta
