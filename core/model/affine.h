// Matrix and box arithmetic on the model's value types: the product of two
// CtMatrix, a point through a matrix, a box grown over points and the union
// of two boxes. Every reader, writer and converter that composes transforms
// or measures geometry uses these, so one rounding holds everywhere.
//
// Notation: a point is a row vector, [x y 1] * M, so the product "m1 then
// m2" applies m1 first. Boxes are StBox (origin x, y; width w, height h).
// No check is made for finite numbers: NaN and infinities pass through the
// arithmetic as IEEE 754 says, and BoxBounds says how it treats them.
#pragma once

#include <limits>

#include "core/model/value_types.h"

namespace ofd {

// The matrix that applies m1 first, then m2: [x y 1] * m1 * m2.
CtMatrix concat_matrix(const CtMatrix& m1, const CtMatrix& m2);

// (x, y) through m: (a*x + c*y + e, b*x + d*y + f).
StPos transform_point(const CtMatrix& m, double x, double y);

// The smallest box holding a and b, measured from the far edges of each
// (x + w, y + h): origin the smaller x and y, sizes far edge less origin.
StBox box_union(const StBox& a, const StBox& b);

// An axis-aligned box grown point by point, empty until a number arrives.
// A coordinate that is NaN never replaces a held one (each comparison with
// NaN fails); an infinity does. x and y are kept apart, so a point with one
// NaN coordinate still counts in the other.
struct BoxBounds {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double y1 = -std::numeric_limits<double>::infinity();

  void add(double x, double y) {
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  void add(const StPos& p) { add(p.first, p.second); }

  // True until some x and some y have been taken.
  bool empty() const { return !(x0 <= x1) || !(y0 <= y1); }

  // (x0, y0, x1 - x0, y1 - y0); meaningful only when not empty.
  StBox box() const { return StBox{x0, y0, x1 - x0, y1 - y0}; }
};

}  // namespace ofd
