// Path geometry: the model's path commands turned into drawing records.
//
// The document model keeps a path as PathCmd (core/model/path_data.h), with
// elliptical arcs among its commands; surfaces take PathGeometry
// (records/render_records.h) of moves, lines, quadratics, cubics and closes.
// Arcs become one cubic Bezier segment per quarter turn at most.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "render/records/render_records.h"

namespace ofd::render {

// Arcs with a radius below this, or whose end lies this close to the start
// in both x and y, are drawn as a straight line.
inline constexpr double kArcDegenerate = 1e-9;
// Below this the arc centre's denominator counts as zero.
inline constexpr double kArcCentreEpsilon = 1e-12;

// The commands as segments with even_odd false. An arc starts at the end of
// the last segment (after a close: the last move; before any: (0, 0)) and
// follows the SVG 1.1 endpoint-to-centre conversion (radii scaled up when
// too small for the chord); a degenerate arc is a line to its end point.
PathGeometry build_path_geometry(std::span<const PathCmd> cmds);

// Maps every point, control points included, through m; closes stay.
void transform_geometry(PathGeometry& geometry, const CtMatrix& m);

// (min x, min y, max x, max y) over every point, control points included,
// each mapped by `m` when given; none when no segment has a point.
std::optional<std::array<double, 4>> geometry_bounds(const PathGeometry& geometry,
                                                     const std::optional<CtMatrix>& m);

}  // namespace ofd::render
