// The PNG encoder: exact round trips of straight RGBA under both row
// filters, the filter each row was written with, the size checks, the row
// interface, a surface's canvas encoded row by row like its copy, the
// writer of sampled rasters, and every encoder's file handed back without
// room beside it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/image/image_decode.h"
#include "render/image/png_encode.h"
#include "render/raster/pixmap_target.h"

namespace ofd::render::png_encode_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct PngLayout {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  Bytes idat;  // every IDAT chunk's data, joined
};

PngLayout layout_of(const Bytes& png) {
  PngLayout out;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (at + 12 + length > png.size()) break;
    const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (type == "IHDR") {
      out.width = be32(png, at + 8);
      out.height = be32(png, at + 12);
      out.bit_depth = png[at + 16];
      out.colour_type = png[at + 17];
    } else if (type == "IDAT") {
      out.idat.insert(out.idat.end(), data, data + length);
    }
    at += 12 + length;
  }
  return out;
}

// The filter byte that starts each row of the inflated image data.
std::vector<int> row_filters(const Bytes& png) {
  const PngLayout l = layout_of(png);
  uLongf size = static_cast<uLongf>((std::size_t{l.width} * 4 + 1) * l.height);
  Bytes raw(size);
  if (uncompress(raw.data(), &size, l.idat.data(), static_cast<uLong>(l.idat.size())) != Z_OK) return {};
  std::vector<int> filters;
  for (std::uint32_t y = 0; y < l.height; ++y) filters.push_back(raw[y * (std::size_t{l.width} * 4 + 1)]);
  return filters;
}

// w x h pixels: a horizontal ramp in red, rows alike but for green, and an
// alpha that walks through 0, partial and 255 (colour kept under alpha 0:
// straight alpha must not be multiplied).
Bytes ramp(std::uint32_t w, std::uint32_t h) {
  Bytes px;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 40), 77,
                           static_cast<std::uint8_t>((x * 37 + y * 11) % 3 == 0 ? 0 : (x * 37 + y) % 256)});
  return px;
}

TEST(PngEncode, RoundTripsStraightRgbaUnderEitherFilter) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
  } cases[] = {
      {"one pixel", 1, 1},
      {"odd sizes", 7, 5},
      {"a wide single row", 301, 1},
      {"a tall single column", 1, 64},
  };
  for (const auto& c : cases) {
    const Bytes px = ramp(c.w, c.h);
    for (PngRowFilter filter : {PngRowFilter::Adaptive, PngRowFilter::Up}) {
      auto png = encode_rgba_png(px, c.w, c.h, filter);
      ASSERT_TRUE(png.has_value()) << c.what;
      const PngLayout l = layout_of(*png);
      EXPECT_EQ(l.width, c.w) << c.what;
      EXPECT_EQ(l.height, c.h) << c.what;
      EXPECT_EQ(l.bit_depth, 8) << c.what;
      EXPECT_EQ(l.colour_type, 6) << c.what << ": RGBA";
      auto back = decode_raster_image(*png);
      ASSERT_TRUE(back.has_value()) << c.what;
      EXPECT_EQ(back->pixels, px) << c.what;
    }
  }
}

// An opaque raster is written as RGB without alpha and comes back opaque
// with its colours; a buffer that is not 3 bytes a pixel is refused.
TEST(PngEncode, OpaqueRgbRoundTripsWithoutAlpha) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{301u, 1u}}) {
    const Bytes rgba = ramp(w, h);
    Bytes rgb, opaque;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
      opaque.insert(opaque.end(), {rgba[i], rgba[i + 1], rgba[i + 2], 255});
    }
    auto png = encode_rgb_png(rgb, w, h);
    ASSERT_TRUE(png.has_value()) << w << " x " << h;
    const PngLayout l = layout_of(*png);
    EXPECT_EQ(l.colour_type, 2) << "RGB";
    EXPECT_EQ(l.bit_depth, 8);
    auto back = decode_raster_image(*png);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixels, opaque) << w << " x " << h;
  }
  auto short_buffer = encode_rgb_png(Bytes(2 * 2 * 3 - 1), 2, 2);
  ASSERT_FALSE(short_buffer.has_value());
  EXPECT_EQ(short_buffer.error(), "图像尺寸与像素数据不符");
  EXPECT_FALSE(encode_rgb_png(Bytes(2 * 2 * 4), 2, 2).has_value()) << "four bytes a pixel";
}

