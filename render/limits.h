// Limits of the page renderer, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::render {

// The widest pixmap or canvas: a row of width * 4 bytes must fit a signed
// 32-bit count, which is what the rasterizer's stride is.
inline constexpr std::uint32_t kMaxPixmapWidth = 536'870'911;

// Font buffers whose loaded font one thread remembers by identity (the
// fallback font and the extra fonts a caller passes for every page): a
// handful in practice; past this the oldest is forgotten and its bytes are
// hashed again when it comes back.
inline constexpr std::size_t kSeenFontBuffers = 16;

// The largest cmap table the search for a font covering a character reads
// from an installed file: the maps of a face covering all of Unicode take
// about a megabyte; a larger table is a damaged one and the face is passed
// over.
inline constexpr std::uint64_t kMaxCoverageCmapBytes = 16ull * 1024 * 1024;

// The largest decoded raster image, checked from the header (width x height
// x 4) before any pixel is allocated: 512 MiB, the memory a decoder is
// allowed for one image.
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

// Decoded image pixels one drawing job keeps from page to page
// (image/decoded_image_cache.h): a document's shared logos, backgrounds
// and seals take a few megabytes; 64 MiB holds a full-page A4 scan at
// 300 dpi (about 35 MiB) without letting a document of many distinct
// large images grow the cache past what one page may decode anyway.
inline constexpr std::size_t kImageCacheBytes = 64ull * 1024 * 1024;

// Canvas limits of the page entry points and of pattern tiles: at most
// 16384 pixels a side and 64 Mi pixels (256 MiB) in all.
inline constexpr std::uint32_t kMaxCanvasSide = 16384;
inline constexpr std::uint64_t kMaxCanvasPixels = 64ull * 1024 * 1024;

// Clip masks a raster surface keeps for reuse: objects that carry the same
// clip (producers write one page-sized clip into every object) find its
// coverage already computed. A page alternates between a few clips at
// most; past this the least recently used mask is let go.
inline constexpr std::size_t kReusedClipMasks = 16;

// Pattern tiles rendered inside tiles: at most eight levels deep.
inline constexpr std::uint32_t kMaxOffscreenDepth = 7;

// Pixels of pattern tiles one page drawing may render in all. Tiles are
// cached per pattern, scale and nesting level, but distinct patterns (or a
// cell that nests patterns in several places) could still render tile after
// tile; past this budget further tiles are not made (their fills are left
// out), so one page costs at most about a second of tile work and the
// memory of a few canvases.
inline constexpr std::uint64_t kPatternPixelBudget = 256ull * 1024 * 1024;

// Composite units drawing composite units: a unit that contains itself,
// directly or through others, stops at this nesting depth.
inline constexpr std::uint32_t kMaxCompositeDepth = 16;

// Objects one page may draw out of composite units, nested units included.
// The depth bound alone lets a unit that draws the next one four times,
// twelve levels deep (1.6 KB of XML), ask for 4^11 = 4.2 million draws: 20 s
// of preview and most of a gigabyte of PDF content. Units in real files are
// logos, seals and table cells drawn tens to thousands of times a page;
// past this budget the page's remaining composites are left out, with a
// warning, and the page costs well under a second.
inline constexpr std::uint64_t kCompositeDrawBudget = 100'000;

// Seal pictures one thread keeps (stamp/stamp_cache.h). A document carries
// one to a few seals and a batch meets the same ones file after file; 16
// pictures cover that, and 64 MiB of pixels (a seal rendered at 192 dpi is
// well under 1 MiB) keeps one huge raster seal from holding memory for the
// thread's life.
inline constexpr std::size_t kStampCacheEntries = 16;
inline constexpr std::uint64_t kStampCacheBytes = 64ull * 1024 * 1024;

}  // namespace ofd::render
