// Decoded images: opacity, box-filter reduction and the premultiplied memo.
#include "render/image/image_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ofd::render::image_data_test {
namespace {

// The pixel count is a 32-bit product, so this is for small images only.
ImageData filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), px.begin(), px.end());
  return new_image_data(std::move(bytes), w, h);
}

// One opacity to apply, with the alpha byte before and after it. The colour is the same in each
// case, so it is not a field.
struct AlphaCase {
  const char* what;
  double alpha;
  std::uint8_t in_alpha;
  std::uint8_t out_alpha;
};

// The pixels are not premultiplied, so the colour must stay as it is: scaling it too would apply
// the opacity twice. With factor 128 the results are 255 * 128 / 255 = 128 and 3 * 128 / 255 =
// 1.5, floored to 1. NaN needs its own case because it fails every ordered comparison and can slip
// through a plain clamp.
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
    // Byte 7 is the alpha of the second pixel, so a loop that stops after the first one fails
    // here.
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
      // The quadrants get 0, 60, 120 and 180. The largest still fits a byte, and each 2 x 2 block
      // holds one value, so its average is exact.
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

  // A target larger than the source gives back the source size and pixels.
  ImageData same = resample_image(img, 8, 8);
  EXPECT_EQ(same.width, 4u);
  EXPECT_EQ(same.pixels, img.pixels);

  // A zero target is raised to one pixel, so the block arithmetic never divides by zero.
  ImageData one = resample_image(img, 0, 0);
  EXPECT_EQ(one.width, 1u);
  EXPECT_EQ(one.height, 1u);
}

// Colour is weighted by alpha: red is (255 * 255 + 0 * 0) / 255 = 255, and the blue of the
// transparent pixel counts for nothing. Alpha is a plain average, 255 / 2 floored to 127.
// Unweighted colour would give a dark purple.
TEST(ImageResample, TransparentPixelsDoNotDarken) {
  ImageData img = new_image_data({255, 0, 0, 255, 0, 0, 255, 0}, 2, 1);
  ImageData out = resample_image(img, 1, 1);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{255, 0, 0, 127}));
}

TEST(ImageResample, UnevenBlocksCoverEverySourcePixel) {
  // 3 -> 2 columns: blocks [0, 2) and [1, 3) overlap in the middle column.
  ImageData img = new_image_data({0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}, 3, 1);
  ImageData out = resample_image(img, 2, 1);
  // The middle 90 counts in both blocks: (0 + 90) / 2 = 45 and (90 + 180) / 2 = 135.
  EXPECT_EQ(out.pixels[0], 45);
  EXPECT_EQ(out.pixels[4], 135);
}

// The reduction as first written: every block's colour weighted by alpha
// in 64-bit sums, divided plainly.
std::vector<std::uint8_t> reference_reduction(const ImageData& image, std::uint64_t tw, std::uint64_t th) {
  const std::uint64_t sw = image.width, sh = image.height, stride = sw * 4;
  // Source range [lo, hi) of target index i: the start is rounded down and the end up, so no
  // source pixel falls between two blocks. For s = 3, t = 2, i = 1 it gives lo = 3 / 2 = 1 and hi
  // = (6 + 1) / 2 = 3. It holds at least one pixel and ends within s; t must not be 0.
  auto span_of = [](std::uint64_t s, std::uint64_t t, std::uint64_t i) {
    const std::uint64_t lo = s * i / t;
    const std::uint64_t hi_ceil = (s * (i + 1) + t - 1) / t;
    return std::pair{lo, std::min(s, std::max(hi_ceil, lo + 1))};
  };
  std::vector<std::uint8_t> out(tw * th * 4, 0);
  for (std::uint64_t j = 0; j < th; ++j) {
    const auto [y0, y1] = span_of(sh, th, j);
    for (std::uint64_t i = 0; i < tw; ++i) {
      const auto [x0, x1] = span_of(sw, tw, i);
      // One pixel adds up to 255 * 255 = 65025 to a colour sum, so 32 bits would run out after
      // about 66000 pixels. The 255 x 255 case reduced to one pixel comes close to that.
      std::uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
      for (std::uint64_t y = y0; y < y1; ++y)
        for (std::uint64_t x = x0; x < x1; ++x) {
          const std::uint8_t* p = image.pixels.data() + y * stride + x * 4;
          sr += std::uint64_t{p[0]} * p[3], sg += std::uint64_t{p[1]} * p[3], sb += std::uint64_t{p[2]} * p[3];
          sa += p[3];
        }
      std::uint8_t* o = out.data() + (j * tw + i) * 4;
      // A fully transparent block has no weight to divide by and keeps the zero colour the buffer
      // was filled with.
      if (sa > 0) {
        o[0] = static_cast<std::uint8_t>(sr / sa);
        o[1] = static_cast<std::uint8_t>(sg / sa);
        o[2] = static_cast<std::uint8_t>(sb / sa);
      }
      o[3] = static_cast<std::uint8_t>(sa / ((y1 - y0) * (x1 - x0)));
    }
  }
  return out;
}