// A raster sampled from a function comes back with its exact pixels,
// opaque: stored as grey when every pixel is grey (one coloured pixel
// makes it RGB), through rows of every filter type (smooth ramps, a
// diagonal gradient, noise, flat rows), and refused when the buffer is not
// 3 bytes a pixel.
TEST(PngEncode, SampledRasterRoundTrips) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    bool grey;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, true},     {"odd sizes", 7, 5, false},
      {"a wide row", 301, 1, false}, {"a tall column", 1, 64, true},
      {"a grey field", 64, 48, true}, {"a colour field", 64, 48, false},
  };
  std::vector<bool> filter_seen(5, false);
  for (const Case& c : cases) {
    Bytes rgb;
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < c.h; ++y) {
      for (std::uint32_t x = 0; x < c.w; ++x) {
        noise = noise * 1103515245u + 12345u;
        std::uint8_t v = 0;
        switch (y % 4) {
          case 0: v = static_cast<std::uint8_t>(x * 3 + y); break;          // ramp
          case 1: v = static_cast<std::uint8_t>((x * x + y * y) / 7); break;  // curved
          case 2: v = static_cast<std::uint8_t>(noise >> 16); break;         // noise
          default: v = 200; break;                                           // flat
        }
        const std::uint8_t g = c.grey ? v : static_cast<std::uint8_t>(v + x);
        const std::uint8_t b = c.grey ? v : static_cast<std::uint8_t>(255 - v);
        rgb.insert(rgb.end(), {v, g, b});
      }
    }
    if (!c.grey && c.w * c.h > 1) {
      rgb[0] = rgb[1] = rgb[2] = 9;  // a grey first pixel does not make it grey
    }
    auto png = encode_sampled_rgb_png(rgb, c.w, c.h);
    ASSERT_TRUE(png.has_value()) << c.what;
    const PngLayout l = layout_of(*png);
    EXPECT_EQ(l.width, c.w) << c.what;
    EXPECT_EQ(l.height, c.h) << c.what;
    EXPECT_EQ(l.bit_depth, 8) << c.what;
    EXPECT_EQ(l.colour_type, c.grey ? 0 : 2) << c.what;
    auto back = decode_raster_image(*png);
    ASSERT_TRUE(back.has_value()) << c.what;
    Bytes opaque;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      opaque.insert(opaque.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    EXPECT_EQ(back->pixels, opaque) << c.what;

    const std::size_t row = std::size_t{c.w} * (c.grey ? 1 : 3) + 1;
    uLongf size = static_cast<uLongf>(row * c.h);
    Bytes raw(size);
    ASSERT_EQ(uncompress(raw.data(), &size, l.idat.data(), static_cast<uLong>(l.idat.size())), Z_OK);
    for (std::uint32_t y = 0; y < c.h; ++y)
      if (raw[y * row] < 5) filter_seen[raw[y * row]] = true;
  }
  EXPECT_EQ(filter_seen, std::vector<bool>(5, true)) << "every filter type went through a round trip";
  auto short_buffer = encode_sampled_rgb_png(Bytes(2 * 2 * 3 - 1), 2, 2);
  ASSERT_FALSE(short_buffer.has_value());
  EXPECT_EQ(short_buffer.error(), "图像尺寸与像素数据不符");
}

