// The corpus tests' per-file bounds are generated from a measurement
// (scripts/gen_corpus_bounds.sh): each bound is the figure measured less the
// test's margin. A figure that has since risen well past its bound no longer
// guards anything; it is printed, so that the table is generated again.
#pragma once

#include <cstdio>
#include <string>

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

}  // namespace testsupport
