// Standard and custom Huffman tables.
//
// The standard tables were transcribed from the tables of T.88 Annex B line
// by line as (PREFLEN, RANGELEN, RANGELOW), with their lower-range,
// upper-range and out-of-band lines, in the order the standard lists them.
// The prefix codes the standard prints are the canonical codes of those
// lengths in that order (shorter codes first; equal lengths in list order),
// so the codes are computed here with the same assignment that tables
// segments use rather than typed in a second time; the tests check printed
// codes of several tables. Every table was checked to fill its code space
// exactly (the sum of 2^-PREFLEN over its lines is 1).
#include "codecs/jbig2/detail/huffman_table.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "codecs/jbig2/detail/huffman_decoder.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

namespace {

// Only kLower and kOob change how a line is built. An upper-range line decodes like a normal one,
// its offset added to range_low, so kUpper just marks the line for the reader of the tables.
enum LineKind : std::uint8_t { kNormal, kLower, kUpper, kOob };

// A line covers 2^range_len values counted up from range_low. On a kLower line range_low is the
// highest value and the offset is subtracted: {8, kWide, -257, kLower} with offset 3 gives -260.
// On a kOob line both range fields are unused, since huffman_decode returns before it reads an
// offset.
struct StdLine {
  std::uint8_t pref_len;
  std::uint8_t range_len;
  std::int32_t range_low;
  LineKind kind = kNormal;
};

// The lines are constant data, fixed at compile time: the tables below are
// built from them on first use, which may come while other files' objects
// are still being initialised (a decode from a static initialiser), when
// lines held in objects built at run time could still be empty.

// Lower- and upper-range lines carry 32 offset bits.
constexpr std::uint8_t kWide = 32;

// The lengths 1, 2, 3, 3 give the codes 0, 10, 110 and 111. The value 20 falls in the second line,
// so it is coded as 10 followed by the 8-bit offset 4.
constexpr StdLine kB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, kWide, 65808, kUpper}};
constexpr StdLine kB2[] = {{1, 0, 0},      {2, 0, 1},  {3, 0, 2},
                           {4, 3, 3},      {5, 6, 11}, {6, kWide, 75, kUpper},
                           {6, 0, 0, kOob}};
// The two 8-bit lines get their codes by position: the range from -256 comes first and takes
// 11111110, the lower range takes 11111111. Sorting the lines by value would swap the two codes.
constexpr StdLine kB3[] = {{8, 8, -256},
                           {1, 0, 0},
                           {2, 0, 1},
                           {3, 0, 2},
                           {4, 3, 3},
                           {5, 6, 11},
                           {8, kWide, -257, kLower},
                           {7, kWide, 75, kUpper},
                           {6, 0, 0, kOob}};
constexpr StdLine kB4[] = {{1, 0, 1}, {2, 0, 2},  {3, 0, 3},
                           {4, 3, 4}, {5, 6, 12}, {5, kWide, 76, kUpper}};
// The first line reaches from -255 to 0, as 8 offset bits span 256 values; the lower range takes
// over at -256.
constexpr StdLine kB5[] = {{7, 8, -255},
                           {1, 0, 1},
                           {2, 0, 2},
                           {3, 0, 3},
                           {4, 3, 4},
                           {5, 6, 12},
                           {7, kWide, -256, kLower},
                           {6, kWide, 76, kUpper}};
constexpr StdLine kB6[] = {{5, 10, -2048},
                           {4, 9, -1024},
                           {4, 8, -512},
                           {4, 7, -256},
                           {5, 6, -128},
                           {5, 5, -64},
                           {4, 5, -32},
                           {2, 7, 0},
                           {3, 7, 128},
                           {3, 8, 256},
                           {4, 9, 512},
                           {4, 10, 1024},
                           {6, kWide, -2049, kLower},
                           {6, kWide, 2048, kUpper}};
constexpr StdLine kB7[] = {{4, 9, -1024},
                           {3, 8, -512},
                           {4, 7, -256},
                           {5, 6, -128},
                           {5, 5, -64},
                           {4, 5, -32},
                           {4, 5, 0},
                           {5, 5, 32},
                           {5, 6, 64},
                           {4, 7, 128},
                           {3, 8, 256},
                           {3, 9, 512},
                           {3, 10, 1024},
                           {5, kWide, -1025, kLower},
                           {5, kWide, 2048, kUpper}};
