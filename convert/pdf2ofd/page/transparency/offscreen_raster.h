// What blend-group flattening and soft masks share: the page's offscreen
// pixel budget, drawing a list of objects offscreen at kOffscreenScale
// through the raster port, and placing a raster as an image object.
//
// Pixel budget: a flattening or a soft mask draws two rasters of the whole
// page. Before drawing, the page's 2·W·H (W = ceil(width mm · 3.78f),
// H likewise, each saturating) must fit what is left of
// kOffscreenPixelBudget; after drawing, the two rasters' real size is
// charged (saturating).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "core/model/page_object.h"

namespace ofd::pdf2ofd {

// Offscreen pixels drawn for one page, blend groups and soft masks
// together.
inline constexpr std::uint64_t kOffscreenPixelBudget = 67'108'864;

// a + b, or the largest value when that overflows.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b);

// Whether the page's two full rasters still fit the budget.
bool offscreen_pixels_fit(const PageContext& ctx);

// How many more full rasters of the page fit the budget (the largest value
// for a page of no pixels).
std::uint64_t offscreen_rasters_left(const PageContext& ctx);

// Charges two rasters of width x height.
void charge_offscreen_pixels(PageContext& ctx, std::uint32_t width, std::uint32_t height);
// Charges `count` rasters of width x height (saturating).
void charge_offscreen_rasters(PageContext& ctx, std::uint32_t width, std::uint32_t height,
                              std::uint64_t count);

// The objects drawn on the whole page at kOffscreenScale with the
// registry's resources, white or transparent; none when no raster could be
// made. The objects are lent and come back unchanged.
std::optional<RgbaImage> draw_offscreen(PageContext& ctx, std::vector<PageObject>& objects,
                                        bool transparent);

// A raster as an image object: `rgba` (width x height straight RGBA, rows
// from the top) encoded as PNG, registered under the next raster key (the
// report counts it), the object with a new id, `boundary`, the upright CTM
// [w 0 0 h 0 0] that fills it, and the resource, nothing else. None when
// encoding fails.
std::optional<ImageObject> new_raster_image(PageContext& ctx, std::span<const std::uint8_t> rgba,
                                            std::uint32_t width, std::uint32_t height,
                                            const StBox& boundary);

// The same for an opaque raster sampled from a function: `rgb` is width x
// height RGB, 3 bytes a pixel, encoded by render::encode_sampled_rgb_png
// (grey when every pixel is grey).
std::optional<ImageObject> new_opaque_raster_image(PageContext& ctx,
                                                   std::span<const std::uint8_t> rgb,
                                                   std::uint32_t width, std::uint32_t height,
                                                   const StBox& boundary);

// `rect` of the page raster placed as an image: `rgba` (the rect's pixels,
// straight RGBA, rows from the top) encoded as PNG, registered under the
// next raster key (the report counts it), and an image object with a new
// id, the boundary rect / kOffscreenScale in millimetres, the clips of
// `clip_state` relative to it, nothing else. None when encoding fails.
std::optional<PageObject> offscreen_image_object(PageContext& ctx, std::span<const std::uint8_t> rgba,
                                                 const PixelRect& rect,
                                                 const GraphicsState& clip_state);

}  // namespace ofd::pdf2ofd
