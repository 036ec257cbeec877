// Debug texts of the value types shared by several records.
#include "core/model/detail/debug_text.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <variant>

#include "base/overloaded.h"

namespace ofd::detail {

using base::Overloaded;

// Turns shared model values into text by overload: each debug_append adds one value to the
// DebugOut it is given, and StBox, CtMatrix and the path commands go through DebugRecord, whose
// field() calls back into these overloads. Text goes out in call order, so reordering or renaming
// fields changes the result, and with it the content keys built from it.
void debug_append(DebugOut& out, double value) {
  // to_chars in its shortest form round-trips, so different doubles give
  // different texts; infinities and NaN are spelled out.
  if (std::isnan(value)) {
    // Only the sign tells NaNs apart here; payload bits are not written.
    out += std::signbit(value) ? "-nan" : "nan";
    return;
  }
  // The longest shortest-form double takes 24 characters, as in -1.7976931348623157e+308, so 64
  // leaves ample room.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc{}) {
    out += "?";
    return;
  }
  out.append(buf, end);
}

void debug_append(DebugOut& out, std::uint64_t value) {
  // The temporary string lives until the statement ends, after operator+= has copied the view.
  out += std::string_view(std::to_string(value));
}
void debug_append(DebugOut& out, std::uint32_t value) {
  out += std::string_view(std::to_string(value));
}
void debug_append(DebugOut& out, std::int32_t value) {
  out += std::string_view(std::to_string(value));
}
void debug_append(DebugOut& out, std::uint8_t value) {
  out += std::string_view(std::to_string(static_cast<unsigned>(value)));
}
void debug_append(DebugOut& out, bool value) {
  out += value ? "true" : "false";
}

void debug_append(DebugOut& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // The added backslash keeps a quote inside the text from ending it early: a"b is written as
    // "a\"b". Other characters, line breaks included, pass unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void debug_append(DebugOut& out, const std::string& text) {
  // The explicit view selects the quoting overload; passing text itself would call this function
  // again without end.
  debug_append(out, std::string_view(text));
}

void debug_append(DebugOut& out, const StBox& box) {
  // Each chain must end in close(), since DebugRecord has no destructor to write the brace. A box
  // may read StBox { x: 0, y: 0, w: 210, h: 297 }.
  DebugRecord(out, "StBox")
      .field("x", box.x)
      .field("y", box.y)
      .field("w", box.w)
      .field("h", box.h)
      .close();
}

void debug_append(DebugOut& out, const CtMatrix& m) {
  DebugRecord(out, "CtMatrix")
      .field("a", m.a)
      .field("b", m.b)
      .field("c", m.c)
      .field("d", m.d)
      .field("e", m.e)
      .field("f", m.f)
      .close();
}

void debug_append(DebugOut& out, const StPos& pos) {
  out += '(';
  debug_append(out, pos.first);
  out += ", ";
  debug_append(out, pos.second);
  out += ')';
}

void debug_append(DebugOut& out, const PathCmd& cmd) {
  using namespace path_cmd;
  // No lambda is generic, so an alternative added to PathCmd stops the build until it gets a text
  // here. Close has no fields and comes out as "Close {}".
  std::visit(Overloaded{
                 [&](const MoveTo& c) {
                   DebugRecord(out, "MoveTo").field("x", c.x).field("y", c.y).close();
                 },
                 [&](const LineTo& c) {
                   DebugRecord(out, "LineTo").field("x", c.x).field("y", c.y).close();
                 },
                 [&](const QuadTo& c) {
                   DebugRecord(out, "QuadTo")
                       .field("x1", c.x1)
                       .field("y1", c.y1)
                       .field("x2", c.x2)
                       .field("y2", c.y2)
                       .close();
                 },
                 [&](const CubicTo& c) {
                   DebugRecord(out, "CubicTo")
                       .field("x1", c.x1)
                       .field("y1", c.y1)
                       .field("x2", c.x2)
                       .field("y2", c.y2)
                       .field("x3", c.x3)
                       .field("y3", c.y3)
                       .close();
                 },
                 [&](const ArcTo& c) {
                   DebugRecord(out, "ArcTo")
                       .field("rx", c.rx)
                       .field("ry", c.ry)
                       .field("angle", c.angle)
                       .field("large_arc", c.large_arc)
                       .field("sweep", c.sweep)
                       .field("x", c.x)
                       .field("y", c.y)
                       .close();
                 },
                 [&](const Close&) { DebugRecord(out, "Close").close(); },
             },
             cmd);
}

}  // namespace ofd::detail
