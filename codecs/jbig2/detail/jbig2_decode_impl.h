// decode_jbig2 with the work budget as a parameter, so that tests can reach
// the budget's stopping point with small streams and benchmarks can report
// the work a stream made the decoder do, and with a trace that says why a
// stream gave no page when a coding this decoder leaves out was the cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// The work budget decode_jbig2 gives an input of `input_bytes` bytes.
std::uint64_t work_budget_for(std::size_t input_bytes);

// Codings of T.88 this decoder does not decode. A segment that uses one and
// that the page needs leaves the page incomplete (usually white where the
// segment would have drawn), so the call gives no page at all: a caller
// shows that it could not decode the image instead of a wrong picture.
enum class LeftOutCoding : std::uint8_t {
  kNone,
  // a halftone region with skipping (HENABLESKIP)
  kHalftoneSkipping,
  // a text region with refinement whose coding is Huffman (SBHUFF, SBREFINE)
  kHuffmanTextRefinement,
  // a symbol dictionary that a later segment uses, with refinement or
  // aggregate symbols and Huffman coding (SDHUFF, SDREFAGG)
  kHuffmanSymbolRefinement,
  // an intermediate text region (type 4) that a later segment refers to
  kIntermediateTextRegion,
};

// A short English name of the coding, for test and benchmark reports.
const char* left_out_coding_name(LeftOutCoding coding);

// What one call did besides its result.
struct Jbig2DecodeTrace {
  // Work units spent (all of the budget when it ran out).
  std::uint64_t work = 0;
  // The left-out coding that made the call give no page, or kNone.
  LeftOutCoding left_out = LeftOutCoding::kNone;
};

// Decodes with `budget` work units; `trace`, when given, receives what the
// call did.
std::optional<Jbig2Bitmap> decode_jbig2_within(std::span<const std::uint8_t> bytes,
                                               std::uint64_t budget,
                                               Jbig2DecodeTrace* trace = nullptr);

}  // namespace ofd::codecs::jbig2
