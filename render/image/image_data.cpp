// Decoded images: copies, opacity, box-filter reduction and the
// premultiplied memo. All arithmetic is on integers; sums of one block fit
// 64 bits for any image the decode cap admits.
#include "render/image/image_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "render/limits.h"

namespace ofd::render {

ImageData new_image_data(std::vector<std::uint8_t> pixels, std::uint32_t width,
                         std::uint32_t height) {
  ImageData image;
  image.pixels = std::move(pixels);
  image.width = width;
  image.height = height;
  return image;
}

ImageData empty_image_data() { return ImageData{}; }

ImageData clone_image_data(const ImageData& image) { return image; }

ImageData apply_image_alpha(const ImageData& image, double alpha) {
  if (alpha >= 1) return clone_image_data(image);
  // NaN fails every comparison and ends at 0 through the clamp below.
  double scaled = std::round(std::max(alpha, 0.0) * 255.0);
  if (!(scaled >= 0)) scaled = 0;
  const unsigned factor = static_cast<unsigned>(std::min(scaled, 255.0));
  ImageData out = new_image_data(image.pixels, image.width, image.height);
  for (std::size_t i = 3; i < out.pixels.size(); i += 4)
    out.pixels[i] = static_cast<std::uint8_t>(out.pixels[i] * factor / 255);
  return out;
}

ImageData resample_image(const ImageData& image, std::uint32_t w, std::uint32_t h) {
  const std::uint64_t sw = std::max<std::uint32_t>(image.width, 1);
  const std::uint64_t sh = std::max<std::uint32_t>(image.height, 1);
  const std::uint64_t tw = w == 0 ? 1 : std::min<std::uint64_t>(w, sw);
  const std::uint64_t th = h == 0 ? 1 : std::min<std::uint64_t>(h, sh);
  if (tw == sw && th == sh) return clone_image_data(image);

  std::vector<std::uint8_t> out(tw * th * 4, 0);
  const std::uint8_t* src = image.pixels.data();
  const std::uint64_t stride = std::uint64_t{image.width} * 4;
  // Block edges: floor(s * i / t) to ceil(s * (i + 1) / t), at least one
  // source pixel wide.
  auto span_of = [](std::uint64_t s, std::uint64_t t, std::uint64_t i) {
    const std::uint64_t lo = s * i / t;
    const std::uint64_t hi_ceil = (s * (i + 1) + t - 1) / t;
    return std::pair{lo, std::min(s, std::max(hi_ceil, lo + 1))};
  };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cols(tw);
  for (std::uint64_t i = 0; i < tw; ++i) cols[i] = span_of(sw, tw, i);
  for (std::uint64_t j = 0; j < th; ++j) {
    const auto [y0, y1] = span_of(sh, th, j);
    for (std::uint64_t i = 0; i < tw; ++i) {
      const auto [x0, x1] = cols[i];
      std::uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
      for (std::uint64_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = src + y * stride + x0 * 4;
        for (std::uint64_t x = x0; x < x1; ++x, p += 4) {
          const std::uint64_t a = p[3];
          sr += p[0] * a;
          sg += p[1] * a;
          sb += p[2] * a;
          sa += a;
        }
      }
      const std::uint64_t n = (y1 - y0) * (x1 - x0);
      std::uint8_t* o = out.data() + (j * tw + i) * 4;
      if (sa > 0) {
        o[0] = static_cast<std::uint8_t>(sr / sa);
        o[1] = static_cast<std::uint8_t>(sg / sa);
        o[2] = static_cast<std::uint8_t>(sb / sa);
      }
      o[3] = static_cast<std::uint8_t>(sa / n);
    }
  }
  return new_image_data(std::move(out), static_cast<std::uint32_t>(tw),
                        static_cast<std::uint32_t>(th));
}

std::shared_ptr<const Pixmap> image_pixmap(const ImageData& image) {
  if (image.pixmap_cache) return image.pixmap_cache;
  if (image.width == 0 || image.height == 0) return nullptr;
  if (image.width > kMaxPixmapWidth ||
      image.pixels.size() != std::uint64_t{image.width} * image.height * 4)
    return nullptr;
  auto pixmap = std::make_shared<Pixmap>();
  pixmap->rgba = image.pixels;
  pixmap->width = image.width;
  pixmap->height = image.height;
  std::uint8_t* p = pixmap->rgba.data();
  for (std::size_t i = 0; i < pixmap->rgba.size(); i += 4) {
    const unsigned a = p[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      p[i + c] = static_cast<std::uint8_t>((p[i + c] * a + 127) / 255);
  }
  image.pixmap_cache = pixmap;
  return pixmap;
}

}  // namespace ofd::render
