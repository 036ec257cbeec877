// The end of a PDF written in a benchmark: the cross-reference table of the
// objects at `offsets` (numbered 1, 2, ... in that order), the trailer with
// /Root 1 0 R, startxref and %%EOF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ofd::bench {

inline std::vector<std::uint8_t> finish_pdf(std::string s, const std::vector<std::size_t>& offsets) {
  const std::size_t xref = s.size();
  s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    const std::string n = std::to_string(off);
    s += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  s += "trailer << /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

}  // namespace ofd::bench
