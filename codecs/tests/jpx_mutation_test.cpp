// decode_jpx on damaged variants of valid images: byte flips, cut-offs and
// spliced header fields, made by a fixed pseudo-random sequence so a failure
// replays. Whatever the damage, the call returns, and an image it gives is
// consistent with its own size. Run under the sanitizer build this is what
// catches reads past the input and bad frees on the failure paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codecs/jpx/jpx.h"
#include "codecs/limits.h"
#include "codecs/tests/jpx_encode.h"

namespace ofd::codecs::jpx_mutation_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(OPJ_CODEC_FORMAT format, std::uint32_t comps) {
  jpxtest::Picture p;
  p.width = 24;
  p.height = 20;
  p.format = format;
  p.tile_width = 16;
  p.tile_height = 16;
  for (std::uint32_t k = 0; k < comps; ++k) {
    p.comps.push_back(jpxtest::component(24, 20, [k](std::uint32_t x, std::uint32_t y) {
      return static_cast<std::int32_t>((x * 7 + y * 11 + k * 50) & 0xFF);
    }));
  }
  if (comps == 4) p.comps[3].alpha = 1;
  return jpxtest::encode(p);
}

void expect_consistent(const Bytes& bytes) {
  const std::optional<JpxImage> image = decode_jpx(bytes);
  if (!image) return;
  EXPECT_GE(image->width, 1u);
  EXPECT_GE(image->height, 1u);
  EXPECT_LE(image->width, kJpxMaxSide);
  EXPECT_LE(image->height, kJpxMaxSide);
  EXPECT_EQ(image->rgba.size(), std::size_t{image->width} * image->height * 4);
}

struct Source {
  std::string name;
  OPJ_CODEC_FORMAT format;
  std::uint32_t comps;
};

class JpxMutation : public testing::TestWithParam<Source> {};

TEST_P(JpxMutation, DamagedInputNeverBreaksTheDecoder) {
  const Bytes original = fixture(GetParam().format, GetParam().comps);
  ASSERT_FALSE(original.empty());
  std::mt19937 rng(20240611u + GetParam().comps);
  const auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes b = original;
    switch (round % 3) {
      case 0:  // a few random bytes anywhere
        for (int k = 0; k < 1 + round % 5; ++k)
          b[pick(b.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 1:  // cut off at a random point
        b.resize(pick(b.size()));
        break;
      case 2:  // a header byte set to an extreme, where lengths and sizes live
        b[pick(std::min<std::size_t>(b.size(), 160))] = (round & 4) ? 0xFF : 0x00;
        break;
    }
    expect_consistent(b);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, JpxMutation,
                         testing::Values(Source{"grey_raw", OPJ_CODEC_J2K, 1},
                                         Source{"rgb_raw", OPJ_CODEC_J2K, 3},
                                         Source{"rgba_jp2", OPJ_CODEC_JP2, 4}),
                         [](const testing::TestParamInfo<Source>& p) { return p.param.name; });

}  // namespace
}  // namespace ofd::codecs::jpx_mutation_test
