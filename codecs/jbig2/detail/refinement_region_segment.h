// Generic refinement region segments (types 40 intermediate, 42 immediate,
// 43 immediate lossless; T.88 7.4.7).
#pragma once

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// Refines the referred-to regions (or the page under the region), stores
// the result in region_results and, for types 42 and 43, places it.
void handle_refinement_region_segment(Jbig2Context& ctx, const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
