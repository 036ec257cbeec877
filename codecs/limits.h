// Limits of the JBIG2 decoder.
//
// The bitmap caps are part of the decoder's contract: every bitmap it makes,
// the page included, obeys them, and callers size their own buffers from
// them. The other numbers are bounds we add so that a hostile stream cannot
// make a call allocate without bound or run for hours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::codecs::jbig2 {

// Largest width or height of any bitmap, in pixels.
inline constexpr std::uint32_t kMaxBitmapSide = 0x100000;

// Largest width x height of any bitmap (64 Mi pixels, 8 MiB of rows).
inline constexpr std::uint64_t kMaxBitmapPixels = 0x4000000;

// Referred-to segment numbers kept per segment header; the rest of a longer
// list is skipped. Real streams refer to a handful of dictionaries; a count
// field may claim up to 2^29.
inline constexpr std::size_t kMaxReferredSegments = 1024;

// Work budget of one decode_jbig2 call, in pixel operations: every page
// made or grown, every region decoded and every region placed on the page is
// charged its area before the work starts. The caps bound a single bitmap,
// but not the number of segments, so a stream of many full-size regions
// could otherwise keep a call busy for hours. 2^29 covers a full-size page
// made, decoded and placed more than twice over, or some fifteen A4 pages at
// 600 dpi, and keeps the worst hostile stream to seconds (a mutated corpus
// stream decoding one 52 Mpixel region off the page took 0.95 s); past it,
// decoding stops and the page is returned as it stands.
inline constexpr std::uint64_t kWorkBudgetPixels = std::uint64_t{1} << 29;

// Work charged on top of any pixels, so that records which move no pixel
// still spend the budget: each symbol made or exported by a dictionary
// (which also bounds the symbol records one call can hold: 2^29 / 1024 is
// half a million), each export run (runs of length 0 cost decoding but
// export nothing), and each text-region strip and symbol instance (an
// instance count is a 32-bit field, and past the end of the data the
// arithmetic decoder gives instances for ever).
inline constexpr std::uint64_t kSymbolWork = 1024;
inline constexpr std::uint64_t kExportRunWork = 16;
inline constexpr std::uint64_t kInstanceWork = 16;

}  // namespace ofd::codecs::jbig2
