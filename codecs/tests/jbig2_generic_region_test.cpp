// Arithmetic generic regions: round trips through the test encoder in all
// four templates, with and without typical prediction, with nominal and
// moved AT pixels; and the procedure's own edge rules.
#include <gtest/gtest.h>

#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/tests/jbig2_test_streams.h"

namespace jbig2_generic_region_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::encode_generic;
using jbig2_test::random_bitmap;
using jbig2_test::same_pixels;

struct GenericCase {
  const char* name;
  unsigned gb_template;
  bool tpgdon;
  std::vector<AtPixel> at;  // empty: the nominal positions
  std::uint32_t width;
  std::uint32_t height;
};

class GenericRoundTrip : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericRoundTrip, DecodesWhatWasEncoded) {
  const GenericCase& k = GetParam();
  const auto at = k.at.empty() ? nominal_at_pixels(k.gb_template) : k.at;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const Jbig2Bitmap image = random_bitmap(k.width, k.height, seed);
    const auto coded = encode_generic(image, k.gb_template, k.tpgdon, at);
    GenericRegionParams params{k.width, k.height, k.gb_template, k.tpgdon, at};
    const Jbig2Bitmap got = decode_generic_region(coded, params);
    EXPECT_TRUE(same_pixels(got, image)) << "seed " << seed;
    EXPECT_EQ(got.stride, (k.width + 7) / 8);
  }
}

// Moved AT pixels keep the bits T.88 gives them; with typical prediction the
// prediction context then still shares its state with the same pattern the
// encoder uses. Widths that are not multiples of 8 and tiny regions check
// the window edges.
INSTANTIATE_TEST_SUITE_P(
    Jbig2, GenericRoundTrip,
    ::testing::Values(
        GenericCase{"t0", 0, false, {}, 61, 40}, GenericCase{"t0_tpgdon", 0, true, {}, 61, 40},
        GenericCase{"t1", 1, false, {}, 45, 33}, GenericCase{"t1_tpgdon", 1, true, {}, 45, 33},
        GenericCase{"t2", 2, false, {}, 33, 30}, GenericCase{"t2_tpgdon", 2, true, {}, 33, 30},
        GenericCase{"t3", 3, false, {}, 70, 25}, GenericCase{"t3_tpgdon", 3, true, {}, 70, 25},
        GenericCase{"t0_custom", 0, false, {{-4, -5}, {6, -7}, {-8, -9}, {10, -11}}, 64, 40},
        GenericCase{"t0_custom_tpgdon", 0, true, {{-4, -5}, {6, -7}, {-8, -9}, {10, -11}}, 64, 40},
        GenericCase{"t0_custom_same_row", 0, true, {{-7, 0}, {1, -1}, {-1, -1}, {0, -3}}, 50, 30},
        GenericCase{"t1_custom_tpgdon", 1, true, {{-5, -2}}, 47, 31},
        GenericCase{"t2_custom_tpgdon", 2, true, {{17, -2}}, 40, 31},
        GenericCase{"t3_custom_tpgdon", 3, true, {{-128, -1}}, 40, 31},
        GenericCase{"t0_far_at", 0, false, {{127, -128}, {-128, -1}, {2, -2}, {-2, -2}}, 20, 20},
        GenericCase{"one_pixel", 0, true, {}, 1, 1}, GenericCase{"one_column", 1, false, {}, 1, 17},
        GenericCase{"one_row", 3, true, {}, 77, 1}),
    [](const auto& tp) { return tp.param.name; });

TEST(Jbig2GenericRegion, AtPixelNotYetDecodedReadsZero) {
  // AT pixels at (0, 0) and to the right on the current row (and below) can
  // only read 0; the encoder codes them so, and the region decodes.
  const std::vector<AtPixel> at = {{0, 0}, {3, 0}, {-1, 1}, {-2, -2}};
  const Jbig2Bitmap image = random_bitmap(30, 20, 9);
  const auto coded = encode_generic(image, 0, false, at);
  const Jbig2Bitmap got = decode_generic_region(coded, {30, 20, 0, false, at});
  EXPECT_TRUE(same_pixels(got, image));
}

