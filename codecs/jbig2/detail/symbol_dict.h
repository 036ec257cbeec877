// Symbol dictionary segments (type 0; T.88 6.5 and 7.4.2): new symbols by
// Huffman coding (height classes with a collective bitmap) or arithmetic
// coding (generic, refined or aggregate symbols), then the export flags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// The exported symbols of the referred-to dictionaries, in header order;
// numbers without a dictionary add nothing. The pointers are valid while
// ctx.symbol_dicts is not changed.
std::vector<const Jbig2Bitmap*> collect_referred_symbols(std::span<const std::uint32_t> referred,
                                                         const Jbig2Context& ctx);

// Columns [first, end) of `bitmap` (end clipped to its width), full height;
// a white 1 x 1 bitmap when the result would break the caps.
Jbig2Bitmap extract_bitmap_columns(const Jbig2Bitmap& bitmap, std::uint64_t first,
                                   std::uint64_t end);

// One run of export flags: `length` symbols from the current position that
// are (`exported`) or are not exported.
struct ExportRun {
  bool exported = false;
  std::uint64_t length = 0;
};

// Copies of the symbols the runs export: index j below the input count is
// input symbol j, above it new symbol j - input count when that one was
// decoded. The runs are cut at `total` (SDNUMINSYMS + SDNUMNEWSYMS). Works
// over the runs, so a huge declared total costs nothing by itself.
std::vector<Jbig2Bitmap> select_exported_symbols(std::span<const Jbig2Bitmap* const> inputs,
                                                 std::span<const Jbig2Bitmap* const> new_symbols,
                                                 std::span<const ExportRun> runs,
                                                 std::uint64_t total, WorkBudget& budget);

// Decodes the dictionary; nothing when the segment is passed over.
std::optional<std::vector<Jbig2Bitmap>> decode_symbol_dictionary(const Jbig2Segment& seg,
                                                                 Jbig2Context& ctx);

// Stores the decoded dictionary in ctx.symbol_dicts under the segment number.
void handle_symbol_dict_segment(Jbig2Context& ctx, const Jbig2Segment& seg);

}  // namespace ofd::codecs::jbig2
