// Optional debug lines on stderr. Each switch is an environment variable
// read afresh at each use; only its presence counts. Nothing else changes.
#pragma once

#include <cstdint>

#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// JB2_DBG: before each generic region segment, whatever its length.
void log_generic_segment(const Jbig2Segment& seg);

// JB2_DBG_ROWS: after each decoded generic region.
void log_generic_result(const Jbig2Segment& seg, const Jbig2Bitmap& region);

// JB2_DBG_ROWS: before each generic refinement region segment.
void log_refinement_segment(const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
