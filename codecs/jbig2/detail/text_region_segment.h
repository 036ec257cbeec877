// Text region segments (types 6 immediate, 7 immediate lossless; T.88
// 7.4.3), arithmetic or Huffman coded.
#pragma once

#include <cstdint>
#include <optional>

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/huffman_decoder.h"
#include "codecs/jbig2/detail/huffman_table.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// Reads the symbol ID code lengths of `symbol_count` symbols (T.88
// 7.4.3.1.7) and skips to the next byte; nothing when the run-length codes
// are unusable.
std::optional<HuffmanTable> load_symbol_id_table(HuffmanBitReader& reader,
                                                 std::uint64_t symbol_count);

// Decodes the region and places it on the page; passed over silently when
// it cannot be decoded.
void handle_text_region_segment(Jbig2Context& ctx, const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
