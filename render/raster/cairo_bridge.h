// The one place where pixels cross between our byte order and Cairo's.
//
// Our canvas, pixmaps and images are R, G, B, A bytes; Cairo's ARGB32 is
// premultiplied 32-bit words in native byte order (alpha in the top byte),
// with rows padded to its stride. Every hand-over converts here.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "render/image/image_data.h"

namespace ofd::render::detail {

struct CairoSurfaceDelete {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDelete {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct CairoPatternDelete {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDelete>;
using CairoContext = std::unique_ptr<cairo_t, CairoDelete>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternDelete>;

// A new ARGB32 surface holding the premultiplied pixmap, every byte
// (colour and alpha alike) multiplied by `opacity` (0..1) on the way; null
// when Cairo cannot make it.
CairoSurface cairo_from_pixmap(const Pixmap& pixmap, float opacity = 1.0f);

// One row of straight-alpha R, G, B, A bytes (`width` pixels) as ARGB32
// words into `out`, the colour premultiplied as image_pixmap does it: the
// words cairo_from_pixmap makes of the image's pixmap at opacity 1.
void cairo_row_from_straight_rgba(const std::uint8_t* rgba, std::size_t width, std::uint32_t* out);

// A new ARGB32 surface holding the image reduced by resample_image_rows to
// w x h (w, h no larger than the image's sides), each row premultiplied as
// it comes: the surface cairo_from_pixmap makes of the reduction's pixmap,
// without the reduction or its pixmap held. Null when Cairo cannot make
// it, or for an image whose buffer is not width x height x 4 bytes.
CairoSurface cairo_from_reduced_image(const ImageData& image, std::uint32_t w, std::uint32_t h);

// The premultiplied R, G, B, A bytes of an ARGB32 surface.
Pixmap pixmap_from_cairo(cairo_surface_t* surface);

// One row of ARGB32 words (`width` of them) as premultiplied R, G, B, A
// bytes into `out` (width x 4 bytes).
void rgba_row_from_cairo(const std::uint32_t* words, std::size_t width, std::uint8_t* out);

}  // namespace ofd::render::detail
