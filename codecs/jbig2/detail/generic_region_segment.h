// Generic region segments (types 36 intermediate, 38 immediate, 39
// immediate lossless; T.88 7.4.6): region information, flags, AT pixels and
// coded data, decoded by the arithmetic or the MMR procedure.
#pragma once

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// Decodes the region, stores it in region_results under the segment number
// and, for types 38 and 39, places it on the page. Passed over when the
// region breaks the caps or the work budget is spent.
void handle_generic_region_segment(Jbig2Context& ctx, const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
