// Bounds the harnesses put on what one input may make the code under test
// produce, so that a run spends its time on parsing rather than on filling
// memory. They are smaller than the libraries' own limits on purpose: an
// input that reaches them is no fault, and the libraries' refusals past
// their own limits are tested in their unit tests.
#pragma once

#include <cstdint>

#include "codecs/jbig2/jbig2.h"
#include "core/limits.h"

namespace ofd::fuzz {

// Decompressed bytes of one package read: 16 MiB per entry, 64 MiB in all.
inline constexpr PackageReadLimits kPackageLimits{std::uint64_t{16} << 20, std::uint64_t{64} << 20};

// Work units one JBIG2 decode may spend (the decoder's own budget is up to
// 2^28, seconds of work even at full speed). Under ASan, UBSan and
// coverage counters a unit costs many times its usual time, and mutated
// real pages spend whatever budget they are given, so the decoder's budget
// held a run to about fifteen inputs a second. 2^18 units is a 256 x 256
// region decoded and placed, or a blank page of 16 Mpixels, a few
// milliseconds in the fuzz build: every segment type is still reached,
// only the point where a large page stops moves.
inline constexpr codecs::jbig2::Jbig2DecodeOptions kJbig2Options{std::uint64_t{1} << 18};

}  // namespace ofd::fuzz
