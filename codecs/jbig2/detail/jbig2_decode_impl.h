// decode_jbig2 with the work budget as a parameter, so that tests can reach
// the budget's stopping point with small streams and benchmarks can report
// the work a stream made the decoder do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// The work budget decode_jbig2 gives an input of `input_bytes` bytes.
std::uint64_t work_budget_for(std::size_t input_bytes);

// Decodes with `budget` work units; `work_done`, when given, receives the
// units spent (all of them when the budget ran out).
std::optional<Jbig2Bitmap> decode_jbig2_within(std::span<const std::uint8_t> bytes,
                                               std::uint64_t budget,
                                               std::uint64_t* work_done = nullptr);

}  // namespace ofd::codecs::jbig2
