// RenderTarget: the drawing surface interface of the drawing walk.
//
// The walk paints everything through these seven operations and never
// touches pixels or PDF operators itself. Two surfaces implement it: the
// raster surface (raster/pixmap_target.h) and the PDF surface of the OFD to
// PDF conversion. No operation reports failure: input that gives nothing to
// draw draws nothing.
//
// The graphics state of a surface is its clip and nothing else; every call
// carries its own paint and stroke parameters, and no transform persists
// between calls. The walk brackets each object that draws with save_state
// and restore_state, issues the object's clip_path calls first, fills
// before it strokes, and keeps save and restore balanced within a page.
// A surface is made for one page and used by one thread at a time.
#pragma once

#include <optional>
#include <span>

#include "core/model/value_types.h"
#include "render/image/image_data.h"
#include "render/records/render_records.h"

namespace ofd::render {

class RenderTarget {
 public:
  virtual ~RenderTarget() = default;

  // Pushes the current clip.
  virtual void save_state() = 0;
  // Makes the clip saved by the latest unmatched save_state current again;
  // with nothing saved the raster surface drops its clip entirely.
  virtual void restore_state() = 0;
  // Intersects the clip with the area the path encloses under its rule. A
  // path with no segment but Close leaves the clip unchanged.
  virtual void clip_path(const PathGeometry& path) = 0;
  virtual void fill_path(const PathGeometry& path, const Paint& paint) = 0;
  virtual void stroke_path(const PathGeometry& path, const Paint& paint,
                           const StrokeStyle& style) = 0;
  // Places the image: with `ctm` absent or the identity it fills `rect`
  // (first row at the top); with b = c = 0 and a, d > 0 it fills the box
  // (e, f, a, d); otherwise the unit square (u right, v down) maps by
  // x = a*u + c*v + e, y = b*u + d*v + f. `source` is the encoded image file
  // when the walk has it (a surface may embed it instead of the pixels).
  virtual void draw_image(const ImageData& image, const StBox& rect,
                          std::optional<std::span<const std::uint8_t>> source,
                          const std::optional<CtMatrix>& ctm) = 0;
  // True when the surface has painted the run itself; false leaves the
  // glyph outlines to the walk. Only runs with glyphs are offered.
  virtual bool draw_glyph_run(const GlyphRun& run) = 0;
};

// Which placement draw_image uses for a matrix.
enum class ImagePlacement { Rect, Box, General };

// Rect for no matrix or the identity, Box for b = c = 0 with a, d > 0
// (then `box` is (e, f, a, d)), General otherwise.
ImagePlacement image_placement(const std::optional<CtMatrix>& ctm, StBox* box);

}  // namespace ofd::render