// A stencil: the pixels of the painted bit come back opaque in the colour,
// the others fully transparent, over widths that do and do not fill their
// last byte, for either painted bit; a buffer of the wrong size is refused.
TEST(PngEncode, StencilRoundTripsAsColourAndTransparency) {
  for (const std::uint32_t w : {1u, 8u, 13u}) {
    const std::uint32_t h = 3;
    const std::size_t stride = (w + 7) / 8;
    Bytes bits(stride * h);
    for (std::size_t i = 0; i < bits.size(); ++i)
      bits[i] = static_cast<std::uint8_t>(0x5A ^ (i * 37));
    for (const bool painted_bit : {false, true}) {
      auto png = encode_stencil_png(bits, w, h, 10, 20, 30, painted_bit);
      ASSERT_TRUE(png.has_value()) << w;
      const PngLayout l = layout_of(*png);
      EXPECT_EQ(l.bit_depth, 1);
      EXPECT_EQ(l.colour_type, 3) << "palette";
      auto back = decode_raster_image(*png);
      ASSERT_TRUE(back.has_value());
      ASSERT_EQ(back->pixels.size(), std::size_t{w} * h * 4);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          const bool bit = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
          const std::uint8_t* p = back->pixels.data() + (std::size_t{y} * w + x) * 4;
          if (bit == painted_bit) {
            EXPECT_EQ(Bytes(p, p + 4), (Bytes{10, 20, 30, 255})) << w << " " << x << "," << y;
          } else {
            EXPECT_EQ(p[3], 0) << w << " " << x << "," << y;
          }
        }
      }
    }
    EXPECT_FALSE(encode_stencil_png(Bytes(stride * h - 1), w, h, 0, 0, 0, false).has_value());
  }
}

TEST(PngEncode, WritesTheRowFilterAskedFor) {
  const Bytes px = ramp(40, 6);
  auto up = encode_rgba_png(px, 40, 6, PngRowFilter::Up);
  ASSERT_TRUE(up.has_value());
  // Up (2) on every row, the first one included (it reads a row of zeros
  // above it).
  const std::vector<int> up_filters = row_filters(*up);
  ASSERT_EQ(up_filters.size(), 6u);
  for (std::size_t y = 0; y < up_filters.size(); ++y) EXPECT_EQ(up_filters[y], 2) << "row " << y;
  // A smooth horizontal ramp: the adaptive choice finds Sub (1) or Paeth (4)
  // somewhere, which a fixed filter would never write.
  Bytes smooth;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 40; ++x) smooth.insert(smooth.end(), {std::uint8_t(x * 6), std::uint8_t(x * 3), 9, 255});
  auto adaptive = encode_rgba_png(smooth, 40, 6, PngRowFilter::Adaptive);
  ASSERT_TRUE(adaptive.has_value());
  const std::vector<int> adaptive_filters = row_filters(*adaptive);
  ASSERT_EQ(adaptive_filters.size(), 6u);
  EXPECT_EQ(adaptive_filters[0], 1) << "the ramp's first row differs least from its left neighbours";
}

TEST(PngEncode, RefusesSizesThatDoNotMatchThePixels) {
  struct Case {
    const char* what;
    Bytes px;
    std::uint32_t w, h;
  } cases[] = {
      {"zero width", {}, 0, 1},
      {"zero height", {}, 1, 0},
      {"a byte short", Bytes(2 * 2 * 4 - 1), 2, 2},
      {"a byte over", Bytes(2 * 2 * 4 + 1), 2, 2},
  };
  for (const auto& c : cases) {
    auto png = encode_rgba_png(c.px, c.w, c.h);
    ASSERT_FALSE(png.has_value()) << c.what;
    EXPECT_EQ(png.error(), "图像尺寸与像素数据不符") << c.what;
  }
  auto rows = encode_rgba_png_rows(0, 3, [](std::uint32_t, std::span<std::uint8_t>) {});
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error(), "图像尺寸与像素数据不符");
}

TEST(PngEncode, RowsGiveTheSameFileAsTheWholeBuffer) {
  const Bytes px = ramp(13, 9);
  std::vector<std::uint32_t> asked;
  auto rows = encode_rgba_png_rows(13, 9, [&](std::uint32_t y, std::span<std::uint8_t> out) {
    asked.push_back(y);
    ASSERT_EQ(out.size(), 13u * 4);
    std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(y * 13 * 4), 13 * 4, out.begin());
  });
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, *encode_rgba_png(px, 13, 9));
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "each row once, in order";
}

