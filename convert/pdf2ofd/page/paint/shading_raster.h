// Rasters of shadings that OFD cannot draw as vectors: radial shadings
// whose start circle is not a point, function-based shadings and meshes.
//
// Resolution: 150 pixels per inch. A side of L millimetres gets
// round(L / 25.4 x 150) pixels, halves away from zero, at least 4 and
// below the cap (2000 for function-based shadings, 4096 for radial ones
// and meshes).
//
// Every raster of a page counts against kPageShadingPixelBudget
// (limits.h), and the functions evaluated for function-based shadings and
// mesh colours against kPageShadingWorkBudget: a raster that would pass
// either is left out, with one warning for the page and the budget. Rasters are straight RGBA (never premultiplied), encoded
// through the one PNG encoder of render/image and registered under a key
// of their own, so no two rasters share a resource even when their pixels
// are equal. The image object takes the fill alpha times the group alpha
// in force (set when below 0.999), and the state's clips relative to its
// boundary.
//
// 24-bit colours hold red in bits 0 to 7, green in 8 to 15, blue in 16
// to 23.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/clip.h"
#include "core/model/color.h"
#include "core/model/value_types.h"

namespace ofd::pdf2ofd {

inline constexpr std::uint32_t kFunctionShadingRasterCap = 2000;
inline constexpr std::uint32_t kShadingRasterCap = 4096;  // radial shadings and meshes

// The pixel count of a side of `mm` millimetres at 150 pixels per inch.
std::uint32_t shading_raster_side(double mm, std::uint32_t cap);

// Where a point lies on a radial shading (x0 y0 r0 x1 y1 r1): on a circle
// of parameter t in [0, 1], before the start circle, after the end one, or
// on none.
struct RadialParameter {
  enum class Kind : std::uint8_t { InRange, BeforeStart, AfterEnd, None };
  Kind kind = Kind::None;
  double t = 0;
};
// The larger root in [0, 1] wins, so the circle painted last covers the
// earlier ones as in PDF.
RadialParameter radial_parameter(const std::array<double, 6>& coords, double x, double y);

// The colour at t between the stops (in their order, which is ascending
// for parsed gradients): the end colours outside them, each channel
// interpolated and rounded between the first pair that holds t.
std::uint32_t segment_color_at(std::span<const ColorSegment> stops, double t);

// The radial shading drawn into width x height RGBA pixels over `area` in
// page millimetres, `matrix` mapping shading space to page millimetres;
// pixels no colour reaches are (0, 0, 0, 0).
std::vector<std::uint8_t> rasterize_radial_shading(const std::array<double, 6>& coords,
                                                   bool extend_start, bool extend_end,
                                                   std::span<const ColorSegment> stops,
                                                   const CtMatrix& matrix, std::uint32_t width,
                                                   std::uint32_t height, const StBox& area);

// True when `m` keeps circles circles: a similarity, mirrored or not
// (within 1e-6 of its size). Any other map turns a radial shading's
// circles into ellipses, which OFD's radial gradient cannot draw.
bool keeps_circles(const CtMatrix& m);

// A radial shading (`m` as for rasterize_radial_shading) drawn over `area`
// and placed with place_shading_raster, `extra_clips` after the state's;
// nothing for an area without extent or past the page's raster budget.
void place_radial_raster(PageContext& ctx, const std::array<double, 6>& coords, bool extend_start,
                         bool extend_end, std::span<const ColorSegment> stops, const CtMatrix& m,
                         const StBox& area, std::vector<Clip> extra_clips = {});

// Takes `pixels` off the page's raster budget; false (with the page's one
// warning) when they do not fit.
bool take_shading_pixels(PageContext& ctx, std::uint64_t pixels);

// Takes `units` of function evaluation off the page's budget
// (kPageShadingWorkBudget); false (with the page's one warning) when they
// do not fit.
bool take_shading_work(PageContext& ctx, std::uint64_t units);

// Encodes, registers and places a raster: an image object over `boundary`
// (with `ctm` mapping its unit square, relative to the boundary origin,
// when given, else the upright [w 0 0 h 0 0]; keep_untranslated_turn may
// widen the boundary), the state's clips followed by `extra_clips` (relative
// to `boundary`), all in the boundary's space: trans_flag false, so the
// image's CTM does not move them (written with an Area CTM of their own).
// Nothing when encoding fails.
void place_shading_raster(PageContext& ctx, std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height, const StBox& boundary, std::optional<CtMatrix> ctm,
                          std::vector<Clip> extra_clips = {});

// The same for an opaque raster of 3-byte RGB pixels, encoded without
// alpha (function-based shadings: every sample has a colour).
void place_opaque_shading_raster(PageContext& ctx, std::span<const std::uint8_t> rgb,
                                 std::uint32_t width, std::uint32_t height, const StBox& boundary,
                                 std::optional<CtMatrix> ctm);

// A number in a warning: the shortest decimal that reads back as the same
// double, "inf", "-inf" or "NaN".
std::string shading_number_text(double v);

// The alpha an emitted shading object carries: the fill alpha times the
// group alpha, absent from 0.999 up.
std::optional<double> shading_object_alpha(const GraphicsState& gstate);

}  // namespace ofd::pdf2ofd
