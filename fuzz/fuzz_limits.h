// Bounds the harnesses put on what one input may make the code under test
// produce, so that a run spends its time on parsing rather than on filling
// memory. They are smaller than the libraries' own limits on purpose: an
// input that reaches them is no fault, and the libraries' refusals past
// their own limits are tested in their unit tests.
#pragma once

#include <cstdint>

#include "core/limits.h"

namespace ofd::fuzz {

// Decompressed bytes of one package read: 16 MiB per entry, 64 MiB in all.
inline constexpr PackageReadLimits kPackageLimits{std::uint64_t{16} << 20,
                                                  std::uint64_t{64} << 20};

}  // namespace ofd::fuzz
