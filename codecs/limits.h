// Limits of the image codecs: the JBIG2 decoder, then JPEG 2000 decoding.
//
// JBIG2: the bitmap caps are part of the decoder's contract: every bitmap it
// makes, the page included, obeys them, and callers size their own buffers
// from them. The other numbers are bounds we add so that a hostile stream
// cannot make a call allocate without bound or run for hours.
//
// JPEG 2000: both numbers are part of the decoder's contract, not tuning
// knobs: callers rely on the pixel bound to size their own buffers.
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

// Bounds of symbol dictionary decoding (ITU-T T.88, 6.5). The fields they
// bound are coded integers without a range of their own, and past the end of
// the data the decoders give values for ever, so each loop and sum has a
// stop. None is reached by a real stream: a page holds at most
// kMaxBitmapSide rows, so no more height classes or symbols per class than
// that can be shown on it.
//   height classes read from one dictionary (HCHEIGHT steps)
inline constexpr std::uint64_t kMaxHeightClasses = 0x100000;
//   symbols of one height class, arithmetic coding (one per SYMWIDTH step)
inline constexpr std::uint64_t kMaxClassSymbolsArith = 0x100000;
//   the same with Huffman coding, where the class ends with an OOB code
//   that also takes a step
inline constexpr std::uint64_t kMaxClassSymbolsHuffman = 0x100001;
//   HCHEIGHT and SYMWIDTH as they are summed: far above kMaxBitmapSide, so
//   only a runaway sum stops here (a real symbol is refused by the bitmap
//   caps first)
inline constexpr std::int64_t kMaxSymbolSide = 0x1000000;
//   TOTWIDTH, the width of a height class's collective bitmap: the bitmap
//   is made, so its width stays at kMaxBitmapPixels
inline constexpr std::int64_t kMaxTotalWidth = 0x4000000;
//   export flag runs read (each also charged kExportRunWork)
inline constexpr std::uint64_t kMaxExportRuns = 0x1000000;
//   a symbol decoded with generic region coding: no real font glyph comes
//   near 4096 pixels a side or a megapixel, and each such symbol costs a
//   full generic region decode
inline constexpr std::uint32_t kMaxGenericSymbolSide = 4096;
inline constexpr std::uint64_t kMaxGenericSymbolPixels = 0x100000;
//   REFAGGNINST, the instances of one aggregate symbol
inline constexpr std::int64_t kMaxAggregateInstances = 0x100000;

}  // namespace ofd::codecs::jbig2

namespace ofd::codecs {

// Largest accepted width and height in pixels. It bounds the RGBA output at
// 16384 * 16384 * 4 bytes = 1 GiB, and it is checked against the SIZ marker
// before OpenJPEG reads the header, and again on OpenJPEG's header before any
// tile is decoded, so a hostile SIZ cannot make anything allocate first.
inline constexpr std::uint32_t kJpxMaxSide = 16384;

// Most components a code stream may declare. The conversion takes at most 4
// (CMYK, or RGB with alpha), and OpenJPEG allocates and fills a full-size
// sample plane per declared component, so without this a few hundred bytes
// declaring thousands of 16384 x 16384 components would make it touch
// terabytes. (A JP2 palette could in theory map more code stream components
// down to 4 channels; no writer makes such files.)
inline constexpr std::uint32_t kJpxMaxComponents = 4;

// Size of the buffer OpenJPEG keeps between its reads and our memory stream.
inline constexpr std::size_t kJpxStreamBufferSize = 0x10000;

}  // namespace ofd::codecs