// Up-filtered rows deflate in strips of 128 rows; each strip's first row is
// filtered against the last row of the strip before, also when the strips
// run apart on several threads. Heights around the strip size, and a
// picture that changes on every row, so a row filtered against the wrong
// row above decodes to other pixels.
TEST(PngEncode, UpRowsInStripsDecodeToThePixelsOnAnyThreads) {
  for (std::uint32_t h : {1u, 127u, 128u, 129u, 300u}) {
    const Bytes px = ramp(17, h);
    const auto row = [&](std::uint32_t y, std::span<std::uint8_t> out) {
      std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(y * 17 * 4), 17 * 4, out.begin());
    };
    auto serial = encode_rgba_png_rows(17, h, row, PngRowFilter::Up);
    auto parallel = encode_rgba_png_up_rows_parallel(17, h, row);
    ASSERT_TRUE(serial.has_value() && parallel.has_value()) << h << " rows";
    EXPECT_EQ(*parallel, *serial) << h << " rows: the same file on any number of threads";
    auto back = decode_raster_image(*parallel);
    ASSERT_TRUE(back.has_value()) << h << " rows";
    EXPECT_EQ(back->pixels, px) << h << " rows";
  }
}

// Under the Up filter a canvas with every pixel opaque is written as RGB,
// as grey when every pixel is grey too, any other as RGBA; each decodes to
// the canvas's own pixels.
TEST(PngEncode, UpCanvasDropsAlphaOnlyWhenEveryPixelIsOpaqueAndColourOnlyWhenGrey) {
  struct Case {
    const char* what;
    bool white;
    float alpha;
    int colour_type;
    Rgba paint = Rgba{0.9f, 0.3f, 0.1f, 1};
  } cases[] = {
      {"white canvas, half-transparent paint", true, 0.45f, 2},
      {"white canvas, opaque paint", true, 1.0f, 2},
      {"clear canvas, opaque paint on part of it", false, 1.0f, 6},
      {"white canvas, half-transparent grey paint", true, 0.45f, 0, Rgba{0.2f, 0.2f, 0.2f, 1}},
      {"white canvas, opaque black paint", true, 1.0f, 0, Rgba{0, 0, 0, 1}},
      {"white canvas, paint a shade off grey", true, 1.0f, 2, Rgba{0.5f, 0.5f, 0.51f, 1}},
      {"clear canvas, opaque grey paint on part of it", false, 1.0f, 6, Rgba{0.5f, 0.5f, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    auto t = c.white ? new_pixmap_target(9, 300, 1) : new_transparent_pixmap_target(9, 300, 1);
    ASSERT_TRUE(t.has_value()) << c.what;
    t->fill_path(PathGeometry{{seg::MoveTo{0.5, 3}, seg::LineTo{7.3, 3}, seg::LineTo{7.3, 250.2},
                               seg::LineTo{0.5, 250.2}, seg::Close{}},
                              false},
                 paint::Solid{Rgba{c.paint.r, c.paint.g, c.paint.b, c.alpha}});
    auto png = t->encode_png(PngRowFilter::Up);
    ASSERT_TRUE(png.has_value()) << c.what;
    EXPECT_EQ(layout_of(*png).colour_type, c.colour_type) << c.what;
    auto back = decode_raster_image(*png);
    ASSERT_TRUE(back.has_value()) << c.what;
    EXPECT_EQ(back->pixels, t->canvas_image().pixels) << c.what;
  }
}

// Every encoder gives back exactly the file: the last chunk is IEND and
// the vector holds no room beyond it, for a file far inside the writer's
// first reservation and for one that outgrew it.
TEST(PngEncode, EveryEncoderReturnsExactlyTheFile) {
  using Encoded = std::expected<Bytes, std::string>;
  struct Case {
    const char* what;
    std::function<Encoded(std::uint32_t side)> encode;
  };
  // side x side pixels of noise, n bytes each: nothing deflates them much.
  const auto noise = [](std::uint32_t side, std::size_t n) {
    Bytes px(std::size_t{side} * side * n);
    std::uint32_t v = 99;
    for (std::uint8_t& b : px) b = static_cast<std::uint8_t>((v = v * 1103515245u + 12345u) >> 16);
    return px;
  };
  const auto rows = [noise](std::uint32_t side, std::size_t n) {
    return [px = noise(side, n), side, n](std::uint32_t y, std::span<std::uint8_t> out) {
      std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * side * n), out.size(), out.begin());
    };
  };
  const std::vector<Case> cases{
      {"RGBA, adaptive", [&](std::uint32_t s) { return encode_rgba_png(noise(s, 4), s, s); }},
      {"RGBA, up", [&](std::uint32_t s) { return encode_rgba_png(noise(s, 4), s, s, PngRowFilter::Up); }},
      {"RGB", [&](std::uint32_t s) { return encode_rgb_png(noise(s, 3), s, s); }},
      {"RGBA rows, adaptive", [&](std::uint32_t s) { return encode_rgba_png_rows(s, s, rows(s, 4)); }},
      {"RGBA rows, up", [&](std::uint32_t s) { return encode_rgba_png_rows(s, s, rows(s, 4), PngRowFilter::Up); }},
      {"RGBA rows, up, parallel", [&](std::uint32_t s) { return encode_rgba_png_up_rows_parallel(s, s, rows(s, 4)); }},
      {"RGB rows, up, parallel", [&](std::uint32_t s) { return encode_rgb_png_up_rows_parallel(s, s, rows(s, 3)); }},
      {"grey rows, up, parallel", [&](std::uint32_t s) { return encode_grey_png_up_rows_parallel(s, s, rows(s, 1)); }},
      {"sampled RGB", [&](std::uint32_t s) { return encode_sampled_rgb_png(noise(s, 3), s, s); }},
      {"sampled grey",
       [&](std::uint32_t s) {
         Bytes rgb;
         for (std::uint8_t v : noise(s, 1)) rgb.insert(rgb.end(), {v, v, v});
         return encode_sampled_rgb_png(rgb, s, s);
       }},
      {"stencil", [&](std::uint32_t s) { return encode_stencil_png(noise(s, 1), s * 8, s, 200, 10, 10, true); }},
      {"grey bits", [&](std::uint32_t s) { return encode_grey_bits_png_rows(s * 8, s, rows(s, 1)); }},
  };
  const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  for (const Case& c : cases) {
    for (const std::uint32_t side : {14u, 300u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(side) + " pixels a side");
      const Encoded png = c.encode(side);
      ASSERT_TRUE(png.has_value());
      ASSERT_GE(png->size(), iend.size());
      EXPECT_TRUE(std::equal(iend.begin(), iend.end(), png->end() - static_cast<std::ptrdiff_t>(iend.size())));
      EXPECT_EQ(png->capacity(), png->size());
      if (side == 300u) {
        EXPECT_GT(png->size(), 64u * 1024) << "outgrows the first reservation";
      }
    }
  }
}

TEST(PngEncode, SurfaceCanvasEncodesLikeItsCopy) {
  // Half-transparent paint on a transparent canvas: the surface's own
  // row-by-row conversion must un-premultiply exactly as the copy does.
  auto t = new_transparent_pixmap_target(9, 4, 1);
  ASSERT_TRUE(t.has_value());
  t->fill_path(PathGeometry{{seg::MoveTo{0.5, 0}, seg::LineTo{7.3, 0}, seg::LineTo{7.3, 3.2}, seg::LineTo{0.5, 3.2},
                             seg::Close{}},
                            false},
               paint::Solid{Rgba{0.9f, 0.3f, 0.1f, 0.45f}});
  for (PngRowFilter filter : {PngRowFilter::Adaptive, PngRowFilter::Up}) {
    auto direct = t->encode_png(filter);
    auto copied = encode_png(t->canvas(), filter);
    ASSERT_TRUE(direct.has_value());
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*direct, *copied);
    auto back = decode_raster_image(*direct);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixels, t->canvas_image().pixels);
  }
}

}  // namespace
}  // namespace ofd::render::png_encode_test