// The out-of-band line stands last but has one of the shortest codes: the range from 0 comes
// earlier in the list and gets 00, out-of-band gets 01.
constexpr StdLine kB8[] = {{8, 3, -15},
                           {9, 1, -7},
                           {8, 1, -5},
                           {9, 0, -3},
                           {7, 0, -2},
                           {4, 0, -1},
                           {2, 1, 0},
                           {5, 0, 2},
                           {6, 0, 3},
                           {3, 4, 4},
                           {6, 1, 20},
                           {4, 4, 22},
                           {4, 5, 38},
                           {5, 6, 70},
                           {5, 7, 134},
                           {6, 7, 262},
                           {7, 8, 390},
                           {6, 10, 646},
                           {9, kWide, -16, kLower},
                           {9, kWide, 1670, kUpper},
                           {2, 0, 0, kOob}};
constexpr StdLine kB9[] = {{8, 4, -31},
                           {9, 2, -15},
                           {8, 2, -11},
                           {9, 1, -7},
                           {7, 1, -5},
                           {4, 1, -3},
                           {3, 1, -1},
                           {3, 1, 1},
                           {5, 1, 3},
                           {6, 1, 5},
                           {3, 5, 7},
                           {6, 2, 39},
                           {4, 5, 43},
                           {4, 6, 75},
                           {5, 7, 139},
                           {5, 8, 267},
                           {6, 8, 523},
                           {7, 9, 779},
                           {6, 11, 1291},
                           {9, kWide, -32, kLower},
                           {9, kWide, 3339, kUpper},
                           {2, 0, 0, kOob}};
constexpr StdLine kB10[] = {{7, 4, -21},
                            {8, 0, -5},
                            {7, 0, -4},
                            {5, 0, -3},
                            {2, 2, -2},
                            {5, 0, 2},
                            {6, 0, 3},
                            {7, 0, 4},
                            {8, 0, 5},
                            {2, 6, 6},
                            {5, 5, 70},
                            {6, 5, 102},
                            {6, 6, 134},
                            {6, 7, 198},
                            {6, 8, 326},
                            {6, 9, 582},
                            {6, 10, 1094},
                            {7, 11, 2118},
                            {8, kWide, -22, kLower},
                            {8, kWide, 4166, kUpper},
                            {2, 0, 0, kOob}};
constexpr StdLine kB11[] = {{1, 0, 1},
                            {2, 1, 2},
                            {4, 0, 4},
                            {4, 1, 5},
                            {5, 1, 7},
                            {5, 2, 9},
                            {6, 2, 13},
                            {7, 2, 17},
                            {7, 3, 21},
                            {7, 4, 29},
                            {7, 5, 45},
                            {7, 6, 77},
                            {7, kWide, 141, kUpper}};
constexpr StdLine kB12[] = {{1, 0, 1},
                            {2, 0, 2},
                            {3, 1, 3},
                            {5, 0, 5},
                            {5, 1, 6},
                            {6, 1, 8},
                            {7, 0, 10},
                            {7, 1, 11},
                            {7, 2, 13},
                            {7, 3, 17},
                            {7, 4, 25},
                            {8, 5, 41},
                            {8, kWide, 73, kUpper}};
constexpr StdLine kB13[] = {{1, 0, 1},
                            {3, 0, 2},
                            {4, 0, 3},
                            {5, 0, 4},
                            {4, 1, 5},
                            {3, 3, 7},
                            {6, 1, 15},
                            {6, 2, 17},
                            {6, 3, 21},
                            {6, 4, 29},
                            {6, 5, 45},
                            {7, 6, 77},
                            {7, kWide, 141, kUpper}};
// The one standard table with neither a lower nor an upper range: it can give only -2 to 2, and no
// offset bits follow the code. 0 is coded as 0, the others in list order as 100, 101, 110 and 111.
constexpr StdLine kB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}};
constexpr StdLine kB15[] = {{7, 4, -24},
                            {6, 2, -8},
                            {5, 1, -4},
                            {4, 0, -2},
                            {3, 0, -1},
                            {1, 0, 0},
                            {3, 0, 1},
                            {4, 0, 2},
                            {5, 1, 3},
                            {6, 2, 5},
                            {7, 4, 9},
                            {7, kWide, -25, kLower},
                            {7, kWide, 25, kUpper}};

