// Limits of JPEG 2000 decoding.
//
// Both numbers are part of the decoder's contract, not tuning knobs: callers
// rely on the pixel bound to size their own buffers.
#pragma once

#include <cstddef>
#include <cstdint>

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
