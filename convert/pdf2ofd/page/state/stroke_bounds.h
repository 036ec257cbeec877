// The Boundary of a stroked path: the box its stroke paints.
//
// GB/T 33190 clips what a path object draws to its Boundary, so a Boundary
// that is only the path's box cuts off the outer half of every stroke at
// the box's edges (table rules and box borders lose half their width, a
// horizontal line its all). The Boundary is therefore the path's box grown
// by what the stroke reaches past the path:
//   - half the line width everywhere (round and butt caps, round and bevel
//     joins, and the sides of every segment, curves included, since a curve
//     lies inside the box of its control points);
//   - with square caps, half the width times the square root of two: a
//     cap's corners stand that far from the end point in the worst
//     direction (a dashed path has caps anywhere along it);
//   - with mitre joins, the tip of every mitre that is drawn: at a corner
//     whose mitre ratio, 1 / sin(angle / 2), is within the miter limit the
//     tip stands half the width times that ratio out along the bisector; a
//     corner past the limit is bevelled and reaches half the width. Corners
//     next to an arc (whose tangents are not worked out here) count as
//     mitred to the limit in every direction. Without a miter limit, PDF's
//     default of 10 is taken: it is above the format's and our renderer's,
//     so the Boundary holds the stroke whichever default a reader takes.
// Each side grows by whole steps of 0.001 mm, the grid the page's numbers
// are cut to (document/page_numbers.cpp), rounded up: the origin keeps its
// place on that grid, so the points written relative to it are cut to the
// places they were cut to without the growth, and draw there. The path's
// commands are relative to the Boundary's origin, so growing it moves them
// (shift_path).
#pragma once

#include <vector>

#include "core/model/page_object.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"

namespace ofd::pdf2ofd {

// What a stroke of a path reaches past it: the line width (in the path's
// units), the cap, the join and its miter limit (none: not given).
struct StrokeShape {
  double line_width = 0;
  CapStyle cap = CapStyle::Butt;
  JoinStyle join = JoinStyle::Miter;
  std::optional<double> miter_limit;
};

// `box` (the box of `path`, in the same coordinates) grown by the reach of
// the stroke `shape` paints along `path`. A line width that is not above 0
// or not finite reaches nothing: the box comes back as it is.
StBox stroke_boundary(const std::vector<PathCmd>& path, const StBox& box, const StrokeShape& shape);

// The stroke of a path object: its line width (else the format's default
// 0.353 mm), cap, join and miter limit.
StrokeShape stroke_shape_of(const GraphicProps& props);

// A stroked path object's Boundary grown to hold its stroke (it keeps the
// box it had too), its commands and clips (relative to the Boundary's
// origin) moved to match. Nothing for an object that is not stroked or has
// no Boundary, and for one with a CTM or a colour other than a plain value
// (their geometry would have to move as well).
void widen_stroke(PathObject& object);

}  // namespace ofd::pdf2ofd