// Keeps the lines in list order, because assign_prefix_codes settles equal lengths by position.
// The codes are not set here; that call fills them in.
HuffmanTable table_from(std::span<const StdLine> std_lines) {
  std::vector<TableLine> lines;
  lines.reserve(std_lines.size());
  for (const StdLine& s : std_lines) {
    TableLine l;
    l.pref_len = s.pref_len;
    l.range_len = s.range_len;
    l.range_low = s.range_low;
    l.lower = s.kind == kLower;
    l.oob = s.kind == kOob;
    lines.push_back(l);
  }
  return assign_prefix_codes(std::move(lines));
}

}  // namespace

// Enters each line's code as a path from the root, highest bit first, and stores the line's index
// in the node where the path ends. The code must sit in the low pref_len bits. Code 10 of length
// 2, for instance, goes to child 1 of the root and then to child 0 of that node.
HuffmanTable build_code_tree(std::vector<TableLine> lines) {
  HuffmanTable t;
  // Node 0 is the root, where huffman_decode starts its walk; it exists even when no line has a
  // code.
  t.nodes.emplace_back();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TableLine& line = lines[i];
    // A length of 0 means the line has no code. It gets no leaf but stays in the list, so that the
    // indices held by the leaves still match.
    if (line.pref_len == 0) continue;
    std::size_t node = 0;
    for (std::uint32_t b = line.pref_len; b-- > 0;) {
      // Lengths read from a tables segment can reach 255, while a code has 32 bits. Shifting by 32
      // or more would be undefined, so those upper positions count as 0.
      const int bit = b < 32 ? static_cast<int>((line.code >> b) & 1) : 0;
      if (t.nodes[node].child[bit] < 0) {
        // The size before the append is the index of the node about to be added, so the link must
        // be set first. Links are indices, not pointers, and stay good when the node list grows.
        t.nodes[node].child[bit] = static_cast<std::int32_t>(t.nodes.size());
        t.nodes.emplace_back();
      }
      node = static_cast<std::size_t>(t.nodes[node].child[bit]);
    }
    // When two lines end on the same node, the later one replaces the earlier.
    t.nodes[node].line = static_cast<std::int32_t>(i);
  }
  // Moved only now, as the loop above still reads from lines.
  t.lines = std::move(lines);
  return t;
}

// Gives each line its canonical code, then builds the tree. For lengths 1, 2, 3, 3 the first codes
// of each length are 0, then (0 + 1) << 1 = 2, then (2 + 1) << 1 = 6, which makes 0, 10, 110, 111.
HuffmanTable assign_prefix_codes(std::vector<TableLine> lines) {
  std::uint32_t len_max = 0;
  for (const TableLine& l : lines) len_max = std::max(len_max, l.pref_len);
  // With no length above 0 there is nothing to assign, and a length above 32 would index past the
  // end of len_count. In both cases the lines go on with the codes they came with.
  if (len_max == 0 || len_max > 32) return build_code_tree(std::move(lines));
  std::array<std::uint64_t, 33> len_count{};
  for (const TableLine& l : lines) ++len_count[l.pref_len];
  // Lines without a code must not count, or they would push up the first code of length 1: two of
  // them would make it 4 instead of 0.
  len_count[0] = 0;
  std::uint64_t first_code = 0;
  for (std::uint32_t cur_len = 1; cur_len <= len_max; ++cur_len) {
    // The sum is the first code left unused at the previous length. Adding a 0 bit to it starts
    // this length outside every shorter code, so no code begins with another one as long as the
    // lengths fit the code space.
    first_code = (first_code + len_count[cur_len - 1]) << 1;
    std::uint64_t cur_code = first_code;
    // One pass in list order per length hands out consecutive codes, so the order of the caller's
    // lines is part of the result.
    for (TableLine& l : lines) {
      if (l.pref_len != cur_len) continue;
      l.code = static_cast<std::uint32_t>(cur_code);
      ++cur_code;
    }
  }
  return build_code_tree(std::move(lines));
}

