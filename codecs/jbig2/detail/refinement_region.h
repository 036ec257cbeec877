// Generic refinement region decoding (T.88 6.3, arithmetic coding only): a
// bitmap decoded against a reference bitmap, for refinement region
// segments, refined and aggregate symbols, and refined text instances.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/mq_decoder.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// The context arrays of both templates, each made all zero on first use
// and kept by the holder, so that the refinements of one dictionary or one
// text region share their statistics.
struct RefinementContexts {
  MqContexts template0;  // 8192 entries once used
  MqContexts template1;  // 1024 entries once used
};

struct RefinementParams {
  std::uint32_t width = 0;   // GRW
  std::uint32_t height = 0;  // GRH
  unsigned gr_template = 0;  // GRTEMPLATE, 0 or 1
  std::vector<AtPixel> at;   // template 0: GRAT1 (on the region), GRAT2 (on the reference)
  // Reference pixel of region pixel (x, y) is (x + ox, y + oy): ox is
  // -GRREFERENCEDX, oy is -GRREFERENCEDY.
  std::int64_t ox = 0;
  std::int64_t oy = 0;
  bool tpgron = false;  // typical prediction
};

// Context of pixel (x, y): the 13-bit (template 0) or 10-bit (template 1)
// numbering of T.88 Figures 12 and 13. Pixels outside either bitmap read 0.
std::uint32_t refinement_context(const Jbig2Bitmap& region, const Jbig2Bitmap& reference,
                                 std::int64_t x, std::int64_t y, const RefinementParams& params);

// Decodes GRW x GRH pixels on the caller's decoder (1 x 1 beyond the caps).
// The caller charges the pixels and rows (decoding_work); with a budget,
// the decoder's BYTEINs are charged as each row ends (kByteInWork a
// BYTEIN), and decoding stops, leaving the remaining rows white, once the
// budget is spent.
Jbig2Bitmap decode_refinement_region(MqDecoder& decoder, RefinementContexts& contexts,
                                     const RefinementParams& params, const Jbig2Bitmap& reference,
                                     WorkBudget* budget = nullptr);

}  // namespace ofd::codecs::jbig2
