// Halftone region segments (types 20, 22, 23; T.88 6.6, 7.4.5 and C.5): a
// grid of gray values, decoded as Gray-coded bit planes, each cell drawn
// as the pattern of its value.
#pragma once

#include <optional>

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// The region bitmap, or nothing when the segment is passed over.
std::optional<Jbig2Bitmap> decode_halftone_region(const Jbig2Segment& seg, const Jbig2Context& ctx,
                                                  WorkBudget& budget);

// Decodes the region and places it on the page, whatever the type.
void handle_halftone_segment(Jbig2Context& ctx, const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
