// Blend compositing through Cairo's PDF blend operators, which implement
// the separable and non-separable modes of ISO 32000-1, 11.3.5 on
// premultiplied pixels.
#include "render/blend/blend_rgba.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/utf8.h"
#include "render/limits.h"
#include "render/raster/cairo_bridge.h"

namespace ofd::render {

namespace {

// Composites one straight-alpha RGBA image over another with Cairo and offers the name lookup,
// premultiplying and cropping this needs. One table serves both to parse mode names and to find
// the operator of a mode. A blend premultiplies copies of both inputs, composites them tile by
// tile into the backdrop's copy, then divides the alpha out again. The caller's pixels stay
// unchanged, and a failed step gives an empty result instead of a partly blended image.
struct NamedMode {
  std::string_view name;
  BlendMode mode;
  cairo_operator_t op;
};

// The names PDF writes for /BM, and Cairo's operator for each mode; the
// table is ordered by BlendMode, Compatible (an old synonym of Normal)
// last.
constexpr std::array<NamedMode, 17> kModes{{
    {"Normal", BlendMode::Normal, CAIRO_OPERATOR_OVER},
    {"Multiply", BlendMode::Multiply, CAIRO_OPERATOR_MULTIPLY},
    {"Screen", BlendMode::Screen, CAIRO_OPERATOR_SCREEN},
    {"Overlay", BlendMode::Overlay, CAIRO_OPERATOR_OVERLAY},
    {"Darken", BlendMode::Darken, CAIRO_OPERATOR_DARKEN},
    {"Lighten", BlendMode::Lighten, CAIRO_OPERATOR_LIGHTEN},
    {"ColorDodge", BlendMode::ColorDodge, CAIRO_OPERATOR_COLOR_DODGE},
    {"ColorBurn", BlendMode::ColorBurn, CAIRO_OPERATOR_COLOR_BURN},
    {"HardLight", BlendMode::HardLight, CAIRO_OPERATOR_HARD_LIGHT},
    {"SoftLight", BlendMode::SoftLight, CAIRO_OPERATOR_SOFT_LIGHT},
    {"Difference", BlendMode::Difference, CAIRO_OPERATOR_DIFFERENCE},
    {"Exclusion", BlendMode::Exclusion, CAIRO_OPERATOR_EXCLUSION},
    {"Hue", BlendMode::Hue, CAIRO_OPERATOR_HSL_HUE},
    {"Saturation", BlendMode::Saturation, CAIRO_OPERATOR_HSL_SATURATION},
    {"Color", BlendMode::Color, CAIRO_OPERATOR_HSL_COLOR},
    {"Luminosity", BlendMode::Luminosity, CAIRO_OPERATOR_HSL_LUMINOSITY},
    {"Compatible", BlendMode::Normal, CAIRO_OPERATOR_OVER},
}};

// The enum value is the row number, so a row added out of BlendMode order would silently select
// another mode's operator. Compatible sits at index 16, one past Luminosity, and is reached by
// name only.
cairo_operator_t operator_of(BlendMode mode) { return kModes[static_cast<std::size_t>(mode)].op; }

bool size_matches(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
  // Widening the width first keeps the product out of 32 bits, where 65536 x 65536 would wrap to 0
  // and match an empty buffer.
  return pixels.size() == std::uint64_t{width} * height * 4;
}

// k is 255 / alpha. Colour 64 at alpha 128 gives 127.5 and rounds to 128; colour 129 at alpha 128
// would give 257, which the clamp holds at 255 before the narrowing cast.
std::uint8_t unpremultiplied(std::uint8_t c, float k) {
  const float v = std::round(static_cast<float>(c) * k);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Side of the square tiles the composite is done in.
constexpr std::uint32_t kBlendTile = 2048;

// The tile (x, y, w, h) of `above` composited onto the same tile of
// `below`, in place; false when Cairo cannot make its surfaces.
bool blend_tile(Pixmap& below, const Pixmap& above, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                std::uint32_t h, cairo_operator_t op) {
  auto tile_of = [&](const Pixmap& p) {
    auto bytes = crop_rgba(p.rgba, p.width, p.height, x, y, w, h);
    return Pixmap{bytes ? std::move(*bytes) : std::vector<std::uint8_t>{}, w, h};
  };
  // The backdrop has to be the destination: swapping the two would change modes that are not
  // symmetric, such as HardLight and Overlay.
  detail::CairoSurface dst = detail::cairo_from_pixmap(tile_of(below));
  detail::CairoSurface src = detail::cairo_from_pixmap(tile_of(above));
  if (!dst || !src) return false;
  {
    // The inner scope ends the context before the surface's pixels are read back.
    detail::CairoContext cr(cairo_create(dst.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_operator(cr.get(), op);
    cairo_set_source_surface(cr.get(), src.get(), 0, 0);
    // The filter belongs to the source pattern, so it can only be set after the source surface.
    // Nearest takes source pixels as they are, without interpolation.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
  }
  const Pixmap done = detail::pixmap_from_cairo(dst.get());
  // The row copies below rely on exactly this many bytes.
  if (done.rgba.size() != std::size_t{w} * h * 4) return false;
  // Tile rows are packed, while image rows lie below.width pixels apart. For the tile at x = 2048,
  // y = 0 of an image 3000 wide, w is 952, so row 1 is read at byte 3808 and written at byte
  // 20192.
  for (std::uint32_t i = 0; i < h; ++i)
    std::copy_n(done.rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{i} * w * 4), std::size_t{w} * 4,
                below.rgba.begin() + static_cast<std::ptrdiff_t>((std::size_t{y + i} * below.width + x) * 4));
  return true;
}

}  // namespace

std::optional<BlendMode> parse_blend_mode(std::string_view name) {
  // White space is trimmed once, before the slashes go: " /Screen " is found, but "/ Screen" keeps
  // its inner space and matches nothing.
  std::string_view rest = base::trim_unicode_space(name);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return BlendMode::Normal;
  for (const NamedMode& m : kModes)
    if (m.name == rest) return m.mode;
  return std::nullopt;
}

std::optional<Pixmap> premultiply_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                       std::uint32_t height) {
  if (width == 0 || height == 0 || !size_matches(pixels, width, height)) return std::nullopt;
  if (width > kMaxPixmapWidth) return std::nullopt;
  Pixmap out{std::vector<std::uint8_t>(pixels.begin(), pixels.end()), width, height};
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    const unsigned a = out.rgba[i + 3];
    // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives 25727 / 255 = 100.
    for (std::size_t c = 0; c < 3; ++c)
      out.rgba[i + c] = static_cast<std::uint8_t>((out.rgba[i + c] * a + 127) / 255);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> blend_rgba(std::span<const std::uint8_t> backdrop,
                                                    std::span<const std::uint8_t> source,
                                                    std::uint32_t width, std::uint32_t height,
                                                    BlendMode mode) {
  auto below = premultiply_rgba(backdrop, width, height);
  auto above = premultiply_rgba(source, width, height);
  if (!below || !above) return std::nullopt;
  // Tile by tile: Cairo's image surfaces stop at 32767 pixels a side, and a
  // tile keeps its working copies small. Pixels blend independently, so the
  // seams are exact.
  for (std::uint32_t ty = 0; ty < height; ty += kBlendTile) {
    for (std::uint32_t tx = 0; tx < width; tx += kBlendTile) {
      // The last tile of a row or column takes what is left: a width of 5000 is cut into 2048,
      // 2048 and 904.
      const std::uint32_t tw = std::min(kBlendTile, width - tx);
      const std::uint32_t th = std::min(kBlendTile, height - ty);
      // Tiles do not overlap, so writing results into the backdrop copy never changes the input of
      // a later tile.
      if (!blend_tile(*below, *above, tx, ty, tw, th, operator_of(mode))) return std::nullopt;
    }
  }
  std::vector<std::uint8_t> px = std::move(below->rgba);
  for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
    const std::uint8_t a = px[i + 3];
    // At full alpha the premultiplied and straight colours are equal.
    if (a == 255) continue;
    // Handled apart because the factor below would divide by zero.
    if (a == 0) {
      px[i] = px[i + 1] = px[i + 2] = 0;
      continue;
    }
    const float k = 255.0f / static_cast<float>(a);
    for (std::size_t c = 0; c < 3; ++c) px[i + c] = unpremultiplied(px[i + c], k);
  }
  return px;
}

std::optional<std::vector<std::uint8_t>> crop_rgba(std::span<const std::uint8_t> pixels,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                                   std::uint32_t h) {
  if (y >= height || x >= width || w == 0 || h == 0 || !size_matches(pixels, width, height))
    return std::nullopt;
  // The check above guarantees y < height and x < width, so these subtractions cannot wrap. The
  // result can be smaller than requested: x = 90, w = 20 in a width of 100 yields 10 columns.
  h = std::min(h, height - y);
  w = std::min(w, width - x);
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t i = 0; i < h; ++i) {
    const auto from = pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y + i} * width + x) * 4);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(std::size_t{w} * 4));
  }
  return out;
}

}  // namespace ofd::render
