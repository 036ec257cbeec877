// The corpus tests' per-file bounds are generated from a measurement
// (scripts/gen_corpus_bounds.sh): each bound is the figure measured less the
// test's margin. A figure that has since risen well past its bound no longer
// guards anything; it is printed, so that the table is generated again.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace testsupport {

// The margin under the measured figure of the tests that compare chosen
// pages with pdftoppm's pictures.
inline constexpr double kPageFigureMargin = 0.03;

// Prints a bound that `figure` has outgrown by more than `margin` (and the
// hundredth the generated bound is rounded down by).
inline void note_outgrown_bound(const std::string& what, double figure, double bound,
                                double margin) {
  if (figure > bound + margin + 0.01)
    std::printf("above its bound: %s %.3f (bound %.2f)\n", what.c_str(), figure, bound);
}

// The bound a generated table records for `figure`: less `margin`, rounded
// down to a hundredth (a figure a rounding error below a hundredth counts
// as on it), never below 0.
inline double bound_below(double figure, double margin) {
  return std::max(0.0, std::floor((figure - margin) * 100 + 1e-9) / 100);
}

// `s` as a C++ string literal, for a generated table's cause column.
inline std::string c_literal(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace testsupport
