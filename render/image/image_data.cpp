// Decoded images: copies, opacity, box-filter reduction and the
// premultiplied memo. All arithmetic is on integers; sums of one block fit
// 64 bits for any image the decode cap admits.
#include "render/image/image_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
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

namespace {

// floor(x / n) for 0 <= x <= 255 * n by a multiplication and a shift
// (Granlund and Montgomery): with l = ceil(log2 n) and m = ceil(2^(24 + l) /
// n), floor(x * m / 2^(24 + l)) = floor(x / n) for every x < 2^24, and
// 255 * n < 2^24 for every n below 2^16. Larger blocks are divided plainly;
// their sums cost far more than the division.
class BlockDivider {
 public:
  explicit BlockDivider(std::uint64_t n) : n_(n) {
    if (n_ >= kLimit) return;
    unsigned l = 0;
    while ((std::uint64_t{1} << l) < n_) ++l;
    shift_ = 24 + l;
    m_ = ((std::uint64_t{1} << shift_) + n_ - 1) / n_;
  }
  std::uint64_t operator()(std::uint64_t x) const { return n_ < kLimit ? (x * m_) >> shift_ : x / n_; }

 private:
  static constexpr std::uint64_t kLimit = 1u << 16;
  std::uint64_t n_;
  std::uint64_t m_ = 0;
  unsigned shift_ = 0;
};

}  // namespace

void resample_image_rows(const ImageData& image, std::uint32_t w, std::uint32_t h,
                         const std::function<void(std::uint32_t, const std::uint8_t*)>& row) {
  const std::uint64_t sw = std::max<std::uint32_t>(image.width, 1);
  const std::uint64_t sh = std::max<std::uint32_t>(image.height, 1);
  const std::uint64_t tw = w == 0 ? 1 : std::min<std::uint64_t>(w, sw);
  const std::uint64_t th = h == 0 ? 1 : std::min<std::uint64_t>(h, sh);
  const std::uint8_t* src = image.pixels.data();
  const std::uint64_t stride = std::uint64_t{image.width} * 4;
  if (tw == sw && th == sh) {
    for (std::uint32_t j = 0; j < th; ++j) row(j, src + j * stride);
    return;
  }
  std::vector<std::uint8_t> out(tw * 4, 0);
  // Block edges: floor(s * i / t) to ceil(s * (i + 1) / t), at least one
  // source pixel wide.
  auto span_of = [](std::uint64_t s, std::uint64_t t, std::uint64_t i) {
    const std::uint64_t lo = s * i / t;
    const std::uint64_t hi_ceil = (s * (i + 1) + t - 1) / t;
    return std::pair{lo, std::min(s, std::max(hi_ceil, lo + 1))};
  };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cols(tw);
  for (std::uint64_t i = 0; i < tw; ++i) cols[i] = span_of(sw, tw, i);
  // Source rows whose every pixel is opaque: there the colour weighted by
  // alpha is the plain average (255 * sum / (255 * n) = sum / n) and the
  // alpha 255.
  std::vector<bool> opaque_row(sh);
  for (std::uint64_t y = 0; y < sh; ++y) {
    const std::uint8_t* p = src + y * stride;
    unsigned all = 255;
    for (std::uint64_t x = 0; x < sw; ++x) all &= p[4 * x + 3];
    opaque_row[y] = all == 255;
  }
  // A column span is one of a few widths (floor(s / t) to floor(s / t) + 2
  // and the edges'): each column's index among them, and per row of blocks
  // a divider for each width times the row's block height.
  std::vector<std::uint64_t> widths;
  std::vector<std::uint8_t> width_index(tw);
  for (std::uint64_t i = 0; i < tw; ++i) {
    const std::uint64_t wide = cols[i].second - cols[i].first;
    std::size_t k = 0;
    while (k < widths.size() && widths[k] != wide) ++k;
    if (k == widths.size()) widths.push_back(wide);
    width_index[i] = static_cast<std::uint8_t>(std::min<std::size_t>(k, 255));
  }
  const bool few_widths = widths.size() <= 255;
  std::vector<BlockDivider> dividers;
  for (std::uint64_t j = 0; j < th; ++j) {
    const auto [y0, y1] = span_of(sh, th, j);
    bool opaque = true;
    for (std::uint64_t y = y0; y < y1 && opaque; ++y) opaque = opaque_row[y];
    if (opaque && few_widths) {
      dividers.clear();
      for (const std::uint64_t wide : widths) dividers.emplace_back((y1 - y0) * wide);
    }
    for (std::uint64_t i = 0; i < tw; ++i) {
      const auto [x0, x1] = cols[i];
      const std::uint64_t n = (y1 - y0) * (x1 - x0);
      std::uint8_t* o = out.data() + i * 4;
      if (opaque) {
        std::uint64_t sr = 0, sg = 0, sb = 0;
        for (std::uint64_t y = y0; y < y1; ++y) {
          const std::uint8_t* p = src + y * stride + x0 * 4;
          for (std::uint64_t x = x0; x < x1; ++x, p += 4) {
            sr += p[0];
            sg += p[1];
            sb += p[2];
          }
        }
        if (few_widths) {
          const BlockDivider& divide = dividers[width_index[i]];
          o[0] = static_cast<std::uint8_t>(divide(sr));
          o[1] = static_cast<std::uint8_t>(divide(sg));
          o[2] = static_cast<std::uint8_t>(divide(sb));
        } else {
          o[0] = static_cast<std::uint8_t>(sr / n);
          o[1] = static_cast<std::uint8_t>(sg / n);
          o[2] = static_cast<std::uint8_t>(sb / n);
        }
        o[3] = 255;
        continue;
      }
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
      o[0] = o[1] = o[2] = 0;
      if (sa > 0) {
        o[0] = static_cast<std::uint8_t>(sr / sa);
        o[1] = static_cast<std::uint8_t>(sg / sa);
        o[2] = static_cast<std::uint8_t>(sb / sa);
      }
      o[3] = static_cast<std::uint8_t>(sa / n);
    }
    row(static_cast<std::uint32_t>(j), out.data());
  }
}

ImageData resample_image(const ImageData& image, std::uint32_t w, std::uint32_t h) {
  const std::uint64_t sw = std::max<std::uint32_t>(image.width, 1);
  const std::uint64_t sh = std::max<std::uint32_t>(image.height, 1);
  const std::uint64_t tw = w == 0 ? 1 : std::min<std::uint64_t>(w, sw);
  const std::uint64_t th = h == 0 ? 1 : std::min<std::uint64_t>(h, sh);
  if (tw == sw && th == sh) return clone_image_data(image);
  std::vector<std::uint8_t> out(tw * th * 4);
  resample_image_rows(image, w, h, [&](std::uint32_t j, const std::uint8_t* rgba) {
    std::copy_n(rgba, tw * 4, out.data() + j * tw * 4);
  });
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
