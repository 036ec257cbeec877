// The text region decoding procedure (T.88 6.4): symbol instances drawn
// strip by strip into a region bitmap. Text region segments use it, and so
// do arithmetic symbol dictionaries for their aggregate symbols.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/huffman_decoder.h"
#include "codecs/jbig2/detail/huffman_table.h"
#include "codecs/jbig2/detail/integer_decoder.h"
#include "codecs/jbig2/detail/mq_decoder.h"
#include "codecs/jbig2/detail/refinement_region.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// REFCORNER values.
enum RefCorner : unsigned { kBottomLeft = 0, kTopLeft = 1, kBottomRight = 2, kTopRight = 3 };

struct TextRegionParams {
  bool huffman = false;             // SBHUFF
  bool refine = false;              // SBREFINE (arithmetic coding only)
  std::uint32_t width = 0;          // SBW
  std::uint32_t height = 0;         // SBH
  std::uint64_t num_instances = 0;  // SBNUMINSTANCES
  unsigned log_strips = 0;          // LOGSBSTRIPS; SBSTRIPS = 1 << LOGSBSTRIPS
  unsigned symbol_code_length = 0;  // SBSYMCODELEN (arithmetic coding)
  int default_pixel = 0;            // SBDEFPIXEL
  std::uint8_t combination_op = 0;  // SBCOMBOP: 0 OR, 1 AND, 2 XOR, 3 XNOR
  bool transposed = false;          // TRANSPOSED
  unsigned ref_corner = kTopLeft;   // REFCORNER
  int ds_offset = 0;                // SBDSOFFSET, -16 to 15
  unsigned r_template = 0;          // SBRTEMPLATE
  std::vector<AtPixel> r_at;        // SBRAT
};

// The integer and refinement contexts of arithmetic text decoding; an
// arithmetic symbol dictionary keeps one for all its aggregate symbols.
struct TextArithContexts {
  IntegerContext iadt, iafs, iads, iait, iari, iardw, iardh, iardx, iardy, iaid;
  RefinementContexts refinement;
};

// The coding state: an MQ decoder with its contexts, or a bit reader with
// the tables FS, DS, DT and the symbol ID table.
struct TextCoding {
  MqDecoder* decoder = nullptr;           // arithmetic coding
  TextArithContexts* contexts = nullptr;  // arithmetic coding
  HuffmanBitReader* reader = nullptr;     // Huffman coding
  const HuffmanTable* fs = nullptr;
  const HuffmanTable* ds = nullptr;
  const HuffmanTable* dt = nullptr;
  const HuffmanTable* symbol_ids = nullptr;
};

// Smallest n with 2^n >= count (0 for a count of 0 or 1).
unsigned symbol_code_length(std::uint64_t count);

// The region of SBW x SBH, or nothing when a value the procedure needs
// cannot be decoded or the work budget runs out. Every instance is charged
// to `budget`.
std::optional<Jbig2Bitmap> decode_text_region(const TextRegionParams& params, TextCoding& coding,
                                              std::span<const Jbig2Bitmap* const> symbols,
                                              WorkBudget& budget);

}  // namespace ofd::codecs::jbig2
