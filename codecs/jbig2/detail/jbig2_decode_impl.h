// decode_jbig2 with the work budget as a parameter, so that tests can reach
// the budget's stopping point with small streams.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

std::optional<Jbig2Bitmap> decode_jbig2_within(std::span<const std::uint8_t> bytes,
                                               std::uint64_t budget_pixels);

}  // namespace ofd::codecs::jbig2
