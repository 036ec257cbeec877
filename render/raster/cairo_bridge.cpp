// Conversions between premultiplied RGBA bytes and Cairo's ARGB32 words.
#include "render/raster/cairo_bridge.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ofd::render::detail {

// Moves pixels in both directions between R, G, B, A bytes and Cairo's 32-bit words. Two functions
// build new surfaces: one from a premultiplied pixmap, optionally faded, the other from a
// straight-alpha image that is reduced and premultiplied row by row. The way back copies a surface
// out through a row converter that leaves the colour premultiplied. Whole-surface functions flush
// before touching pixel memory and step by Cairo's stride, and the builders mark the surface dirty
// once written and return null on mismatched sizes or a Cairo error.
CairoSurface cairo_from_pixmap(const Pixmap& pixmap, float opacity) {
  if (pixmap.width == 0 || pixmap.height == 0 ||
      pixmap.rgba.size() != std::size_t{pixmap.width} * pixmap.height * 4)
    return nullptr;
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                  static_cast<int>(pixmap.width),
                                                  static_cast<int>(pixmap.height)));
  // Cairo reports failure through an error surface rather than a null pointer, so the status has
  // to be tested before the data is used.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* base = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Premultiplied colour times opacity stays premultiplied.
  const unsigned factor =
      opacity >= 1 ? 256u : static_cast<unsigned>(std::lround(std::fmax(opacity, 0.0f) * 256));
  const std::uint8_t* src = pixmap.rgba.data();
  for (std::uint32_t y = 0; y < pixmap.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < pixmap.width; ++x, src += 4) {
      std::uint32_t r = src[0], g = src[1], b = src[2], a = src[3];
      // At opacity 0.5 the factor is 128, and a byte of 255 becomes 255 * 128 >> 8 = 127. All four
      // channels take the same truncation, so no colour ends up above its alpha. A negative or NaN
      // opacity gives factor 0.
      if (factor != 256) {
        r = r * factor >> 8;
        g = g * factor >> 8;
        b = b * factor >> 8;
        a = a * factor >> 8;
      }
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

void cairo_row_from_straight_rgba(const std::uint8_t* rgba, std::size_t width, std::uint32_t* out) {
  for (std::size_t x = 0; x < width; ++x, rgba += 4) {
    std::uint32_t r = rgba[0], g = rgba[1], b = rgba[2];
    const std::uint32_t a = rgba[3];
    // Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. A colour of 255 gives
    // exactly the alpha, and alpha 0 clears the colour.
    if (a != 255) {
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
    }
    out[x] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

CairoSurface cairo_from_reduced_image(const ImageData& image, std::uint32_t w, std::uint32_t h) {
  if (image.width == 0 || image.height == 0 || w == 0 || h == 0 || w > image.width || h > image.height ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* base = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Each reduced row is converted directly into its place in the surface, so the surface must
  // outlive this call's callbacks.
  resample_image_rows(image, w, h, [&](std::uint32_t y, const std::uint8_t* rgba) {
    cairo_row_from_straight_rgba(rgba, w, reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * stride));
  });
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

Pixmap pixmap_from_cairo(cairo_surface_t* surface) {
  Pixmap out;
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* base = cairo_image_surface_get_data(surface);
  // A surface in error yields zero sizes or no data, and the caller gets an empty pixmap.
  if (w <= 0 || h <= 0 || !base) return out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    rgba_row_from_cairo(reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride),
                        static_cast<std::size_t>(w), out.rgba.data() + std::size_t(y) * std::size_t(w) * 4);
  return out;
}

void rgba_row_from_cairo(const std::uint32_t* words, std::size_t width, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    // The word with red and blue swapped is the RGBA bytes in memory order:
    // one word a pixel, which the compiler turns into vector code (a page
    // at 200 dpi has four million pixels).
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t p = words[x];
      // Alpha and green stay put: 0x80402010 becomes 0x80102040, stored low byte first as 40 20 10
      // 80.
      const std::uint32_t q = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      std::memcpy(out + 4 * x, &q, 4);
    }
    return;
  }
  // On other byte orders, shifts pick out each channel regardless of memory layout.
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    const std::uint32_t p = words[x];
    out[0] = static_cast<std::uint8_t>(p >> 16);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p);
    out[3] = static_cast<std::uint8_t>(p >> 24);
  }
}

}  // namespace ofd::render::detail
