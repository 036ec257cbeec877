// Huffman tables of the JBIG2 decoder: the standard tables B.1 to B.15 of
// T.88 Annex B, custom tables from tables segments (type 53), and the
// assignment of prefix codes from code lengths (T.88 B.3).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace ofd::codecs::jbig2 {

// One line of a table.
struct TableLine {
  std::int64_t range_low = 0;   // RANGELOW: first value (lower-range line: the value offsets are
                                // taken from)
  std::uint32_t pref_len = 0;   // PREFLEN: prefix code length; 0 leaves the line out
  std::uint32_t range_len = 0;  // RANGELEN: offset bits after the prefix
  std::uint32_t code = 0;       // the prefix code, PREFLEN bits right-aligned
  bool lower = false;           // lower-range line: value = RANGELOW - offset
  bool oob = false;             // out-of-band line
};

// A tree node: children for bit 0 and bit 1 (-1 when absent) and the line
// it decodes to (-1 for an internal node).
struct HuffmanNode {
  std::int32_t child[2] = {-1, -1};
  std::int32_t line = -1;
};

// A decoding tree; node 0 is the root. The table owns its lines and nodes,
// so copying it gives an independent table.
struct HuffmanTable {
  std::vector<TableLine> lines;
  std::vector<HuffmanNode> nodes;
};

// The tree of lines whose codes are set. Lines of PREFLEN 0 are left out; a
// code ending on a node already present makes that node its leaf.
HuffmanTable build_code_tree(std::vector<TableLine> lines);

// Sets the codes of the lines from their lengths (T.88 B.3), then builds the
// tree. With no length, or a length above 32, the codes stay as given.
HuffmanTable assign_prefix_codes(std::vector<TableLine> lines);

// Standard table B.n, n from 1 to 15.
const HuffmanTable& standard_huffman_table(unsigned n);

// A tables segment's data to its table, or nothing when shorter than 9
// bytes. A truncated segment reads 0 bits past its end.
std::optional<HuffmanTable> load_tables_segment(std::span<const std::uint8_t> data);

// The table of the n-th referred-to segment (from 0, header order) that has
// an entry in `tables`, or nothing when fewer of them have one.
const HuffmanTable* find_referred_table(unsigned n, std::span<const std::uint32_t> referred,
                                        const std::map<std::uint32_t, HuffmanTable>& tables);

}  // namespace ofd::codecs::jbig2
