// Charstring byte scans: the unsupported-operator check and the dotsection
// rewrite.
#include "fonts/cff/cff_charstring.h"

#include <cassert>

namespace ofd::fonts {

namespace {

// Bytes taken by a charstring operand that starts with b (TN5177 number
// encoding), or 0 when b is an operator.
constexpr unsigned operand_size(std::uint8_t b) {
  if (b >= 32 && b <= 246) return 1;
  if (b >= 247 && b <= 254) return 2;
  if (b == 28) return 3;
  if (b == 255) return 5;
  return 0;
}

}  // namespace

bool uses_unsupported_ops(std::span<const std::uint8_t> b) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (i < b.size()) {
    const std::uint8_t c = b[i];
    if (const unsigned n = operand_size(c)) {
      ++count;
      i += n;
    } else if (c == 12) {
      i += 2;
    } else if (c == 19 || c == 20) {
      return true;
    } else if (c == 14 && count > 3) {
      return true;
    } else {
      count = 0;
      i += 1;
    }
  }
  return false;
}

void rewrite_dotsection(std::vector<std::uint8_t>& p,
                        std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges) {
  for (const auto& [start, end] : ranges) {
    assert(start <= end && end <= p.size());
    std::uint64_t count = 0, stems = 0;
    std::uint64_t i = start;
    while (i < end) {
      const std::uint8_t c = p[i];
      if (const unsigned n = operand_size(c)) {
        ++count;
        i += n;
      } else if (c == 1 || c == 3 || c == 18 || c == 23) {
        stems += count / 2;
        count = 0;
        i += 1;
      } else if (c == 19 || c == 20) {
        // Operands before a mask are implicit vstem hints.
        stems += count / 2;
        count = 0;
        i += 1 + (stems + 7) / 8;
      } else if (c == 12) {
        if (i + 1 >= end) break;
        if (p[i + 1] == 0) {
          p[i] = 0x01;
          p[i + 1] = 0x03;
        }
        count = 0;
        i += 2;
      } else {
        count = 0;
        i += 1;
      }
    }
  }
}

}  // namespace ofd::fonts
