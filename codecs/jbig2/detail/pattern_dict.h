// Pattern dictionary segments (type 16; T.88 6.7 and 7.4.4): GRAYMAX + 1
// patterns of one size, cut from one collective bitmap.
#pragma once

#include <optional>
#include <vector>

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// The patterns, or nothing when the segment is passed over.
std::optional<std::vector<Jbig2Bitmap>> decode_pattern_dictionary(const Jbig2Segment& seg,
                                                                  WorkBudget& budget);

// Stores the patterns in ctx.pattern_dicts under the segment number.
void handle_pattern_dict_segment(Jbig2Context& ctx, const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