TEST(Jbig2GenericRegion, MissingAtPixelsReadZero) {
  // Fewer AT pixels than the template uses (a segment cut inside them).
  const std::vector<AtPixel> at = {{3, -1}, {-3, -1}};
  const Jbig2Bitmap image = random_bitmap(25, 12, 4);
  const auto coded = encode_generic(image, 0, true, at);
  const Jbig2Bitmap got = decode_generic_region(coded, {25, 12, 0, true, at});
  EXPECT_TRUE(same_pixels(got, image));
}

TEST(Jbig2GenericRegion, TypicalPredictionOnFirstRowGivesWhiteRow) {
  // SLTP = 1 on row 0: the row is a copy of the (white) row above it; with
  // SLTP = 0 on row 1 the prediction stays on and row 1 copies row 0 too.
  jbig2_test::MqEncoder enc;
  std::vector<MqContext> cx(65536);
  enc.encode(1, cx[0x9B25]);
  enc.encode(0, cx[0x9B25]);
  const auto coded = enc.finish();
  const Jbig2Bitmap got = decode_generic_region(coded, {16, 2, 0, true, nominal_at_pixels(0)});
  EXPECT_EQ(got.data, std::vector<std::uint8_t>(4, 0));
}

TEST(Jbig2GenericRegion, ContextArrayTooSmallGivesWhite) {
  MqDecoder d = mq_init(std::vector<std::uint8_t>{0x12, 0x34, 0x56});
  MqContexts small(1024);
  const Jbig2Bitmap got = decode_generic_mq(d, small, {9, 3, 0, false, nominal_at_pixels(0)});
  EXPECT_EQ(got.width, 9u);
  EXPECT_EQ(got.height, 3u);
  EXPECT_EQ(count_black_bits(got), 0u);
}

TEST(Jbig2GenericRegion, SharedDecoderDecodesRegionAfterRegion) {
  // A dictionary decodes symbol after symbol on one decoder and one set of
  // contexts; the second region must start where the first one ended.
  const Jbig2Bitmap a = random_bitmap(13, 9, 21);
  const Jbig2Bitmap b = random_bitmap(7, 11, 22);
  jbig2_test::MqEncoder enc;
  std::vector<MqContext> ecx(65536);
  const auto at = nominal_at_pixels(0);
  for (const Jbig2Bitmap* img : {&a, &b}) {
    for (std::uint32_t y = 0; y < img->height; ++y) {
      for (std::uint32_t x = 0; x < img->width; ++x) {
        enc.encode(pixel_at(*img, x, y), ecx[jbig2_test::generic_context(*img, x, y, 0, at)]);
      }
    }
  }
  const auto coded = enc.finish();
  MqDecoder d = mq_init(coded);
  MqContexts cx(65536);
  EXPECT_TRUE(same_pixels(decode_generic_mq(d, cx, {13, 9, 0, false, at}), a));
  EXPECT_TRUE(same_pixels(decode_generic_mq(d, cx, {7, 11, 0, false, at}), b));
}

TEST(Jbig2GenericRegion, EmptyRegionsDecodeToNothing) {
  // No columns or no rows, with typical prediction copying rows of no bytes
  // (found by mutating corpus streams).
  for (auto [w, h] : {std::pair{0u, 5u}, std::pair{5u, 0u}, std::pair{0u, 0u}}) {
    for (unsigned t = 0; t < 4; ++t) {
      const std::vector<std::uint8_t> data = {0x00, 0x00, 0x00};
      const Jbig2Bitmap got = decode_generic_region(data, {w, h, t, true, nominal_at_pixels(t)});
      EXPECT_EQ(got.width, w);
      EXPECT_EQ(got.height, h);
      EXPECT_TRUE(got.data.empty());
    }
  }
}

TEST(Jbig2GenericRegion, BeyondCapsGivesOnePixel) {
  const Jbig2Bitmap got = decode_generic_region({}, {0x100001, 1, 0, false, {}});
  EXPECT_EQ(got.width, 1u);
  EXPECT_EQ(got.height, 1u);
}

}  // namespace
}  // namespace jbig2_generic_region_test
