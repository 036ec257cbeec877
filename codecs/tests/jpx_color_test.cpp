// Sample scaling and the component-to-RGBA conversion on OpenJPEG image
// records filled in directly, so that every colour space, alpha placement
// and precision can be set without an encoder.
#include "codecs/jpx/detail/jpx_color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ofd::codecs::jpx_color_test {
namespace {

// One scaling check: `sample` is read as a `prec`-bit integer, signed when `sgnd` is set, and
// `expected` is its value on the 0 to 255 scale.
struct ScaleCase {
  std::int32_t sample;
  std::uint32_t prec;
  bool sgnd;
  std::uint8_t expected;
};

// GoogleTest finds this overload through the namespace of `ScaleCase`, so it has to stay beside
// the type; without it a failing case would be shown as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.sample << " at " << c.prec << (c.sgnd ? " bits signed" : " bits");
}

class JpxScaleSample : public testing::TestWithParam<ScaleCase> {};

TEST_P(JpxScaleSample, MapsOntoEightBits) {
  const ScaleCase& c = GetParam();
  // The `int{}` casts make a failure print numbers, where a `std::uint8_t` would be shown as a
  // character.
  EXPECT_EQ(int{scale_sample(c.sample, c.prec, c.sgnd)}, int{c.expected});
  // The same expectation goes through the prepared scaler, so the function and the object cannot
  // drift apart unnoticed.
  EXPECT_EQ(int{SampleScaler(c.prec, c.sgnd)(c.sample)}, int{c.expected});
}

// The expected values follow from shifting a signed sample up by half the range, then scaling by
// 255 / (2^prec - 1) and rounding to nearest. At 12 bits 2047 gives 127.47, so 127, and 2048 gives
// 127.53, so 128. A signed 1-bit sample is -1 or 0, which shifts to 0 or 1 and so gives 0 or 255.
INSTANTIATE_TEST_SUITE_P(
    Samples, JpxScaleSample,
    testing::Values(
        // signed 8-bit: shifted up by 128
        ScaleCase{-128, 8, true, 0}, ScaleCase{127, 8, true, 255}, ScaleCase{0, 8, true, 128},
        // unsigned 12-bit
        ScaleCase{4095, 12, false, 255}, ScaleCase{2048, 12, false, 128},
        ScaleCase{2047, 12, false, 127}, ScaleCase{0, 12, false, 0},
        // signed 12-bit
        ScaleCase{-2048, 12, true, 0}, ScaleCase{2047, 12, true, 255},
        // 1-bit, both kinds
        ScaleCase{1, 1, false, 255}, ScaleCase{0, 1, false, 0}, ScaleCase{-1, 1, true, 0},
        ScaleCase{0, 1, true, 255},
        // rounding to nearest at 16 bits: 128 * 255 / 65535 = 0.498, 129 -> 0.502
        ScaleCase{128, 16, false, 0}, ScaleCase{129, 16, false, 1}, ScaleCase{257, 16, false, 1},
        ScaleCase{65535, 16, false, 255},
        // precisions beyond the lookup table
        ScaleCase{(1 << 16), 17, false, 128}, ScaleCase{0x7FFFFFFF, 31, false, 255},
        ScaleCase{1 << 30, 31, false, 128}, ScaleCase{-(1 << 30), 31, true, 0},
        ScaleCase{(1 << 30) - 1, 31, true, 255},
        // out-of-range samples are held to the precision's range
        ScaleCase{300, 8, false, 255}, ScaleCase{-5, 8, false, 0}, ScaleCase{200, 8, true, 255},
        ScaleCase{-200, 8, true, 0}, ScaleCase{70000, 16, false, 255},
        ScaleCase{-70000, 16, true, 0}, ScaleCase{-1, 31, false, 0}));

