// Pattern paints: the OFD colour a path gets for a side whose colour is a
// pattern (scn or SCN with a pattern name).
//
//   shading pattern, axial or radial   an OFD gradient colour in page
//       millimetres (pattern matrix, then the pattern base of the content
//       that paints, then the base matrix); an axial one with an end not
//       extended also leaves its band for the path painting
//   shading pattern, mesh              no colour; the mesh waits in
//       `pending_mesh_fill` with its matrix for the path painting, which
//       draws it clipped to the path
//   shading pattern, radial under a matrix that does not keep circles
//       circles (keeps_circles)   no colour: OFD's radial colour has no
//       ellipse, so a raster over the painted path's box, clipped by the
//       path (nothing without a path)
//   shading pattern, function-based    no colour
//   tiling pattern                     its cell run through the interpreter
//       (pattern space through the pattern matrix into the default space of
//       the painting content); a cell at least as large as the page in both
//       directions becomes copies on the page (at most 8 x 8), each clipped
//       by the painted path, and no colour; any other cell an OFD pattern
//       colour whose steps are the lengths of XStep and YStep in
//       millimetres (a rotated or skewed pattern keeps the size of its steps,
//       not their direction), its objects moved so the pattern origin is 0,
//       0 and each copied into the cell wherever it reaches a neighbouring
//       one (at most 16 x 16 copies); steps above 10,000 mm give no colour.
//       An uncoloured pattern (PaintType 2) recolours every object with the
//       paint's components.
// No case warns, except the page's copy budget (kPagePatternCopyBudget).
//
// The cell runs apart from what paints it (run_content_apart,
// content_apart.h): its own resource names laid over the ones in force,
// without the clips, soft mask and alphas in force, into a sink of its
// own, the painting path kept. Tiling patterns nest at most four deep
// (pattern_depth 0 to 3 when one is entered); shading patterns do not
// count.
//
// Every copy (tile or wrapped) but the first of an object takes a fresh
// object id, so ids stay unique in the package.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/shading/shading_parse.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/color.h"
#include "core/model/page_object.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// `resources` are those of the content being run, `depth` its nesting;
// `painted_path` is the path being painted in PDF default space (it clips
// the page copies of a page-sized cell), null when there is none.
std::optional<ColorFill> convert_pattern_fill(PageContext& ctx, const PatternPaint& paint,
                                              const pdf::Resources* resources, std::size_t depth,
                                              const std::vector<PathCmd>* painted_path);

// The colour of a gradient shading pattern with pattern matrix `p`; sets
// `pending_axial_band` for an axial one not extended at both ends.
std::optional<ColorFill> gradient_fill_from_shading(PageContext& ctx, const ParsedShading& shading,
                                                    const CtMatrix& p);

// `fill` as the object with `boundary` carries it: an OFD gradient's points
// lie in the object's space, relative to its boundary origin, so the page
// millimetres of an axial or radial colour are moved by (-x, -y); other
// colours are unchanged.
ColorFill fill_in_object_space(ColorFill fill, const std::optional<StBox>& boundary);

// The colour of an uncoloured pattern: 1 component Gray, 3 RGB, 4 CMYK as
// RGB; any other count black.
ColorValue underlying_pattern_color(const std::vector<double>& components);

// The boundary origin of a Path, Text or Image object moved by (dx, dy).
void move_object_origin(PageObject& object, double dx, double dy);

// A filled Path or Text object gets `color` as its fill colour, else a
// stroked one as its stroke colour; other objects are unchanged.
void recolor_object(PageObject& object, const ColorValue& color);

// Each object with a finite boundary replaced by its copies moved into the
// cell [0, a) x [0, b) from every cell it reaches (at most 16 x 16); other
// objects pass unchanged; a or b not above 0 returns the list as it is.
// Copies after the first of an object take fresh ids from `registry`.
std::vector<PageObject> wrap_cell_objects(std::vector<PageObject> objects, double a, double b,
                                          ResourceRegistry& registry);

}  // namespace ofd::pdf2ofd
