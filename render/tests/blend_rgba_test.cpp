// Blend compositing of RGBA images: the mode names, premultiplication, the
// composite under each mode's formula, and the crop.
#include "render/blend/blend_rgba.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace ofd::render::blend_rgba_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Px = std::array<std::uint8_t, 4>;

// Builds w x h copies of one RGBA pixel, four bytes each, so that a blend of two such images has a
// single expected colour everywhere.
Bytes filled(std::uint32_t w, std::uint32_t h, Px p) {
  Bytes out;
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(BlendMode, ParsesPdfNames) {
  struct Case {
    const char* name;
    // No value means the name must be refused, which differs from an empty name: that one must
    // give Normal.
    std::optional<BlendMode> want;
  };
  const Case cases[] = {
      {"Normal", BlendMode::Normal},
      {"Compatible", BlendMode::Normal},
      {"Multiply", BlendMode::Multiply},
      {"Screen", BlendMode::Screen},
      {"Overlay", BlendMode::Overlay},
      {"Darken", BlendMode::Darken},
      {"Lighten", BlendMode::Lighten},
      {"ColorDodge", BlendMode::ColorDodge},
      {"ColorBurn", BlendMode::ColorBurn},
      {"HardLight", BlendMode::HardLight},
      {"SoftLight", BlendMode::SoftLight},
      {"Difference", BlendMode::Difference},
      {"Exclusion", BlendMode::Exclusion},
      {"Hue", BlendMode::Hue},
      {"Saturation", BlendMode::Saturation},
      {"Color", BlendMode::Color},
      {"Luminosity", BlendMode::Luminosity},
      {"/Multiply", BlendMode::Multiply},            // one leading slash
      {"//Multiply", BlendMode::Multiply},           // every leading slash goes
      {" \tMultiply\n", BlendMode::Multiply},        // blanks around
      {"\u3000/Screen\u00a0", BlendMode::Screen},    // Unicode white space, then the slash
      {"", BlendMode::Normal},                       // empty name
      {"/", BlendMode::Normal},                      // a lone slash
      {"multiply", std::nullopt},                    // case matters
      {"/ Multiply", std::nullopt},                  // blank after the slash stays
      {"Multiply/", std::nullopt},                   // only leading slashes go
      {"HSLHue", std::nullopt},                      // not a PDF name
  };
  // The name is printed between quotes so that a failing row with blanks or an empty name can
  // still be recognised.
  for (const auto& c : cases) EXPECT_EQ(parse_blend_mode(c.name), c.want) << '"' << c.name << '"';
}

TEST(BlendRgba, PremultiplyRoundsAndChecksTheSize) {
  // Three pixels cover the alpha cases. With alpha 128, 200 * 128 / 255 is 100.4 and gives 100,
  // while 100 gives 50 and 50 gives 25; alpha 255 leaves the colour as it is, and alpha 0 clears
  // it.
  auto pm = premultiply_rgba(Bytes{200, 100, 50, 128, 9, 8, 7, 255, 9, 8, 7, 0}, 3, 1);
  ASSERT_TRUE(pm.has_value());
  EXPECT_EQ(pm->rgba, (Bytes{100, 50, 25, 128, 9, 8, 7, 255, 0, 0, 0, 0}));
  EXPECT_EQ(pm->width, 3u);
  EXPECT_FALSE(premultiply_rgba(Bytes{}, 0, 1).has_value()) << "zero width";
  EXPECT_FALSE(premultiply_rgba(Bytes(4, 0), 1, 0).has_value()) << "zero height";
  // A 2 x 1 image needs exactly 8 bytes, so both 7 and 12 must be refused.
  EXPECT_FALSE(premultiply_rgba(Bytes(7, 0), 2, 1).has_value()) << "a byte short";
  EXPECT_FALSE(premultiply_rgba(Bytes(12, 0), 2, 1).has_value()) << "a pixel too many";
}

TEST(BlendRgba, ModesFollowThePdfFormulas) {
  struct Case {
    const char* what;
    BlendMode mode;
    // All three pixels hold plain, not premultiplied, colour: the row with a transparent source
    // expects 200, 100, 50 back at alpha 128.
    Px backdrop, source, want;
  };
  // Multiply on the first channel is 200 * 100 / 255 = 78.4, so 78, and Exclusion is 200 + 100 - 2
  // * 78.4 = 143. In the half-opaque rows the source weighs 128 / 255 = 0.502: under Multiply the
  // blue channel blends to 0 and keeps 0.498 * 255 = 127 of the backdrop, while under Screen the
  // red channel becomes 0.502 * 255 = 128.
  const Case cases[] = {
      {"Multiply: B * S", BlendMode::Multiply, {200, 100, 50, 255}, {100, 200, 255, 255}, {78, 78, 50, 255}},
      {"Screen: B + S - B * S", BlendMode::Screen, {200, 100, 50, 255}, {100, 200, 255, 255}, {222, 222, 255, 255}},
      {"Multiply, half-opaque red over blue", BlendMode::Multiply, {0, 0, 255, 255}, {255, 0, 0, 128},
       {0, 0, 127, 255}},
      {"Screen, half-opaque red over blue", BlendMode::Screen, {0, 0, 255, 255}, {255, 0, 0, 128},
       {128, 0, 255, 255}},
      {"Multiply over nothing is the source", BlendMode::Multiply, {0, 0, 0, 0}, {100, 200, 255, 255},
       {100, 200, 255, 255}},
      {"Normal is source-over", BlendMode::Normal, {0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
      {"Darken: the smaller", BlendMode::Darken, {200, 100, 50, 255}, {100, 200, 255, 255}, {100, 100, 50, 255}},
      {"Lighten: the larger", BlendMode::Lighten, {200, 100, 50, 255}, {100, 200, 255, 255}, {200, 200, 255, 255}},
      {"Difference: |B - S|", BlendMode::Difference, {200, 100, 50, 255}, {100, 200, 255, 255},
       {100, 100, 205, 255}},
      {"Exclusion: B + S - 2 B S", BlendMode::Exclusion, {200, 100, 50, 255}, {100, 200, 255, 255},
       {143, 143, 205, 255}},
      {"a transparent source leaves the backdrop", BlendMode::Multiply, {200, 100, 50, 128}, {9, 9, 9, 0},
       {200, 100, 50, 128}},
      {"a transparent result is 0, 0, 0, 0", BlendMode::Screen, {200, 100, 50, 0}, {9, 9, 9, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto out = blend_rgba(filled(3, 2, c.backdrop), filled(3, 2, c.source), 3, 2, c.mode);
    ASSERT_TRUE(out.has_value()) << c.what;
    // The size is asserted, not just expected, because the loop below reads bytes 20 to 23. Those
    // are the last of the six pixels, and each channel may be off by one for rounding.
    ASSERT_EQ(out->size(), 24u) << c.what;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_LE(std::abs(int((*out)[20 + i]) - int(c.want[i])), 1) << c.what << ", channel " << i;
  }
}

TEST(BlendRgba, TilesMeetWithoutSeams) {
  // Wider than one composite tile: every pixel is blended the same way.
  const std::uint32_t w = 2049, h = 2;
  // These are the colours of the first Multiply row above, so the expected pixel is again 78, 78,
  // 50, 255. Here the match must be exact, since a tolerance could hide a small step between
  // tiles.
  auto out = blend_rgba(filled(w, h, {200, 100, 50, 255}), filled(w, h, {100, 200, 255, 255}), w, h,
                        BlendMode::Multiply);
  ASSERT_TRUE(out.has_value());
  // Asserting stops at the first wrong pixel instead of reporting up to 4098 of them.
  for (std::size_t i = 0; i < out->size(); i += 4)
    ASSERT_EQ((Px{(*out)[i], (*out)[i + 1], (*out)[i + 2], (*out)[i + 3]}), (Px{78, 78, 50, 255})) << "pixel " << i / 4;
}

TEST(BlendRgba, MismatchedInputsGiveNoResult) {
  // Holds the right 16 bytes for 2 x 2, so each of the next two checks fails only through its
  // other image: 12 bytes are a pixel short, 20 a pixel too long.
  const Bytes good = filled(2, 2, {1, 2, 3, 255});
  EXPECT_FALSE(blend_rgba(Bytes(12, 0), good, 2, 2, BlendMode::Multiply).has_value()) << "short backdrop";
  EXPECT_FALSE(blend_rgba(good, Bytes(20, 0), 2, 2, BlendMode::Multiply).has_value()) << "long source";
  // Empty buffers do match a size of 0 x 0, so this result can only come from refusing the zero
  // size itself.
  EXPECT_FALSE(blend_rgba(Bytes{}, Bytes{}, 0, 0, BlendMode::Normal).has_value()) << "zero size";
}

TEST(BlendRgba, CropClampsToTheImage) {
  // 3 x 2 pixels whose bytes are all their own index.
  Bytes img;
  // The rows read 0 1 2 and 3 4 5, so the bytes of a crop tell which pixels were taken: the 2 x 2
  // rectangle at (1, 0) must hold 1, 2, 4 and 5.
  for (std::uint8_t p = 0; p < 6; ++p) img.insert(img.end(), {p, p, p, p});
  struct Case {
    const char* what;
    std::uint32_t x, y, w, h;
    // A rectangle that starts outside the image or has no area must give no value, not an empty
    // buffer.
    std::optional<Bytes> want;
  };
  const Case cases[] = {
      {"inner rectangle", 1, 0, 2, 2, Bytes{1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 5, 5, 5, 5}},
      {"x = width - 1, w = 10: one column", 2, 0, 10, 2, Bytes{2, 2, 2, 2, 5, 5, 5, 5}},
      {"h clamped to the last row", 0, 1, 1, 9, Bytes{3, 3, 3, 3}},
      {"x = width: none", 3, 0, 1, 1, std::nullopt},
      {"y = height: none", 0, 2, 1, 1, std::nullopt},
      {"w = 0: none", 0, 0, 0, 1, std::nullopt},
      {"h = 0: none", 0, 0, 1, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(crop_rgba(img, 3, 2, c.x, c.y, c.w, c.h), c.want) << c.what;
  // The rectangle is valid here, so only the byte count can cause the refusal: 20 bytes against
  // the 24 needed.
  EXPECT_FALSE(crop_rgba(Bytes(20, 0), 3, 2, 0, 0, 1, 1).has_value()) << "byte count not 3 x 2 x 4";
}

}  // namespace
}  // namespace ofd::render::blend_rgba_test
