// Knock-out and crop of seal pictures.
#include "render/stamp/seal_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ofd::render {

namespace {

// Luminance thresholds in the 16-bit fixed point of knock_out_white: from
// 236 down the pixel fades, from 250 it is gone.
constexpr std::uint32_t kFadeFrom = 236u << 16;
constexpr std::uint32_t kGoneFrom = 250u << 16;

// Content pixels: visibly opaque and not paper white.
constexpr std::uint8_t kContentAlpha = 8;
constexpr std::uint8_t kContentBelow = 246;

}  // namespace

ImageData knock_out_white(const ImageData& image) {
  ImageData out = new_image_data(image.pixels, image.width, image.height);
  std::uint8_t* px = out.pixels.data();
  for (std::size_t i = 0; i + 4 <= out.pixels.size(); i += 4) {
    // The weights add up to 65536, so a grey of value v gives exactly v << 16, and the largest
    // sum, 255 * 65536, fits in 32 bits.
    const std::uint32_t lum = 19595u * px[i] + 38469u * px[i + 1] + 7472u * px[i + 2];
    std::uint8_t candidate = 255;
    if (lum >= kGoneFrom) {
      candidate = 0;
    } else if (lum >= kFadeFrom) {
      // Here lum >> 16 is 236 to 249, so the subtraction cannot wrap and the product fits a byte.
      // A grey of 240 gives (250 - 240) * 17 = 170.
      candidate = static_cast<std::uint8_t>((250u - (lum >> 16)) * 17u);
    }
    // Taking the minimum means alpha is never raised: a grey 240 pixel with alpha 100 keeps 100.
    px[i + 3] = std::min(px[i + 3], candidate);
  }
  return out;
}

ImageData crop_to_content(const ImageData& image) {
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  if (w == 0 || h == 0 || image.pixels.size() != w * h * 4)
    return new_image_data(image.pixels, image.width, image.height);
  // The bounds start inverted, so the first content pixel sets all four; if none is found, left
  // stays at w, above right, and the test after the loops catches it.
  std::size_t left = w, right = 0, top = h, bottom = 0;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * 4;
      // Both conditions count: a grey 249 pixel faded to alpha 17 is opaque enough but too white,
      // so it does not extend the box.
      const bool content =
          p[3] >= kContentAlpha && (p[0] < kContentBelow || p[1] < kContentBelow || p[2] < kContentBelow);
      if (!content) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (left > right) return new_image_data(image.pixels, image.width, image.height);
  // right and bottom are inclusive, hence the + 1: content in columns 3 to 7 gives a width of 5.
  const std::size_t cw = right - left + 1;
  const std::size_t ch = bottom - top + 1;
  std::vector<std::uint8_t> px;
  px.reserve(cw * ch * 4);
  for (std::size_t y = top; y <= bottom; ++y) {
    const auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>((y * w + left) * 4);
    px.insert(px.end(), from, from + static_cast<std::ptrdiff_t>(cw * 4));
  }
  return new_image_data(std::move(px), static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch));
}

}  // namespace ofd::render
