// The drawing walk over page objects: dispatch by kind, images, videos,
// composites, page blocks, clips and pattern tiles (draw_object.cpp),
// path objects (draw_path.cpp) and text objects (draw_text.cpp). Written once
// for every RenderTarget.
//
// Every object that draws is bracketed by save_state / restore_state with
// its clips applied first; nothing is reported: what cannot be drawn is
// left out and the walk goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/page_object.h"
#include "render/records/render_target.h"
#include "render/walk/render_context.h"

namespace ofd::render {

// Draws the objects in order; `inherited` is the caller's DrawParam (a
// layer's), used by objects that name none.
void draw_object(RenderContext& ctx, RenderTarget& target, const std::vector<PageObject>& objects,
                 std::optional<std::uint64_t> inherited);

// One clip_path per clip area: the area's path moved by its own Boundary
// origin, mapped by the Area's CTM, moved by the object's Boundary origin;
// always the non-zero rule. Areas lie in the object's space and an Area's
// CTM is a further transform in it, so the object's CTM does not apply to
// an area with a CTM of its own. An area without one follows the object's
// CTM (files of other producers need it), unless the Clips of an older
// file say TransFlag="false".
void apply_clips(RenderTarget& target, const std::vector<Clip>& clips,
                 const std::optional<StBox>& boundary, const std::optional<CtMatrix>& ctm);

// Rewrites a copy of composite content so that unit point q is drawn at
// origin + ctm(q), alpha multiplied in when the factor is below 1. Clips
// that do not follow their object's CTM are placed all the same: they get
// the placement as a CTM of their own.
void place_composite_content(std::vector<PageObject>& objects, const std::optional<CtMatrix>& ctm,
                             Point origin, double alpha_factor);

// The image with alpha 0 where the mask pixel's R + G + B is below 735;
// none unless both have the same size and byte count.
std::optional<ImageData> apply_image_mask(const ImageData& image, const ImageData& mask);

// The pattern's cell rendered onto a transparent raster tile at `scale`
// pixels per millimetre, as a Pattern paint with the pattern's matrix; none
// for a cell without size, a tile over the canvas limits, a ninth nesting
// level, or when the context's tile budget is spent. Tiles are cached in
// the context.
std::optional<Paint> render_pattern_tile(RenderContext& ctx, const PatternColor& pattern, float scale);

// The decoded image of a MultiMedia resource, once per context (failures
// included), and once per drawing job when the options carry an image
// cache. A file that is not in the package, or does not decode, is noted
// in the context's left_out.
SharedImage load_image_resource(const RenderContext& ctx, std::uint64_t id);

// Path objects: fill, then stroke, under the object's clips.
void draw_path_object(RenderContext& ctx, RenderTarget& target, const PathObject& object,
                      std::optional<std::uint64_t> inherited);

// Whether the path's numbers are 300 dpi pixels rather than millimetres
// (files that write the page raster into AbbreviatedData).
bool is_pixel_unit_path(const StBox& boundary, const std::vector<PathCmd>& cmds, const CtMatrix& ctm);

// Text objects (draw_text.cpp, see draw_text.h): offered to the surface as
// one glyph run, else filled and stroked glyph by glyph.
void draw_text_object(RenderContext& ctx, RenderTarget& target, const TextObject& object,
                      std::optional<std::uint64_t> inherited);

// The geometry moved by (dx, dy).
void translate_geometry(PathGeometry& geometry, double dx, double dy);

}  // namespace ofd::render
