// PixmapTarget: the raster drawing surface.
//
// Draws a page into an RGBA canvas with anti-aliasing, converting the
// interface's millimetre geometry to pixels by one scale (pixels per
// millimetre). Cairo does the scan conversion, stroking, shading and image
// sampling; this surface fixes how the drawing records map onto it and
// checks what Cairo would accept but the records do not allow:
//   - a colour component outside 0..1 or NaN paints opaque black; so does a
//     gradient Cairo cannot build, a radial radius of 1/4096 pixel or less,
//     and a PatternRef (an untiled pattern);
//   - gradient stops are clamped to 0..1 and stably sorted; none give black,
//     one is used on both ends;
//   - a dash pattern needs at least two entries, an even count, no negative
//     entry, a positive finite total and a finite phase, else the stroke is
//     solid;
//   - a stroke of a positive width is at least one pixel wide (hairlines,
//     which a PDF writes as width 0, stay visible at every scale); this is
//     the raster device's minimum, the PDF surface writes widths as they
//     are; a glyph outline's stroke keeps its width;
//   - images smaller on the canvas than in pixels are box-filtered down to
//     the target size first and then drawn with nearest-neighbour sampling.
//
// The clip is our own 8-bit coverage mask, not Cairo's: nested clips
// intersect by the per-pixel minimum of their coverages. A mask is made
// where drawing needs it, not where its path lies: its coverage is kept in
// tiles of 64 x 64 canvas pixels inside the clip's own box (the path's
// pixel box within the outer clip's), and a tile is computed when the first
// drawing inside it comes, so a page-sized clip around a line of text costs
// the tiles of that line. A tile found all covered draws without masking;
// one found all outside draws nothing. The masks of the last few clips are
// kept, so that objects carrying the same clip (the same device path over
// the same outer clip) share one mask and its computed tiles. Masks are
// shared with the saved states and never change what they cover. Drawing
// over tiles partly covered goes through a Cairo group bounded to the
// operation's box and is composited through their coverage.
//
// Coordinates are narrowed to 32-bit floats in device space. A surface
// belongs to one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/image/image_data.h"
#include "render/image/png_encode.h"
#include "render/raster/cairo_bridge.h"
#include "render/records/render_target.h"

namespace ofd::render {

// A clip's coverage of the canvas pixels (0 outside, 255 inside), made
// tile by tile (pixmap_target.cpp).
struct ClipMask;

class PixmapTarget final : public RenderTarget {
 public:
  PixmapTarget(PixmapTarget&&) noexcept = default;
  PixmapTarget& operator=(PixmapTarget&&) noexcept = default;
  ~PixmapTarget() override = default;

  void save_state() override;
  void restore_state() override;
  void clip_path(const PathGeometry& path) override;
  void fill_path(const PathGeometry& path, const Paint& paint) override;
  void stroke_path(const PathGeometry& path, const Paint& paint,
                   const StrokeStyle& style) override;
  void draw_image(const ImageData& image, const StBox& rect,
                  std::optional<std::span<const std::uint8_t>> source,
                  const std::optional<CtMatrix>& ctm) override;
  // The raster surface never draws text natively.
  bool draw_glyph_run(const GlyphRun& run) override;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  float scale() const { return scale_; }

  // The canvas as premultiplied R, G, B, A bytes, rows top to bottom.
  Pixmap canvas() const;
  // The canvas with colour un-premultiplied: a straight-alpha image, as
  // pattern tiles and seal pictures use it.
  ImageData canvas_image() const;
  // The PNG file of the canvas (image_decode.h's encode_png), converted a
  // row at a time, without a copy of the whole canvas; under the Up filter
  // a canvas whose every pixel is opaque is written as RGB (the same
  // pixels once decoded).
  std::expected<std::vector<std::uint8_t>, std::string> encode_png(PngRowFilter filter) const;

  // The current clip (null: none), for tests.
  const std::shared_ptr<ClipMask>& current_clip() const { return clip_; }
  // The current clip's coverage of a canvas pixel, 255 without a clip and
  // 0 off the canvas; computes the pixel's tile when it is not yet known.
  std::uint8_t clip_coverage(int x, int y);
  // Canvas pixels whose clip coverage has been computed so far, summed
  // over every mask of the surface (for tests and benchmarks).
  std::uint64_t clip_pixels_computed() const { return clip_pixels_computed_; }

 private:
  friend std::optional<PixmapTarget> new_pixmap_target(std::uint32_t, std::uint32_t, float);
  friend std::optional<PixmapTarget> new_transparent_pixmap_target(std::uint32_t,
                                                                   std::uint32_t, float);
  static std::optional<PixmapTarget> create(std::uint32_t w, std::uint32_t h, float scale,
                                            bool white);
  PixmapTarget() = default;

  struct DeviceBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
  };
  // The canvas pixels touched by device bounds, with one pixel of margin
  // for anti-aliasing.
  DeviceBox pixel_box(double x0, double y0, double x1, double y1) const;
  void set_source(const Paint& paint);
  // Runs `draw` (which paints on the context) under the clip, bounded to
  // `box` in device pixels; `draw` builds its own path.
  template <typename Draw>
  void under_clip(DeviceBox box, Draw&& draw);
  DeviceBox clip_bounds(DeviceBox box) const;
  // Computes the tiles of `mask` (and of its outer masks) that meet `box`.
  void compute_tiles(ClipMask& mask, DeviceBox box);
  // The coverage of `box` (inside the mask's box, tiles computed) into
  // mask_bytes_ with the stride returned.
  int gather_coverage(const ClipMask& mask, DeviceBox box);
  // Paints an image's surface (see image_surface in the .cpp) through the
  // matrix from its pixels to the device, nearest sample, inside `box`.
  void paint_image(cairo_surface_t* image, const cairo_matrix_t& image_to_device, DeviceBox box);

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  float scale_ = 1;
  detail::CairoSurface surface_;
  detail::CairoContext cr_;
  detail::CairoSurface scratch_;   // A8, the size of the canvas
  detail::CairoContext scratch_cr_;
  std::shared_ptr<ClipMask> clip_;
  std::vector<std::shared_ptr<ClipMask>> clip_stack_;
  // The latest clips, most recent first, for reuse (kReusedClipMasks).
  std::vector<std::shared_ptr<ClipMask>> recent_clips_;
  std::vector<std::uint8_t> mask_bytes_;  // one drawing's coverage
  std::uint64_t clip_pixels_computed_ = 0;
  // Keeps the tile of the last pattern paint alive while Cairo uses it.
  std::shared_ptr<const Pixmap> tile_pixmap_;
  float tile_alpha_ = 0;
  detail::CairoSurface tile_surface_;
};

// A surface with its canvas opaque white; none when a side is 0, the width
// exceeds 536,870,911 or the canvas cannot be allocated.
std::optional<PixmapTarget> new_pixmap_target(std::uint32_t width, std::uint32_t height,
                                              float scale);
// The same with a fully transparent canvas.
std::optional<PixmapTarget> new_transparent_pixmap_target(std::uint32_t width,
                                                          std::uint32_t height, float scale);

// The gradient stops Cairo receives: sorted, clamped to 0..1, invalid
// colours opaque black, at least two (none: black at 0 and at 1).
std::vector<GradientStop> device_stops(const std::vector<GradientStop>& stops);

// Whether the dash pattern (already in device units) is one Cairo may use.
bool dash_is_usable(const std::vector<double>& dash, double phase);

}  // namespace ofd::render