// Opaque rows take a shorter way (plain averages, division by a
// multiplication): every reduction still gives the pixels of the one way
// for all rows, over opaque, partly transparent and mixed images, blocks
// of one to a few hundred pixels and uneven block sizes.
TEST(ImageResample, OpaqueRowsReduceAsTheWeightedAverageDoes) {
  // A fixed seed makes each run use the same pixels. The state carries on from case to case, so
  // adding or moving a case changes the data of those after it. The byte comes from bits 16 to 23
  // because the low bits of such a generator repeat quickly.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  struct Case {
    std::uint32_t w, h;
    int transparent_every;  // 0: opaque; else one row in this many has alpha below 255
  } cases[] = {{37, 29, 0}, {37, 29, 3}, {64, 48, 1}, {300, 7, 0}, {5, 260, 2}, {255, 255, 0}};
  const std::pair<std::uint32_t, std::uint32_t> targets[] = {{1, 1}, {2, 3}, {7, 5}, {36, 28}, {17, 29},
                                                             {37, 1}, {100, 100}, {3, 200}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> px(std::size_t{c.w} * c.h * 4);
    for (std::uint32_t y = 0; y < c.h; ++y)
      for (std::uint32_t x = 0; x < c.w; ++x) {
        std::uint8_t* p = px.data() + (std::size_t{y} * c.w + x) * 4;
        p[0] = next(), p[1] = next(), p[2] = next();
        // The test for 0 must come first, as it guards the modulo. With 3, rows 0, 3, 6 and so on
        // get a random alpha; with 1, every row does.
        p[3] = c.transparent_every != 0 && y % c.transparent_every == 0 ? next() : 255;
      }
    const ImageData image = new_image_data(std::move(px), c.w, c.h);
    for (const auto& [tw, th] : targets) {
      const ImageData out = resample_image(image, tw, th);
      // A copy keeps the colour under alpha 0, where the reference writes zeros, so an image left
      // at its own size is compared with itself. The size is read from the result because a target
      // may exceed the source.
      const bool whole = out.width == c.w && out.height == c.h;  // a copy, not a reduction
      EXPECT_EQ(out.pixels, whole ? image.pixels : reference_reduction(image, out.width, out.height))
          << c.w << "x" << c.h << " to " << out.width << "x" << out.height << ", transparent rows "
          << c.transparent_every;
    }
  }
  // Every sum a block of 1 to 1000 pixels can have divides exactly.
  for (std::uint32_t n : {1u, 2u, 3u, 7u, 255u, 641u, 1000u}) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t i = 0; i < n; ++i) px.insert(px.end(), {255, static_cast<std::uint8_t>(i % 256), 0, 255});
    for (std::uint32_t low = 0; low < n; low += std::max(1u, n / 50)) {
      // Only the first pixel's red changes between rounds, so the red sum is 255 * (n - 1) + low %
      // 256. For n = 7 it runs from 1530 to 1536 and the quotient must step from 218 to 219
      // exactly at 1533, where an inexact reciprocal would be off by one.
      px[0] = static_cast<std::uint8_t>(low % 256);
      const ImageData image = new_image_data(px, n, 1);
      EXPECT_EQ(resample_image(image, 1, 1).pixels, reference_reduction(image, 1, 1)) << n << " pixels";
    }
  }
}

// Colour is multiplied by alpha / 255 and floored: 200 * 128 / 255 gives 100. Later calls must
// return the same handle, not just equal bytes.
TEST(ImagePixmap, PremultipliesOnceAndSharesTheHandle) {
  ImageData img = new_image_data({200, 100, 50, 128, 1, 2, 3, 255}, 2, 1);
  auto first = image_pixmap(img);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rgba, (std::vector<std::uint8_t>{100, 50, 25, 128, 1, 2, 3, 255}));
  EXPECT_EQ(image_pixmap(img), first);
  // A copy shares the memo.
  EXPECT_EQ(image_pixmap(clone_image_data(img)), first);
}

// Callers get no pixmap, rather than a partly filled one, when the buffer does not hold width *
// height * 4 bytes.
TEST(ImagePixmap, NoneForEmptyOrInconsistentImages) {
  EXPECT_FALSE(image_pixmap(empty_image_data()));
  EXPECT_FALSE(image_pixmap(new_image_data({1, 2, 3}, 1, 1)));  // short buffer
  EXPECT_FALSE(image_pixmap(new_image_data({}, 536'870'912, 1)));  // too wide
}

}  // namespace
}  // namespace ofd::render::image_data_test