// All fifteen tables are built together on the first call and live until the program ends, so
// callers may keep the reference.
const HuffmanTable& standard_huffman_table(unsigned n) {
  static const std::array<HuffmanTable, 15> kTables = {
      table_from(kB1),  table_from(kB2),  table_from(kB3),  table_from(kB4),  table_from(kB5),
      table_from(kB6),  table_from(kB7),  table_from(kB8),  table_from(kB9),  table_from(kB10),
      table_from(kB11), table_from(kB12), table_from(kB13), table_from(kB14), table_from(kB15)};
  // Numbers count from 1, as in the annex. Out-of-range ones are pulled to the nearest table: 0
  // gives table 1, and 16 or more gives table 15.
  return kTables[std::clamp(n, 1u, 15u) - 1];
}

// Data is a flags byte, the low and high bounds as four bytes each, then bit-packed lines: the
// normal ranges, the lower range, the upper range and perhaps out-of-band. The lines must be kept
// in that order, since equal code lengths are told apart by it. Fewer than 9 bytes give nothing.
std::optional<HuffmanTable> load_tables_segment(std::span<const std::uint8_t> data) {
  if (data.size() < 9) return std::nullopt;
  const std::uint8_t flags = data[0];
  const bool has_oob = (flags & 1) != 0;
  // Both field widths are stored less one and so run from 1 to 8 bits. Flags of 0x42 mean no
  // out-of-band line, 2-bit prefix lengths and 5-bit range lengths.
  const unsigned prefix_bits = ((flags >> 1) & 7) + 1;
  const unsigned range_bits = ((flags >> 4) & 7) + 1;
  // The bounds are signed 32-bit values held in 64 bits, so that low - 1 and the steps of cur
  // cannot overflow.
  const std::int64_t low = static_cast<std::int32_t>(base::load_be32(data, 1));
  const std::int64_t high = static_cast<std::int32_t>(base::load_be32(data, 5));
  HuffmanBitReader reader{data.subspan(9)};

  std::vector<TableLine> lines;
  std::int64_t cur = low;
  // Each range starts where the last one ended, so only lengths are stored. At least one line is
  // read, even when high is not above low. The cap on lines matters because ranges of a single
  // value could otherwise ask for up to 2^32 - 1 of them.
  do {
    TableLine l;
    l.pref_len = reader.read_bits(prefix_bits);
    l.range_len = reader.read_bits(range_bits);
    l.range_low = cur;
    lines.push_back(l);
    // A range length can be as large as 255, and a shift that wide would be undefined. Stopping at
    // 40 is enough: the bounds lie less than 2^32 apart, so such a step always passes high and
    // ends the loop. The line itself keeps the length as read.
    cur += std::int64_t{1} << std::min<std::uint32_t>(l.range_len, 40);
  } while (cur < high && lines.size() < kMaxNormalLines);
  TableLine lower;
  // The lower, upper and out-of-band lines store only a prefix length; the two open ranges have a
  // fixed 32 offset bits.
  lower.pref_len = reader.read_bits(prefix_bits);
  // Counts downwards from just below the table: with low = -5 an offset of 3 gives -6 - 3 = -9.
  lower.range_low = low - 1;
  lower.range_len = 32;
  lower.lower = true;
  lines.push_back(lower);
  TableLine upper;
  upper.pref_len = reader.read_bits(prefix_bits);
  upper.range_low = high;
  upper.range_len = 32;
  lines.push_back(upper);
  if (has_oob) {
    TableLine oob;
    oob.pref_len = reader.read_bits(prefix_bits);
    oob.oob = true;
    lines.push_back(oob);
  }
  return assign_prefix_codes(std::move(lines));
}

// Counts only the referred numbers that name an entry in tables, from 0 and in header order. With
// referred 4, 7, 9 and tables under 7 and 9, n = 1 gives table 9 and n = 2 gives null. The pointer
// refers into the map and is valid only while that entry stays there.
const HuffmanTable* find_referred_table(unsigned n, std::span<const std::uint32_t> referred,
                                        const std::map<std::uint32_t, HuffmanTable>& tables) {
  unsigned seen = 0;
  for (std::uint32_t number : referred) {
    const auto it = tables.find(number);
    if (it == tables.end()) continue;
    if (seen == n) return &it->second;
    ++seen;
  }
  return nullptr;
}

}  // namespace ofd::codecs::jbig2