// The lookup table must agree with the arithmetic for every sample of every
// tabled precision, including samples outside the range.
TEST(JpxSampleScaler, TableAgreesWithArithmetic) {
  for (std::uint32_t prec = kJpxMinPrecision; prec <= 16; ++prec) {
    for (const bool sgnd : {false, true}) {
      const SampleScaler scale(prec, sgnd);
      // The span is twice what a signed sample needs, so one loop covers both kinds and passes
      // both ends of their ranges. At 8 bits it runs from -258 to 258, against 0 to 255 unsigned
      // and -128 to 127 signed.
      const std::int32_t span = std::int32_t{1} << prec;
      for (std::int32_t s = -span - 2; s <= span + 2; ++s) {
        // ASSERT rather than EXPECT ends the test at the first mismatch; a wrong table could
        // otherwise report over a hundred thousand failures at 16 bits.
        ASSERT_EQ(scale(s), scale_sample(s, prec, sgnd)) << s << " at " << prec << " " << sgnd;
      }
    }
  }
}

// One image component. The defaults describe an unsigned 8-bit colour channel, so a case spells
// out only what differs; a nonzero `alpha` marks the component as opacity.
struct Comp {
  std::vector<std::int32_t> samples;  // one per pixel of a one-row image
  std::uint32_t prec = 8;
  bool sgnd = false;
  std::uint16_t alpha = 0;
};

// An empty `expected` means that the conversion must refuse the image, which is different from
// returning no pixels.
struct ConvertCase {
  std::string name;
  OPJ_COLOR_SPACE color_space;
  std::vector<Comp> comps;
  std::optional<std::vector<std::uint8_t>> expected;  // RGBA of every pixel
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.name;
}

