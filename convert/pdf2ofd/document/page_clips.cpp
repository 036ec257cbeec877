#include "convert/pdf2ofd/document/page_clips.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "core/model/affine.h"
#include "core/model/path_data.h"

namespace ofd::pdf2ofd {
namespace {

// Slack for the binary noise of the unit conversion, far below what a page
// could show.
constexpr double kCoverSlack = 1e-6;
// How near a clip's subpath must come to a drawing to be kept: well past
// the rounding of the written numbers.
constexpr double kNearSlack = 0.01;

// The corners of `cmds` when they trace an axis-aligned rectangle: a
// MoveTo, three LineTos and an optional Close or a fourth LineTo back to
// the start.
std::optional<StBox> clip_rectangle(const std::vector<PathCmd>& cmds) {
  std::vector<StPos> points;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    if (const auto* m = std::get_if<path_cmd::MoveTo>(&cmds[i]); m && i == 0) {
      points.emplace_back(m->x, m->y);
    } else if (const auto* l = std::get_if<path_cmd::LineTo>(&cmds[i]); l && i > 0) {
      points.emplace_back(l->x, l->y);
    } else if (!(std::holds_alternative<path_cmd::Close>(cmds[i]) && i + 1 == cmds.size())) {
      return std::nullopt;
    }
  }
  if (points.size() == 5 && points[4] == points[0]) points.pop_back();
  if (points.size() != 4) return std::nullopt;
  // Each side along an axis, in turn.
  for (std::size_t i = 0; i < 4; ++i) {
    const StPos& a = points[i];
    const StPos& b = points[(i + 1) % 4];
    const bool along_x = a.second == b.second, along_y = a.first == b.first;
    if (along_x == along_y) return std::nullopt;
    const StPos& c = points[(i + 2) % 4];
    if ((along_x && b.first != c.first) || (along_y && b.second != c.second)) return std::nullopt;
  }
  const auto [x0, x1] = std::minmax({points[0].first, points[2].first});
  const auto [y0, y1] = std::minmax({points[0].second, points[2].second});
  return StBox{x0, y0, x1 - x0, y1 - y0};
}

// Whether `clip`, in the space of an object whose Boundary starts at
// `origin`, holds the page box `page`.
bool covers_page(const Clip& clip, const StPos& origin, const StBox& page) {
  if (clip.ctm || clip.boundary) return false;
  const std::optional<StBox> r = clip_rectangle(clip.cmds);
  if (!r) return false;
  const double x0 = r->x + origin.first, y0 = r->y + origin.second;
  return x0 <= page.x + kCoverSlack && y0 <= page.y + kCoverSlack &&
         x0 + r->w >= page.x + page.w - kCoverSlack && y0 + r->h >= page.y + page.h - kCoverSlack;
}

// Whether two boxes of points, each taken from at least one point, come
// within `slack` of each other.
bool boxes_meet(const BoxBounds& a, const BoxBounds& b, double slack) {
  return !a.empty() && !b.empty() && a.x0 <= b.x1 + slack && b.x0 <= a.x1 + slack &&
         a.y0 <= b.y1 + slack && b.y0 <= a.y1 + slack;
}

// Adds the points of `cmd`, control points included: a curve lies inside
// the hull of its points. False for an arc, whose curve may bulge past its
// end points.
bool add_clip_points(const PathCmd& cmd, BoxBounds& b) {
  if (std::holds_alternative<path_cmd::ArcTo>(cmd)) return false;
  for_each_path_point(cmd, false, [&](double x, double y) { b.add(x, y); });
  return true;
}

// The filled area of a path lies inside the box of its points; none for an
// arc.
std::optional<BoxBounds> points_box_of(const std::vector<PathCmd>& cmds) {
  BoxBounds b;
  for (const PathCmd& cmd : cmds) {
    if (!add_clip_points(cmd, b)) return std::nullopt;
  }
  return b;
}

// What a clip keeps of `cmds` for a drawing inside `area`: the subpaths
// (from one MoveTo to the next) whose points come near it. A closed figure
// adds nothing to the winding number, nor to the crossing count, of a
// point outside its hull, so the clip is the same over `area` under either
// fill rule. Commands before the first MoveTo, and subpaths with an arc,
// are kept. When no subpath comes near, the first one stays: the clip then
// still leaves nothing of the drawing.
std::vector<PathCmd> subpaths_near(const std::vector<PathCmd>& cmds, const BoxBounds& area) {
  std::vector<PathCmd> kept;
  std::size_t start = 0;
  bool dropped = false;
  const auto close_group = [&](std::size_t end) {
    if (start == end) return;
    BoxBounds b;
    bool plain = std::holds_alternative<path_cmd::MoveTo>(cmds[start]);
    for (std::size_t i = start; i < end && plain; ++i) plain = add_clip_points(cmds[i], b);
    if (!plain || boxes_meet(b, area, kNearSlack)) {
      kept.insert(kept.end(), cmds.begin() + static_cast<std::ptrdiff_t>(start),
                  cmds.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      dropped = true;
    }
  };
  for (std::size_t i = 1; i <= cmds.size(); ++i) {
    if (i == cmds.size() || std::holds_alternative<path_cmd::MoveTo>(cmds[i])) {
      close_group(i);
      start = i;
    }
  }
  if (!dropped) return cmds;
  if (kept.empty()) {
    std::size_t end = 1;
    while (end < cmds.size() && !std::holds_alternative<path_cmd::MoveTo>(cmds[end])) ++end;
    kept.assign(cmds.begin(), cmds.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return kept;
}

// A filled, unstroked path without a CTM: the drawing lies inside the box
// of its own points, in the space of its clips.
void trim_clips_to_drawing(PathObject& path) {
  if (path.props.ctm || path.stroke.value_or(true) || path.props.clips.empty()) return;
  const std::optional<BoxBounds> area = points_box_of(path.cmds);
  if (!area || area->empty()) return;
  for (Clip& clip : path.props.clips) {
    if (!clip.ctm && !clip.boundary) clip.cmds = subpaths_near(clip.cmds, *area);
  }
}

void drop_clips_in(std::vector<PageObject>& objects, const StBox& page) {
  for (PageObject& object : objects) {
    std::visit(
        [&](auto& o) {
          using Kind = std::remove_cvref_t<decltype(o)>;
          if constexpr (std::is_same_v<Kind, PageBlock>) {
            drop_clips_in(o.objects, page);
          } else {
            GraphicProps& p = o.props;
            if (p.ctm || !p.boundary || p.clips.empty()) return;
            const StPos origin{p.boundary->x, p.boundary->y};
            std::erase_if(p.clips, [&](const Clip& clip) { return covers_page(clip, origin, page); });
            if constexpr (std::is_same_v<Kind, PathObject>) trim_clips_to_drawing(o);
          }
        },
        static_cast<PageObjectVariant&>(object));
  }
}

}  // namespace

void drop_page_covering_clips(OfdPage& page) {
  if (!page.area || !page.area->physical_box) return;
  const StBox& box = *page.area->physical_box;
  for (Layer& layer : page.layers) {
    for (PageBlock& block : layer.blocks) drop_clips_in(block.objects, box);
  }
  for (PageBlock& block : page.blocks) drop_clips_in(block.objects, box);
}

}  // namespace ofd::pdf2ofd
