// The band that stands for the unextended ends of an axial shading: OFD's
// axial gradient always extends both ends, so the area it fills is cut
// off where PDF stops painting, at the axis start or end.
//
// Points and result are in PDF default space (user space after the ctm,
// before the page's base matrix), the space of clip entries. Callers: sh
// of an axial shading, and path painting for the band an axial shading
// pattern leaves.
#pragma once

#include <optional>
#include <vector>

#include "core/model/path_data.h"
#include "core/model/value_types.h"

namespace ofd::pdf2ofd {

// A rectangle across the axis from `start` to `end`, `reach` wide on each
// side (the axis length when `reach` is not a finite number above 1e-6):
// it ends exactly at an unextended end and reaches 4 x (length + reach)
// beyond an extended one. None when both ends extend or the axis is
// shorter than 1e-9 (or not finite).
std::optional<std::vector<PathCmd>> axial_band_clip(StPos start, StPos end, bool extend_start,
                                                    bool extend_end, double reach);

}  // namespace ofd::pdf2ofd
