// Charstring byte scans: the unsupported-operator check and the dotsection
// rewrite.
#include "fonts/cff/cff_charstring.h"

#include <cassert>

namespace ofd::fonts {

bool uses_unsupported_ops(std::span<const std::uint8_t> b) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (i < b.size()) {
    const std::uint8_t c = b[i];
    if (c >= 32 && c <= 246) {
      ++count;
      i += 1;
    } else if (c >= 247 && c <= 254) {
      ++count;
      i += 2;
    } else if (c == 28) {
      ++count;
      i += 3;
    } else if (c == 255) {
      ++count;
      i += 5;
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
      if (c >= 32 && c <= 246) {
        ++count;
        i += 1;
      } else if (c >= 247 && c <= 254) {
        ++count;
        i += 2;
      } else if (c == 255) {
        ++count;
        i += 5;
      } else if (c == 28) {
        ++count;
        i += 3;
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
