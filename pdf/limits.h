// Bounds this PDF reader puts on work and memory driven by untrusted input.
//
// A few bytes of compressed data can claim gigabytes of output (a deflate
// "bomb", a JPEG header announcing 65535 x 65535 pixels, a CCITT image whose
// Rows and Columns ask for 4 GiB of white), and a calculator function can
// push or recurse without end. Each constant below says why it has its value;
// the error a limit raises names the limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::pdf {

// Largest output of one Flate, LZW, RunLength or DCT decode. 1 GiB is far
// beyond any real page content or image strip (an A3 page at 600 dpi in CMYK
// is about 280 MB) and still fits the memory of a desktop machine.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 30;

// Largest CCITT image in pixels (one output byte per pixel): the same 1 GiB,
// so Rows x Columns of 65535 x 65535 is refused before anything is reserved.
inline constexpr std::uint64_t kMaxCcittPixels = std::uint64_t{1} << 30;

// LZW codes are at most 12 bits wide, so no entry past 4096 can ever be
// addressed; the table stops growing there instead of storing entries that
// only cost memory.
inline constexpr std::size_t kLzwMaxTableEntries = 4096;

// Operand stack depth of a calculator function. Real tint transforms need a
// handful of values; ISO 32000 gives 100 as the minimum an implementation
// must offer, and 1000 leaves ample room while bounding "dup dup dup ...".
inline constexpr std::size_t kPsMaxStackDepth = 1000;

// Nesting of { } procedures in a calculator function, bounding both the
// recursive parse and the recursive execution.
inline constexpr std::size_t kPsMaxNesting = 100;

}  // namespace ofd::pdf
