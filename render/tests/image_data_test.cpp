// Decoded images: opacity, box-filter reduction and the premultiplied memo.
#include "render/image/image_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ofd::render::image_data_test {
namespace {

ImageData filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), px.begin(), px.end());
  return new_image_data(std::move(bytes), w, h);
}

struct AlphaCase {
  const char* what;
  double alpha;
  std::uint8_t in_alpha;
  std::uint8_t out_alpha;
};

TEST(ImageAlpha, ScalesTheAlphaByteOnly) {
  const AlphaCase cases[] = {
      {"1.0 keeps the image", 1.0, 200, 200},
      {"2.0 keeps the image", 2.0, 200, 200},
      {"0.5 is factor 128: 255 -> 128", 0.5, 255, 128},
      {"0.5 floors: 3 -> 1", 0.5, 3, 1},
      {"negative is 0", -1.0, 255, 0},
      {"NaN is 0", std::nan(""), 255, 0},
  };
  for (const auto& c : cases) {
    ImageData out = apply_image_alpha(filled(2, 1, {10, 20, 30, c.in_alpha}), c.alpha);
    ASSERT_EQ(out.pixels.size(), 8u) << c.what;
    EXPECT_EQ(out.pixels[3], c.out_alpha) << c.what;
    EXPECT_EQ(out.pixels[7], c.out_alpha) << c.what;
    EXPECT_EQ(out.pixels[0], 10) << c.what;
    EXPECT_EQ(out.pixels[2], 30) << c.what;
  }
}

TEST(ImageResample, AveragesBlocksAndNeverEnlarges) {
  // 4 x 4 with a distinct value per 2 x 2 quadrant.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t v = static_cast<std::uint8_t>((y / 2) * 2 + (x / 2)) * 60;
      px.insert(px.end(), {v, v, v, 255});
    }
  ImageData img = new_image_data(px, 4, 4);
  ImageData half = resample_image(img, 2, 2);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 2u);
  EXPECT_EQ(half.pixels[0], 0);
  EXPECT_EQ(half.pixels[4], 60);
  EXPECT_EQ(half.pixels[8], 120);
  EXPECT_EQ(half.pixels[12], 180);

  ImageData same = resample_image(img, 8, 8);
  EXPECT_EQ(same.width, 4u);
  EXPECT_EQ(same.pixels, img.pixels);

  ImageData one = resample_image(img, 0, 0);
  EXPECT_EQ(one.width, 1u);
  EXPECT_EQ(one.height, 1u);
}

TEST(ImageResample, TransparentPixelsDoNotDarken) {
  ImageData img = new_image_data({255, 0, 0, 255, 0, 0, 255, 0}, 2, 1);
  ImageData out = resample_image(img, 1, 1);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{255, 0, 0, 127}));
}

TEST(ImageResample, UnevenBlocksCoverEverySourcePixel) {
  // 3 -> 2 columns: blocks [0, 2) and [1, 3) overlap in the middle column.
  ImageData img = new_image_data({0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}, 3, 1);
  ImageData out = resample_image(img, 2, 1);
  EXPECT_EQ(out.pixels[0], 45);
  EXPECT_EQ(out.pixels[4], 135);
}

TEST(ImagePixmap, PremultipliesOnceAndSharesTheHandle) {
  ImageData img = new_image_data({200, 100, 50, 128, 1, 2, 3, 255}, 2, 1);
  auto first = image_pixmap(img);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rgba, (std::vector<std::uint8_t>{100, 50, 25, 128, 1, 2, 3, 255}));
  EXPECT_EQ(image_pixmap(img), first);
  // A copy shares the memo.
  EXPECT_EQ(image_pixmap(clone_image_data(img)), first);
}

TEST(ImagePixmap, NoneForEmptyOrInconsistentImages) {
  EXPECT_FALSE(image_pixmap(empty_image_data()));
  EXPECT_FALSE(image_pixmap(new_image_data({1, 2, 3}, 1, 1)));  // short buffer
  EXPECT_FALSE(image_pixmap(new_image_data({}, 536'870'912, 1)));  // too wide
}

}  // namespace
}  // namespace ofd::render::image_data_test
