/*
 * Plain arithmetic on matrices, points and boxes passed in and returned by value, with no shared
 * state.
 */
#include "core/model/affine.h"

#include <algorithm>

namespace ofd {

CtMatrix concat_matrix(const CtMatrix& m1, const CtMatrix& m2) {
  // Order matters: shift by 10 then scale by 2 gives e = 20, the reverse gives 10.
  return CtMatrix{m1.a * m2.a + m1.b * m2.c,        m1.a * m2.b + m1.b * m2.d,
                  m1.c * m2.a + m1.d * m2.c,        m1.c * m2.b + m1.d * m2.d,
                  m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

StPos transform_point(const CtMatrix& m, double x, double y) {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

StBox box_union(const StBox& a, const StBox& b) {
  // A zero-size box still counts: {0,0,0,0} with {10,10,5,5} gives {0,0,15,15}.
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return StBox{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ofd
