// Clip areas. The Area form carries a transform and a boundary; the short
// Gpts form (and the Clip's own text) only a path. Both are read; only the
// Area form is written. A malformed transform or boundary inside an Area is
// dropped rather than failing the page: both are optional refinements of a
// clip whose path alone is usable.
#include "core/model/clip.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/path_data_format.h"
#include "base/overloaded.h"
#include "base/utf8.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::element_named;

bool parse_lenient_bool(std::string_view text) {
  std::string_view t = base::trim_unicode_space(text);
  if (t.size() == 1) return t != "0";
  if (t.size() == 5) {
    constexpr std::string_view kFalse = "false";
    for (std::size_t i = 0; i < 5; ++i) {
      char c = t[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kFalse[i]) return true;
    }
    return false;
  }
  return true;
}

OfdResult<Clip> parse_clip(const XmlElement& element) {
  Clip clip;
  const XmlElement* area = find_child(element, "Area");
  if (area && !area->children.empty()) {
    if (const XmlElement* path = find_child(*area, "Path")) {
      if (auto ctm = attr_text(*area, "CTM")) {
        if (auto m = parse_matrix(*ctm)) clip.ctm = *m;
      }
      std::string_view data;
      if (auto attr = attr_text(*path, "AbbreviatedData")) {
        data = *attr;
      } else if (auto text = child_text(*path, "AbbreviatedData")) {
        data = *text;
      }
      auto cmds = parse_path_data(data);
      if (!cmds) return ofd_fail(std::move(cmds.error()));
      clip.cmds = std::move(*cmds);
      if (auto boundary = attr_text(*path, "Boundary")) {
        if (auto box = parse_box(*boundary)) clip.boundary = *box;
      }
      for (auto [name, slot] : {std::pair{"Fill", &clip.fill}, {"Stroke", &clip.stroke}}) {
        auto flag = attr_text(*path, name);
        if (flag == "true") *slot = true;
        if (flag == "false") *slot = false;
      }
      return clip;
    }
  }
  std::string_view data;
  if (auto gpts = child_text(element, "Gpts")) {
    data = *gpts;
  } else {
    data = base::trim_unicode_space(element.text);
  }
  auto cmds = parse_path_data(data);
  if (!cmds) return ofd_fail(std::move(cmds.error()));
  clip.cmds = std::move(*cmds);
  return clip;
}

namespace {

// A box that holds every point the path can reach: end and control points
// (a Bezier curve stays inside the hull of its points), and for an arc the
// end point widened by the arc's diameter and by the chord, since radii
// too small for the chord are scaled up until they span it. Empty path:
// the empty box at the origin.
StBox clip_path_box(const std::vector<PathCmd>& cmds) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  auto add = [&](double x, double y, double r) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;  // left out, as the page reader drops it
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
    }
    x0 = std::min(x0, x - r);
    y0 = std::min(y0, y - r);
    x1 = std::max(x1, x + r);
    y1 = std::max(y1, y + r);
  };
  double cx = 0, cy = 0;
  for (const PathCmd& cmd : cmds) {
    std::visit(base::Overloaded{
                   [&](const path_cmd::MoveTo& c) { add(cx = c.x, cy = c.y, 0); },
                   [&](const path_cmd::LineTo& c) { add(cx = c.x, cy = c.y, 0); },
                   [&](const path_cmd::QuadTo& c) {
                     add(c.x1, c.y1, 0);
                     add(cx = c.x2, cy = c.y2, 0);
                   },
                   [&](const path_cmd::CubicTo& c) {
                     add(c.x1, c.y1, 0);
                     add(c.x2, c.y2, 0);
                     add(cx = c.x3, cy = c.y3, 0);
                   },
                   [&](const path_cmd::ArcTo& c) {
                     const double radius = std::max(std::abs(c.rx), std::abs(c.ry));
                     const double chord = std::hypot(c.x - cx, c.y - cy);
                     const double reach = std::max(2 * radius, chord);
                     add(cx = c.x, cy = c.y, std::isfinite(reach) ? reach : 0);
                   },
                   [](const path_cmd::Close&) {},
               },
               cmd);
  }
  return StBox{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

Clip clip_as_written(Clip clip) {
  if (!clip.trans_flag && !clip.ctm) clip.ctm = CtMatrix{};
  clip.trans_flag = true;
  return clip;
}

XmlElement write_clip(const Clip& clip) {
  // Always the Area form: other readers know no Gpts, and the Path of an
  // Area carries a Boundary, with its commands relative to the Boundary's
  // origin. A clip read without one gets the box of its path, and its
  // commands move by the box's origin, which reading adds back.
  XmlElement element = element_named("Clip");
  XmlElement area = element_named("Area");
  if (clip.ctm) {
    const CtMatrix& m = *clip.ctm;
    set_attr(area, "CTM", format_matrix(m.a, m.b, m.c, m.d, m.e, m.f));
  }
  XmlElement path = element_named("Path");
  std::vector<PathCmd> relative;
  const std::vector<PathCmd>* cmds = &clip.cmds;
  StBox box;
  if (clip.boundary) {
    box = *clip.boundary;
  } else {
    box = clip_path_box(clip.cmds);
    if (box.x != 0 || box.y != 0) {
      relative = clip.cmds;
      shift_path(relative, box.x, box.y);
      cmds = &relative;
    }
  }
  set_attr(path, "Boundary", format_box(box.x, box.y, box.w, box.h));
  // A Path's own defaults are stroked and not filled; an area is the
  // filled inside, so both are said, as other producers do.
  set_attr_bool(path, "Stroke", clip.stroke.value_or(false));
  set_attr_bool(path, "Fill", clip.fill.value_or(true));
  XmlElement data = element_named("AbbreviatedData");
  data.text = format_path_data(*cmds);
  path.children.push_back(std::move(data));
  area.children.push_back(std::move(path));
  element.children.push_back(std::move(area));
  return element;
}

}  // namespace ofd
