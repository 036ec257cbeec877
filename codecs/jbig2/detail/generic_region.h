// Generic region decoding with arithmetic coding (T.88 6.2.5).
//
// Contexts are numbered as in T.88 6.2.5.3: every fixed template pixel and
// every adaptive (AT) pixel owns a fixed bit of the context, wherever the AT
// pixel is placed. With AT pixels at their nominal positions this is the
// numbering obtained by sorting the template pixels by row and column; with
// AT pixels moved elsewhere the bits stay put, so the typical-prediction
// context (0x9B25, 0x0795, 0x00E5, 0x0195) always shares its state with the
// same pixel pattern an encoder following T.88 uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/jbig2/detail/mq_decoder.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// One adaptive template pixel, as an offset from the pixel being decoded.
struct AtPixel {
  std::int8_t x = 0;
  std::int8_t y = 0;
};

struct GenericRegionParams {
  std::uint32_t width = 0;   // GBW
  std::uint32_t height = 0;  // GBH
  unsigned gb_template = 0;  // GBTEMPLATE, 0 to 3
  bool tpgdon = false;       // typical prediction on
  std::vector<AtPixel> at;   // GBAT in order; may hold fewer than the template uses
};

// Context array length of a template: 65536, 8192, 1024, 1024.
std::size_t generic_context_count(unsigned gb_template);

// Adaptive pixels a template uses: 4 for template 0, else 1.
unsigned generic_at_count(unsigned gb_template);

// The nominal AT positions of a template.
std::vector<AtPixel> nominal_at_pixels(unsigned gb_template);

struct WorkBudget;

// Decodes a region on a decoder and contexts owned by the caller, so that a
// dictionary can decode symbol after symbol on one of each. A context array
// shorter than the template needs yields the all-white bitmap; AT pixels the
// caller did not give (or that point at pixels not yet decoded) read 0.
//
// The caller charges the region's pixels and rows before it is decoded
// (decoding_work, at kArithmeticPixelWork); with a budget, what the coded
// data makes the pixels cost beyond that is charged as each row ends
// (kByteInWork a BYTEIN), and decoding stops, leaving the remaining
// rows white, once the budget is spent.
Jbig2Bitmap decode_generic_mq(MqDecoder& decoder, MqContexts& contexts,
                              const GenericRegionParams& params, Jbig2Bitmap white = {},
                              WorkBudget* budget = nullptr);

// Starts a decoder on `data` with fresh contexts and decodes one region.
// The end-of-data marker is not looked for; the decoder runs on through
// whatever follows. `white`, when it is an all-white bitmap of the region's
// size, is the storage the region is decoded into.
Jbig2Bitmap decode_generic_region(std::span<const std::uint8_t> data,
                                  const GenericRegionParams& params, Jbig2Bitmap white = {},
                                  WorkBudget* budget = nullptr);

}  // namespace ofd::codecs::jbig2
