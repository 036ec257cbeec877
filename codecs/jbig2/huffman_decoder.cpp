// Decoding one value: the prefix code picks a line by a walk from the root
// of the table's tree, one bit per step; the line's offset bits follow.
// The walk stops at the first leaf, so a leaf that a later, longer code
// grew children under still decodes as itself.
#include "codecs/jbig2/detail/huffman_decoder.h"

#include "codecs/jbig2/detail/huffman_table.h"

namespace ofd::codecs::jbig2 {

HuffmanResult huffman_decode(const HuffmanTable& table, HuffmanBitReader& reader) {
  HuffmanResult r;
  if (table.nodes.empty()) return r;
  std::int32_t node = 0;
  for (;;) {
    const std::int32_t next = table.nodes[static_cast<std::size_t>(node)].child[reader.read_bit()];
    if (next < 0) return r;
    const HuffmanNode& n = table.nodes[static_cast<std::size_t>(next)];
    if (n.line >= 0) {
      const TableLine& line = table.lines[static_cast<std::size_t>(n.line)];
      if (line.oob) {
        r.kind = HuffmanResult::Kind::kOob;
        return r;
      }
      const std::int64_t offset = reader.read_bits(line.range_len);
      r.kind = HuffmanResult::Kind::kValue;
      r.value = line.lower ? line.range_low - offset : line.range_low + offset;
      return r;
    }
    node = next;
  }
}

}  // namespace ofd::codecs::jbig2
