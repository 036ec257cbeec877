// Limits of the OFD/A check and repair.
#pragma once

#include <cstddef>

namespace ofd::archive {

// The font step gathers the text drawn with each font by walking page
// blocks and composite units; a list nested deeper than this is not walked.
// Composite units may name each other, so without a bound a unit that
// contains itself would never end the walk; real documents nest a few
// levels at most.
inline constexpr std::size_t kMaxCoverageDepth = 16;

}  // namespace ofd::archive
