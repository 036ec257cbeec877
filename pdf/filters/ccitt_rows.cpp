// One- and two-dimensional fax rows.
//
// Bounds that keep damaged data from running away: a run's make-up codes are
// summed with saturation (a chain of them can never wrap), a one-dimensional
// row may hold at most `columns` changes, and a two-dimensional row reads at
// most 4 x columns + 16 mode codes; a row past these bounds is damaged.
#include "pdf/filters/ccitt_rows.h"

#include <algorithm>
#include <cstring>

namespace ofd::pdf::ccitt {
namespace {

// Larger than any row; a saturated run always overshoots the row.
constexpr std::uint32_t kRunCap = 1u << 20;

// Reads code words until a terminating code (run 63 or less) comes; the
// make-up codes before it add up with it. -1 when damaged.
std::int64_t read_run(BitReader& bits, const RunLookup& table) {
  std::uint32_t run = 0;
  for (;;) {
    const LookupEntry e = table[bits.peek(kRunPeekBits)];
    if (e.length == 0 || e.length > bits.remaining()) return -1;
    bits.skip(e.length);
    run = std::min(run + e.value, kRunCap);
    if (e.value < 64) return run;
  }
}

// -1 when damaged, else the `CcittMode` number.
int read_mode(BitReader& bits, const ModeLookup& table) {
  const LookupEntry e = table[bits.peek(kModePeekBits)];
  if (e.length == 0 || e.length > bits.remaining()) return -1;
  bits.skip(e.length);
  return e.value;
}

// Index in `reference` of b1, the first change right of a0 whose colour is
// the opposite of the current one (even indices change white to black), or
// `reference.size()` when there is none. At the row's first code a0 stands
// before the first pixel, so R[0] itself qualifies.
std::size_t find_b1(std::span<const std::uint16_t> reference, std::size_t search, bool first,
                    std::uint32_t a0, bool white) {
  if (first) return 0;
  std::size_t i = search;
  while (i < reference.size() && reference[i] <= a0) ++i;
  if (i < reference.size() && (i & 1) != (white ? 0u : 1u)) ++i;
  return std::min(i, reference.size());
}

}  // namespace

bool decode_1d_row(BitReader& bits, const CodeTables& tables, std::uint32_t columns,
                   std::vector<std::uint16_t>& changes) {
  changes.clear();
  std::uint32_t a0 = 0;
  bool white = true;
  for (;;) {
    const std::int64_t run = read_run(bits, white ? tables.white : tables.black);
    if (run < 0) return false;
    const std::uint64_t pos = std::uint64_t{a0} + static_cast<std::uint64_t>(run);
    if (pos >= columns) return true;  // an overshooting last run is ignored
    changes.push_back(static_cast<std::uint16_t>(pos));
    if (changes.size() >= std::uint64_t{columns} + 1) return false;
    a0 = static_cast<std::uint32_t>(pos);
    white = !white;
  }
}

bool decode_2d_row(BitReader& bits, const CodeTables& tables, std::uint32_t columns,
                   std::span<const std::uint16_t> reference, std::vector<std::uint16_t>& changes) {
  changes.clear();
  const std::size_t n_ref = reference.size();
  std::uint32_t a0 = 0;
  bool white = true;
  bool first = true;
  std::size_t search = 0;
  const std::uint64_t max_codes = std::uint64_t{columns} * 4 + 16;
  for (std::uint64_t count = 0;; ++count) {
    if (count >= max_codes) return false;
    const int mode = read_mode(bits, tables.modes);
    if (mode < 0) return false;
    switch (static_cast<CcittMode>(mode)) {
      case CcittMode::Pass: {
        const std::size_t b1 = find_b1(reference, search, first, a0, white);
        if (b1 >= n_ref) return false;
        if (b1 + 1 < n_ref) {
          a0 = reference[b1 + 1];
          search = b1 + 2;
        } else {
          search = b1 + 1;
        }
        break;
      }
      case CcittMode::Horizontal: {
        const std::int64_t r1 = read_run(bits, white ? tables.white : tables.black);
        if (r1 < 0) return false;
        const std::int64_t r2 = read_run(bits, white ? tables.black : tables.white);
        if (r2 < 0) return false;
        const std::int64_t a1 = a0 + r1;
        const std::int64_t a2 = a1 + r2;
        if (a2 > 0xFFFF) return false;  // 16-bit positions overflow
        if (a1 < columns) changes.push_back(static_cast<std::uint16_t>(a1));
        if (a2 >= columns) return true;
        changes.push_back(static_cast<std::uint16_t>(a2));
        a0 = static_cast<std::uint32_t>(a2);
        break;
      }
      case CcittMode::Vertical0:
      case CcittMode::VerticalR1:
      case CcittMode::VerticalR2:
      case CcittMode::VerticalR3:
      case CcittMode::VerticalL1:
      case CcittMode::VerticalL2:
      case CcittMode::VerticalL3: {
        static constexpr int kOffsets[] = {0, 1, 2, 3, -1, -2, -3};
        const int offset = kOffsets[mode - static_cast<int>(CcittMode::Vertical0)];
        const std::size_t b1i = find_b1(reference, search, first, a0, white);
        const std::int64_t b1 = b1i < n_ref ? reference[b1i] : columns;
        search = std::min(b1i + 1, n_ref);
        const std::int64_t a1 = b1 + offset;
        if (a1 < 0 || a1 > columns) return false;
        if (a1 < columns) changes.push_back(static_cast<std::uint16_t>(a1));
        a0 = static_cast<std::uint32_t>(a1);
        white = !white;
        if (offset < 0) {
          // The next b1 may lie left of the old one: step back to the first
          // entry right of a1.
          if (n_ref > 0) search = std::min(search, n_ref - 1);
          while (search > 0 && reference[search - 1] > a1) --search;
        }
        break;
      }
      case CcittMode::Extension:
      case CcittMode::EndOfLine:
        return false;
    }
    first = false;
    if (a0 >= columns) return true;
  }
}

namespace {

// Clears the bits of pixels [from, to) of a packed row.
void clear_bits(std::uint8_t* row, std::size_t from, std::size_t to) {
  std::size_t first = from >> 3;
  const std::size_t last = (to - 1) >> 3;  // to > from
  const auto head = static_cast<std::uint8_t>(0xFF >> (from & 7));         // from's bit onward
  const auto tail = static_cast<std::uint8_t>(0xFF << (7 - ((to - 1) & 7)));  // up to to - 1
  if (first == last) {
    row[first] &= static_cast<std::uint8_t>(~(head & tail));
    return;
  }
  row[first++] &= static_cast<std::uint8_t>(~head);
  // Text runs are mostly a few pixels: a loop beats a call to memset.
  if (last - first < 16) {
    for (; first < last; ++first) row[first] = 0x00;
  } else {
    std::memset(row + first, 0x00, last - first);
  }
  row[last] &= static_cast<std::uint8_t>(~tail);
}

}  // namespace

void bits_from_changes(std::span<const std::uint16_t> changes, std::span<std::uint8_t> row,
                       std::uint32_t width) {
  const std::size_t pixels = std::min<std::size_t>(width, row.size() * 8);
  std::size_t at = 0;
  bool black = false;
  for (const std::uint16_t change : changes) {
    const std::size_t end = std::min<std::size_t>(change, pixels);
    if (black && end > at) clear_bits(row.data(), at, end);
    at = std::max(at, end);
    black = !black;
  }
  if (black && pixels > at) clear_bits(row.data(), at, pixels);
}

void white_bit_row(std::span<std::uint8_t> row, std::uint32_t width) {
  if (row.empty()) return;
  std::memset(row.data(), 0xFF, row.size());
  if (const std::uint32_t used = width & 7; used != 0 && std::size_t{width} / 8 < row.size())
    row[width / 8] = static_cast<std::uint8_t>(0xFF << (8 - used));
}

}  // namespace ofd::pdf::ccitt