// Lets `std::unique_ptr` free the image together with its component buffers, also when an
// assertion leaves the test early.
struct ImageRelease {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// Builds a one-row image without subsampling. Each component of the case needs at least `width`
// samples, since the copy below reads that many without checking.
std::unique_ptr<opj_image_t, ImageRelease> image_from(const ConvertCase& c, std::uint32_t width) {
  std::vector<opj_image_cmptparm_t> params(c.comps.size());
  for (std::size_t k = 0; k < c.comps.size(); ++k) {
    params[k] = opj_image_cmptparm_t{};
    params[k].dx = 1;
    params[k].dy = 1;
    params[k].w = width;
    params[k].h = 1;
    params[k].prec = c.comps[k].prec;
    params[k].sgnd = c.comps[k].sgnd ? 1 : 0;
  }
  std::unique_ptr<opj_image_t, ImageRelease> image(
      opj_image_create(static_cast<OPJ_UINT32>(params.size()), params.data(), c.color_space));
  // `opj_image_create` sets up the components but not the image's extent on the reference grid, so
  // the far corner is set here.
  image->x1 = width;
  image->y1 = 1;
  for (std::size_t k = 0; k < c.comps.size(); ++k) {
    // The creation parameters have no alpha field, so the flag can be set only once the component
    // exists.
    image->comps[k].alpha = c.comps[k].alpha;
    for (std::uint32_t i = 0; i < width; ++i) image->comps[k].data[i] = c.comps[k].samples[i];
  }
  return image;
}

using Rgba = std::vector<std::uint8_t>;

// Four components are the intricate cases. CMYK uses all four as ink whatever their flags;
// otherwise the first flagged component is alpha, or the last one when none is flagged, and the
// rest become R, G and B in order. So 10, 40 (flagged), 20, 30 (flagged) gives 10, 20, 30, 40.
std::vector<ConvertCase> convert_cases() {
  const auto u8 = [](std::vector<std::int32_t> s) { return Comp{std::move(s)}; };
  const auto alpha = [](std::vector<std::int32_t> s) { return Comp{std::move(s), 8, false, 1}; };
  const auto u12 = [](std::vector<std::int32_t> s) { return Comp{std::move(s), 12}; };
  const OPJ_COLOR_SPACE sycc = OPJ_CLRSPC_SYCC;
  const OPJ_COLOR_SPACE cmyk = OPJ_CLRSPC_CMYK;
  const OPJ_COLOR_SPACE none = OPJ_CLRSPC_UNSPECIFIED;
  return {
      {"grey_pixels_in_order",
       none,
       {u8({0, 77, 255})},
       Rgba{0, 0, 0, 255, 77, 77, 77, 255, 255, 255, 255, 255}},
      {"grey_signed",
       OPJ_CLRSPC_GRAY,
       {Comp{{-128, 127}, 8, true}},
       Rgba{0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey_alpha_flag_is_still_grey", none, {alpha({9})}, Rgba{9, 9, 9, 255}},
      {"rgb",
       OPJ_CLRSPC_SRGB,
       {u8({10, 1}), u8({20, 2}), u8({30, 3})},
       Rgba{10, 20, 30, 255, 1, 2, 3, 255}},
      {"three_grey_components_are_rgb",
       OPJ_CLRSPC_GRAY,
       {u8({10}), u8({20}), u8({30})},
       Rgba{10, 20, 30, 255}},
      {"rgb_mixed_precisions",
       none,
       {u12({4095}), Comp{{1}, 1}, Comp{{0}, 8, true}},
       Rgba{255, 255, 128, 255}},
      {"sycc_neutral", sycc, {u8({128}), u8({128}), u8({128})}, Rgba{128, 128, 128, 255}},
      {"sycc_strong_chroma_clamps", sycc, {u8({0}), u8({255}), u8({255})}, Rgba{178, 0, 225, 255}},
      // cb = cr = -128: the shift floors (G 236; truncation would give 235)
      {"sycc_negative_chroma_floors", sycc, {u8({100}), u8({0}), u8({0})}, Rgba{0, 236, 0, 255}},
      {"sycc_mixed", sycc, {u8({200}), u8({100}), u8({150})}, Rgba{230, 194, 150, 255}},
      {"sycc_12_bit", sycc, {u12({4095}), u12({2048}), u12({2048})}, Rgba{255, 255, 255, 255}},
      {"eycc_neutral",
       OPJ_CLRSPC_EYCC,
       {u8({128}), u8({128}), u8({128})},
       Rgba{128, 128, 128, 255}},
      {"cmyk_no_ink", cmyk, {u8({0}), u8({0}), u8({0}), u8({0})}, Rgba{255, 255, 255, 255}},
      {"cmyk_full_black", cmyk, {u8({0}), u8({0}), u8({0}), u8({255})}, Rgba{0, 0, 0, 255}},
      {"cmyk_cyan", cmyk, {u8({255}), u8({0}), u8({0}), u8({0})}, Rgba{0, 255, 255, 255}},
      // (255 - 100) * (255 - 50) / 255 = 124.6 -> 125
      {"cmyk_mixed", cmyk, {u8({100}), u8({0}), u8({255}), u8({50})}, Rgba{125, 205, 0, 255}},
      {"cmyk_ignores_alpha_flag",
       cmyk,
       {u8({0}), u8({0}), u8({0}), alpha({0})},
       Rgba{255, 255, 255, 255}},
      {"four_without_flag_is_rgba",
       none,
       {u8({10}), u8({20}), u8({30}), u8({40})},
       Rgba{10, 20, 30, 40}},
      {"alpha_flag_first",
       OPJ_CLRSPC_SRGB,
       {alpha({40}), u8({10}), u8({20}), u8({30})},
       Rgba{10, 20, 30, 40}},
      {"first_of_two_alpha_flags",
       none,
       {u8({10}), alpha({40}), u8({20}), alpha({30})},
       Rgba{10, 20, 30, 40}},
      {"alpha_scaled",
       none,
       {u8({1}), u8({2}), u8({3}), Comp{{1}, 1, false, 1}},
       Rgba{1, 2, 3, 255}},
      {"two_components", none, {u8({1}), alpha({2})}, std::nullopt},
      {"five_components", none, {u8({1}), u8({2}), u8({3}), u8({4}), u8({5})}, std::nullopt},
  };
}

class JpxConvert : public testing::TestWithParam<ConvertCase> {};

TEST_P(JpxConvert, GivesRgba) {
  const ConvertCase& c = GetParam();
  // The first component sets the width, so a case needs at least one component and equally long
  // sample lists.
  const auto width = static_cast<std::uint32_t>(c.comps[0].samples.size());
  const auto image = image_from(c, width);
  ASSERT_TRUE(image);
  // Compares whole optionals, so a refusal matches only an empty expectation and a wrong pixel
  // count fails as well.
  EXPECT_EQ(rgba_from_components(*image, width, 1), c.expected);
}

// The case name becomes part of the test name, so it must be unique in the list and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, JpxConvert, testing::ValuesIn(convert_cases()),
                         [](const testing::TestParamInfo<ConvertCase>& p) { return p.param.name; });

}  // namespace
}  // namespace ofd::codecs::jpx_color_test
