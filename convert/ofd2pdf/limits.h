// Limits of the OFD to PDF conversion, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::ofd2pdf {

// The highest object number the writer accepts: 8,388,607, the number of
// indirect objects ISO 32000-1 (Annex C) lists as the implementation limit
// readers are built for. It also bounds the cross-reference table, which
// lists every number up to the highest written: 20 bytes per number, at
// most about 160 MiB.
inline constexpr std::int32_t kMaxObjectNumber = 8'388'607;

// The largest file the writer produces: a classic cross-reference entry
// holds a byte offset of ten decimal digits.
inline constexpr std::uint64_t kMaxFileBytes = 9'999'999'999;

// Characters the warning about text no font can show names one by one; a
// document in a script no installed font covers may lack thousands, and
// the first few say which script it is.
inline constexpr std::size_t kUncoveredCharsNamed = 24;

// Threads one conversion compresses page content on while the calling
// thread draws, that thread included: a page of dense text once took
// about three times as long to compress as to draw (since text lines are
// one array each, less than it takes to draw), and a batch converts one
// file at a time, so this is all the conversion's parallelism.
inline constexpr unsigned kMaxDeflateThreads = 4;

// Drawn pages each worker may have waiting uncompressed: enough that no
// worker idles while the drawer is between pages, few enough that the
// waiting content (about 25 KB a page of dense text) stays small.
inline constexpr std::size_t kPagesInFlightPerThread = 2;

// The largest displacement between two glyphs of one line of page text
// written in its "TJ" array, in thousandths of the font size (100 em): a
// glyph farther off, or one whose displacement is no number (a font size
// of nearly 0), starts a line of its own with "Tm".
inline constexpr double kMaxTextAdjustment = 100000.0;

// The largest side of a pattern cell, in points, before the cell and its
// matrix are scaled down together.
inline constexpr double kMaxCellPoints = 64.0;

// Longest PostScript font name written (BaseFont and FontName): 63
// characters, the most font naming conventions allow and some PostScript
// consumers accept.
inline constexpr std::size_t kMaxPostScriptName = 63;

}  // namespace ofd::ofd2pdf
