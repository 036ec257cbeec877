// Path data writer. Close is written "C", as GB/T 33190 defines it; the
// lone "S" earlier versions wrote for it still reads as a close.
#include "core/model/path_data_format.h"

#include <variant>

#include "core/xml/number_format.h"

namespace ofd {

namespace {

void put(std::string& out, double v) {
  out += ' ';
  append_number(out, v);
}

}  // namespace

std::string format_path_data(std::span<const PathCmd> cmds) {
  using namespace path_cmd;
  std::string out;
  for (const PathCmd& cmd : cmds) {
    if (!out.empty()) out += ' ';
    if (auto* c = std::get_if<MoveTo>(&cmd)) {
      out += 'M';
      put(out, c->x), put(out, c->y);
    } else if (auto* l = std::get_if<LineTo>(&cmd)) {
      out += 'L';
      put(out, l->x), put(out, l->y);
    } else if (auto* q = std::get_if<QuadTo>(&cmd)) {
      out += 'Q';
      put(out, q->x1), put(out, q->y1), put(out, q->x2), put(out, q->y2);
    } else if (auto* b = std::get_if<CubicTo>(&cmd)) {
      out += 'B';
      put(out, b->x1), put(out, b->y1), put(out, b->x2), put(out, b->y2);
      put(out, b->x3), put(out, b->y3);
    } else if (auto* a = std::get_if<ArcTo>(&cmd)) {
      out += 'A';
      put(out, a->rx), put(out, a->ry), put(out, a->angle);
      out += ' ' + std::to_string(a->large_arc) + ' ' + std::to_string(a->sweep);
      put(out, a->x), put(out, a->y);
    } else {
      out += 'C';
    }
  }
  return out;
}

}  // namespace ofd
