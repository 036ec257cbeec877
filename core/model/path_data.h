// Path data: the abbreviated path text of AbbreviatedData (path objects and
// clip areas) read into a list of PathCmd.
//
// The text is a sequence of white-space separated tokens: one-letter
// commands and numbers. Coordinates are absolute whatever the letter case.
//
//   letters   command    operands   emits
//   M m       move       2          MoveTo
//   L l       line       2          LineTo
//   Q q       quadratic  4          QuadTo   (control point, end point)
//   B b       cubic      6          CubicTo  (two control points, end point)
//   A a       arc        7          ArcTo    (rx ry angle large sweep x y)
//   S s       start      2 or 0     MoveTo, or Close when no operand follows
//   C c Z z   close      0          Close
//
// A command stays pending after a complete group, so "L 1 1 2 2" gives two
// LineTo; a start command (S) takes one group only. A command letter with no
// operand at all is dropped silently ("M L 1 2" is one LineTo). The written
// form (M, L, Q, B, A, and C for Close) reads back to the same list.
//
// Schema: GB/T 33190-2016, Page.xsd (AbbreviatedData of CT_Path, and of a clip
// area's Path).
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error/ofd_error.h"

namespace ofd {

namespace path_cmd {

struct MoveTo {
  double x = 0;
  double y = 0;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};

struct LineTo {
  double x = 0;
  double y = 0;
  friend bool operator==(const LineTo&, const LineTo&) = default;
};

// Quadratic Bezier: control point (x1, y1), end point (x2, y2).
struct QuadTo {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  friend bool operator==(const QuadTo&, const QuadTo&) = default;
};

// Cubic Bezier: control points (x1, y1) and (x2, y2), end point (x3, y3).
struct CubicTo {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  double x3 = 0;
  double y3 = 0;
  friend bool operator==(const CubicTo&, const CubicTo&) = default;
};

// Elliptical arc to (x, y). The flags are the 4th and 5th operands truncated
// toward zero and clamped to 32 bits (NaN gives 0), so "1.9" is 1.
struct ArcTo {
  double rx = 0;
  double ry = 0;
  double angle = 0;
  std::int32_t large_arc = 0;
  std::int32_t sweep = 0;
  double x = 0;
  double y = 0;
  friend bool operator==(const ArcTo&, const ArcTo&) = default;
};

// Closes the current subpath.
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};

}  // namespace path_cmd

// One path command, in the variant order move, line, quad, cubic, arc, close.
using PathCmd = std::variant<path_cmd::MoveTo, path_cmd::LineTo, path_cmd::QuadTo,
                             path_cmd::CubicTo, path_cmd::ArcTo, path_cmd::Close>;

// Moves every point of `cmds` by (-dx, -dy), arc radii unchanged: the
// commands become relative to an origin at (dx, dy), as a Boundary's are.
void shift_path(std::vector<PathCmd>& cmds, double dx, double dy);

// Calls f(x, y) for the points of a command, in order: MoveTo and LineTo
// their point, QuadTo two, CubicTo three; ArcTo its end point when
// `with_arc_end`; Close none. On a command that is not const, f receives
// the coordinates as references and may change them.
template <class Cmd, class F>
  requires std::same_as<std::remove_const_t<Cmd>, PathCmd>
void for_each_path_point(Cmd& cmd, bool with_arc_end, F&& f) {
  std::visit(
      [&](auto& c) {
        using Kind = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<Kind, path_cmd::MoveTo> ||
                      std::is_same_v<Kind, path_cmd::LineTo>) {
          f(c.x, c.y);
        } else if constexpr (std::is_same_v<Kind, path_cmd::QuadTo>) {
          f(c.x1, c.y1);
          f(c.x2, c.y2);
        } else if constexpr (std::is_same_v<Kind, path_cmd::CubicTo>) {
          f(c.x1, c.y1);
          f(c.x2, c.y2);
          f(c.x3, c.y3);
        } else if constexpr (std::is_same_v<Kind, path_cmd::ArcTo>) {
          if (with_arc_end) f(c.x, c.y);
        } else {
          static_assert(std::is_same_v<Kind, path_cmd::Close>);
        }
      },
      cmd);
}

// Reads an AbbreviatedData text; an empty or blank text is the empty path.
// Failures are kind Parse:
//   "路径数据含非法数字: '{}'"              a token neither a letter nor a number
//   "路径数据以数字开头，缺少指令字母"       a number with no pending command
//   "路径指令 {} 需要 {} 个参数，得到 {} 个"  an incomplete M, L, Q, B or A group
//   "路径指令 S 需要 0 或 2 个参数，得到 {}"   one operand after S
OfdResult<std::vector<PathCmd>> parse_path_data(std::string_view text);

}  // namespace ofd
