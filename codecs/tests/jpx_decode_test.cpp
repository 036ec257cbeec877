// decode_jpx end to end on images made with OpenJPEG's encoder in the test
// (see jpx_encode.h): the colour models and precisions that must come back
// as the expected RGBA, then damaged, over-size and unconvertible variants
// that must give nothing.
#include "codecs/jpx/jpx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/jpx/detail/jpx_precheck.h"
#include "codecs/tests/jpx_encode.h"

namespace ofd::codecs::jpx_decode_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using jpxtest::Component;
using jpxtest::encode;
using jpxtest::flat;
using jpxtest::Picture;

// The length of `s` is not checked against any picture size: encode() reads width times height
// samples, fills a shortfall with 0 and ignores extras, so a miscounted fixture still encodes.
Component samples(std::vector<std::int32_t> s, std::uint32_t prec = 8, bool sgnd = false) {
  Component c;
  c.samples = std::move(s);
  c.prec = prec;
  c.sgnd = sgnd;
  return c;
}

// Leaves the tile size at 0, so the whole image is one tile, and by default gives a raw code
// stream with no colour space.
Picture picture(std::uint32_t w, std::uint32_t h, std::vector<Component> comps,
                OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K,
                OPJ_COLOR_SPACE cs = OPJ_CLRSPC_UNSPECIFIED) {
  Picture p;
  p.width = w;
  p.height = h;
  p.comps = std::move(comps);
  p.format = format;
  p.color_space = cs;
  return p;
}

std::size_t find(const Bytes& b, const Bytes& pattern) {
  const auto it = std::search(b.begin(), b.end(), pattern.begin(), pattern.end());
  // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function with a
  // result. On a miss the result is b.size(), and a caller that then writes through at() throws
  // instead of touching memory past the end.
  EXPECT_NE(it, b.end()) << "pattern missing from the fixture";
  return static_cast<std::size_t>(it - b.begin());
}

// The encoder writes no colour-space number for CMYK or e-YCC, so those
// fixtures get it written into the colr box (its EnumCS field follows the
// box type and the METH, PREC and APPROX bytes).
Bytes with_enumcs(Bytes b, std::uint8_t enumcs) {
  const std::size_t colr = find(b, {'c', 'o', 'l', 'r'});
  // EnumCS is a 4-byte big-endian number, so skipping 4 + 3 bytes reaches its first byte and 3
  // more its lowest. Only that byte is written, which is enough for the values used here (12 and
  // 24).
  b.at(colr + 4 + 3 + 3) = enumcs;
  return b;
}

// Offset of the first SOT marker: OpenJPEG writes Lsot 10, and FF 90 cannot
// occur inside a header segment it writes before the first tile.
std::size_t first_sot(const Bytes& b) {
  return find(b, {0xFF, 0x90, 0x00, 0x0A});
}

Bytes with_psot(Bytes b, std::uint32_t psot) {
  // Psot follows the SOT marker, Lsot and Isot, 2 bytes each.
  const std::size_t at = first_sot(b) + 6;
  // Big-endian, highest byte first: 0x10000 is written as 00 01 00 00.
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(psot >> (24 - 8 * i));
  return b;
}

// `drop` must not exceed the size of `b`, because the unsigned subtraction would wrap to a huge
// length.
Bytes cut(Bytes b, std::size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

// One opaque pixel for each level, with R = G = B. Levels are expected in 0 to 255; the casts keep
// only the low 8 bits.
Bytes grey_rgba(const std::vector<int>& levels) {
  Bytes out;
  for (const int v : levels) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                           static_cast<std::uint8_t>(v), 255});
  }
  return out;
}

// 8-bit grey gradient over several 16 x 16 tiles, each its own tile-part.
Picture tiled_gradient(OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K) {
  // 40 x 24 in 16 x 16 tiles gives 3 x 2 = 6 tiles, the right column 8 samples wide and the bottom
  // row 8 high, so partial tiles are covered too.
  Picture p =
      picture(40, 24,
              {jpxtest::component(40, 24,
                                  [](std::uint32_t x, std::uint32_t y) {
                                    // The mask matters only near the last corner: x = 39, y = 23
                                    // gives 195 + 69 = 264, which wraps to 8.
                                    return static_cast<std::int32_t>((x * 5 + y * 3) & 0xFF);
                                  })},
              format);
  p.tile_width = 16;
  p.tile_height = 16;
  return p;
}

// The same gradient as one tile.
Picture tiled_gradient_one_tile() {
  Picture p = tiled_gradient();
  // A tile width of 0 makes encode() leave tiling off.
  p.tile_width = 0;
  p.tile_height = 0;
  return p;
}

// Repeats the formula and the row order of tiled_gradient(); a change to one must be made in both.
Bytes tiled_gradient_rgba() {
  std::vector<int> levels;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) levels.push_back((x * 5 + y * 3) & 0xFF);
  }
  return grey_rgba(levels);
}

// The one tile of `b` split in two tile-parts, one of them empty (SOT and
// SOD, no data): before the data with `empty_first`, else after it.
Bytes with_empty_tile_part(const Bytes& b, bool empty_first, bool psot_0) {
  // `b` must be a raw stream with a single tile-part that ends in EOC: everything from the first
  // SOT up to the last two bytes is taken as that tile-part.
  const std::size_t sot = first_sot(b);
  // A tile-part with no data is 12 bytes of SOT segment plus 2 of SOD, so its exact Psot is 14.
  const std::uint8_t open = psot_0 ? 0 : 14;
  Bytes head(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(sot));
  Bytes tile(b.begin() + static_cast<std::ptrdiff_t>(sot), b.end() - 2);  // without EOC
  // Both parts keep tile index 0, so they have to be numbered 0 and 1 in stream order and agree on
  // a count of 2. The Psot of the full part stays valid, since its length does not change.
  tile.at(10) = empty_first ? 1 : 0;                                      // TPsot
  tile.at(11) = 2;                                                        // TNsot
  Bytes empty{0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, open, 0x00, 0x02, 0xFF, 0x93};
  empty.at(10) = empty_first ? 0 : 1;
  // With the empty part in front, an open length would take in the full part behind it, so
  // `psot_0` has no effect here.
  if (empty_first) empty.at(9) = 14;  // only the last tile-part may leave Psot open
  Bytes out = head;
  for (const Bytes* part : empty_first ? std::array{&empty, &tile} : std::array{&tile, &empty}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// `bytes` is a function so that encoding happens inside the test body. The case list is built
// while the tests are being registered, where a failed encode or a missing pattern could not be
// reported against its own case.
struct DecodeCase {
  std::string name;
  std::function<Bytes()> bytes;
  std::uint32_t width;
  std::uint32_t height;
  Bytes rgba;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failing parameter is printed as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

// Colour cases go through both containers where they can, because a raw stream carries no colour
// space and the decoder has to judge by the number of components.
std::vector<DecodeCase> decode_cases() {
  // The lambdas below capture by value because they run in the test bodies, after this function
  // has returned.
  const OPJ_CODEC_FORMAT jp2 = OPJ_CODEC_JP2;
  const auto grey6 = [] { return samples({0, 50, 100, 150, 200, 255}); };
  return {
      {"grey", [=] { return encode(picture(3, 2, {grey6()})); }, 3, 2,
       grey_rgba({0, 50, 100, 150, 200, 255})},
      {"grey_jp2", [=] { return encode(picture(3, 2, {grey6()}, jp2, OPJ_CLRSPC_GRAY)); }, 3, 2,
       grey_rgba({0, 50, 100, 150, 200, 255})},
      {"grey_signed_8_bit",
       [] {
         // Signed samples are shifted by half the range: -128 becomes 0, 0 becomes 128 and 127
         // becomes 255.
         return encode(picture(3, 1, {samples({-128, 0, 127}, 8, true)}));
       },
       3, 1, grey_rgba({0, 128, 255})},
      {"grey_12_bit",
       [] {
         // Scaled from 4095 to 255, 2048 is 127.53 and expected as 128, while 1000 is 62.27 and
         // expected as 62.
         return encode(picture(4, 1, {samples({0, 2048, 4095, 1000}, 12)}));
       },
       4, 1, grey_rgba({0, 128, 255, 62})},
      {"grey_signed_12_bit",
       [] {
         return encode(picture(3, 1, {samples({-2048, 0, 2047}, 12, true)}));
       },
       3, 1, grey_rgba({0, 128, 255})},
      {"grey_16_bit",
       [] {
         // 257 is 65535 / 255, the 16-bit value that corresponds to exactly one 8-bit step.
         return encode(picture(3, 1, {samples({0, 257, 65535}, 16)}));
       },
       3, 1, grey_rgba({0, 1, 255})},
      {"rgb",
       [] {
         return encode(picture(2, 1, {samples({10, 200}), samples({20, 100}), samples({30, 0})}));
       },
       2, 1, Bytes{10, 20, 30, 255, 200, 100, 0, 255}},
      {"rgb_jp2",
       [=] {
         return encode(picture(2, 1, {samples({10, 200}), samples({20, 100}), samples({30, 0})},
                               jp2, OPJ_CLRSPC_SRGB));
       },
       2, 1, Bytes{10, 20, 30, 255, 200, 100, 0, 255}},
      {"rgb_12_bit",
       [] {
         return encode(picture(1, 1, {samples({4095}, 12), samples({2048}, 12), samples({0}, 12)}));
       },
       1, 1, Bytes{255, 128, 0, 255}},
      {"sycc_jp2",
       [=] {
         // The first pixel has neutral chroma and stays grey. The second has Cb - 128 = -28 and Cr
         // - 128 = 22, and the expected values match chroma terms rounded down: red 200 + 30 (from
         // 30.8), green 200 - 6 (from 6.07), blue 200 - 50 (from -49.6).
         return encode(picture(2, 1,
                               {samples({128, 200}), samples({128, 100}), samples({128, 150})}, jp2,
                               OPJ_CLRSPC_SYCC));
       },
       2, 1, Bytes{128, 128, 128, 255, 230, 194, 150, 255}},
      {"eycc_jp2",
       [=] {
         // Encoded as sRGB first so that the colr box holds an enumerated colour space for
         // with_enumcs() to overwrite.
         return with_enumcs(encode(picture(1, 1, {samples({128}), samples({128}), samples({128})},
                                           jp2, OPJ_CLRSPC_SRGB)),
                            24);
       },
       1, 1, Bytes{128, 128, 128, 255}},
      {"cmyk_jp2",
       [=] {
         // Zero ink is white. The second pixel gives red (255 - 100) * (255 - 50) / 255 = 124.6,
         // expected as 125; green has no ink but black and gives 205; full yellow gives blue 0.
         return with_enumcs(
             encode(picture(
                 2, 1, {samples({0, 100}), samples({0, 0}), samples({0, 255}), samples({0, 50})},
                 jp2, OPJ_CLRSPC_SRGB)),
             12);
       },
       2, 1, Bytes{255, 255, 255, 255, 125, 205, 0, 255}},
      {"rgba_jp2_alpha_box",
       [=] {
         Picture p = picture(
             2, 1, {samples({10, 1}), samples({20, 2}), samples({30, 3}), samples({40, 255})}, jp2,
             OPJ_CLRSPC_SRGB);
         // The flag makes the encoder write a channel definition box. The colours are expected
         // unchanged beside alpha 40, so they are not multiplied by it.
         p.comps[3].alpha = 1;
         return encode(p);
       },
       2, 1, Bytes{10, 20, 30, 40, 1, 2, 3, 255}},
      {"four_components_raw_stream",
       [] {
         // With no colour space to say CMYK, the fourth component is expected as alpha: its 0
         // comes back as a transparent pixel with the colours intact.
         return encode(picture(1, 1, {samples({10}), samples({20}), samples({30}), samples({0})}));
       },
       1, 1, Bytes{10, 20, 30, 0}},
      {"tiled", [] { return encode(tiled_gradient()); }, 40, 24, tiled_gradient_rgba()},
      {"tiled_jp2", [=] { return encode(tiled_gradient(jp2)); }, 40, 24, tiled_gradient_rgba()},
      // The last (here the only) tile-part may leave its length open.
      {"psot_0_last_tile_part",
       [] {
         return with_psot(encode(picture(3, 2, {samples({0, 50, 100, 150, 200, 255})})), 0);
       },
       3, 2, grey_rgba({0, 50, 100, 150, 200, 255})},
      // A tile-part may carry no data after SOD.
      {"empty_tile_part_first",
       [] { return with_empty_tile_part(encode(tiled_gradient_one_tile()), true, false); }, 40, 24,
       tiled_gradient_rgba()},
      {"empty_tile_part_last",
       [] { return with_empty_tile_part(encode(tiled_gradient_one_tile()), false, false); }, 40, 24,
       tiled_gradient_rgba()},
      {"empty_tile_part_last_psot_0",
       [] { return with_empty_tile_part(encode(tiled_gradient_one_tile()), false, true); }, 40, 24,
       tiled_gradient_rgba()},
  };
}

class JpxDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(JpxDecode, GivesExpectedRgba) {
  const DecodeCase& c = GetParam();
  const Bytes bytes = c.bytes();
  ASSERT_FALSE(bytes.empty()) << "the encoder refused the fixture";
  const std::optional<JpxImage> image = decode_jpx(bytes);
  // ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  EXPECT_EQ(image->rgba, c.rgba);
}

INSTANTIATE_TEST_SUITE_P(Images, JpxDecode, testing::ValuesIn(decode_cases()),
                         [](const testing::TestParamInfo<DecodeCase>& p) { return p.param.name; });

// The side limit, at and just past it, on real code streams.
struct SideCase {
  std::string name;
  std::uint32_t width;
  std::uint32_t height;
  bool decoded;
};

void PrintTo(const SideCase& c, std::ostream* os) {
  *os << c.name;
}

class JpxSideLimit : public testing::TestWithParam<SideCase> {};

TEST_P(JpxSideLimit, AcceptsUpToTheLimit) {
  const SideCase& c = GetParam();
  // With a side of 1, encode() settles on a single resolution level, which is what such a thin
  // image allows.
  const Bytes bytes = encode(picture(c.width, c.height, {flat(c.width, c.height, 99)}));
  ASSERT_FALSE(bytes.empty());
  const std::optional<JpxImage> image = decode_jpx(bytes);
  ASSERT_EQ(image.has_value(), c.decoded);
  // For a refused size, the absence of an image is the whole expectation.
  if (!c.decoded) return;
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  // The size is settled first, so a wrong one stops the test before two buffers of 65536 bytes are
  // compared.
  ASSERT_EQ(image->rgba.size(), std::size_t{c.width} * c.height * 4);
  EXPECT_EQ(image->rgba, grey_rgba(std::vector<int>(std::size_t{c.width} * c.height, 99)));
}

// Each side is tested with the other at 1, so the limit is probed per axis while the images stay
// small.
INSTANTIATE_TEST_SUITE_P(Sides, JpxSideLimit,
                         testing::Values(SideCase{"wide_16384", 16384, 1, true},
                                         SideCase{"high_16384", 1, 16384, true},
                                         SideCase{"wide_16385", 16385, 1, false},
                                         SideCase{"high_16385", 1, 16385, false}),
                         [](const testing::TestParamInfo<SideCase>& p) { return p.param.name; });

struct RefuseCase {
  std::string name;
  std::function<Bytes()> bytes;
  // True means jpx_precheck() itself gives nothing. False means the stream passes it and
  // decode_jpx() has to refuse at a later stage.
  bool by_precheck;  // refused by the header walk, before OpenJPEG sees it
};

void PrintTo(const RefuseCase& c, std::ostream* os) {
  *os << c.name;
}

// The first case below calls this twice, once for the bytes and once for the length, and so relies
// on the encoder giving the same size each time.
Bytes grey_stream() {
  return encode(tiled_gradient());
}

// Cutting 3 bytes removes EOC and one byte of tile data, so the last tile-part claims more than is
// left; a missing EOC alone passes the precheck. The Psot cases sit around 14, the length of SOT
// plus SOD: 14 passes the header walk, 13 does not.
std::vector<RefuseCase> refuse_cases() {
  return {
      {"truncated_in_tile_data", [] { return cut(grey_stream(), grey_stream().size() / 3); }, true},
      {"truncated_before_eoc", [] { return cut(grey_stream(), 3); }, true},
      {"jp2_truncated", [] { return cut(encode(tiled_gradient(OPJ_CODEC_JP2)), 40); }, true},
      {"main_header_marker_damaged",
       [] {
         Bytes b = grey_stream();
         b.at(find(b, {0xFF, 0x52})) = 0x00;  // COD loses its FF
         return b;
       },
       true},
      {"main_header_length_damaged",
       [] {
         Bytes b = grey_stream();
         const std::size_t qcd = find(b, {0xFF, 0x5C});
         b.at(qcd + 2) = 0xFF;  // QCD length runs past the end
         b.at(qcd + 3) = 0xFF;
         return b;
       },
       true},
      {"main_header_ends_in_eoc",
       [] {
         Bytes b = grey_stream();
         // Leaves a complete main header followed directly by EOC, with no tile-part at all.
         b.resize(first_sot(b));
         b.insert(b.end(), {0xFF, 0xD9});
         return b;
       },
       true},
      // A tile whose only tile-part has no data is well formed, but
      // OpenJPEG has nothing to decode.
      {"psot_0_without_data",
       [] {
         Bytes b = with_psot(encode(picture(3, 2, {samples({0, 50, 100, 150, 200, 255})})), 0);
         b.resize(first_sot(b) + 12);                  // SOT segment
         b.insert(b.end(), {0xFF, 0x93, 0xFF, 0xD9});  // SOD, EOC
         return b;
       },
       false},
      // The first tile-part claims no data, so its data is read as what
      // follows it.
      {"psot_without_data", [] { return with_psot(grey_stream(), 14); }, false},
      {"psot_short_of_sod", [] { return with_psot(grey_stream(), 13); }, true},
      {"psot_past_end", [] { return with_psot(grey_stream(), 0x10000); }, true},
      {"raw_stream_behind_other_bytes",
       [] {
         // The precheck takes a code stream behind any other bytes for JP2, so one leading byte
         // gets through it, and the refusal has to come from the decoding that follows.
         Bytes b{0x00};
         const Bytes s = grey_stream();
         b.insert(b.end(), s.begin(), s.end());
         return b;
       },
       false},
      {"sub_sampled_chroma",
       [] {
         Picture p = picture(4, 4, {flat(4, 4, 1), flat(2, 4, 2), flat(4, 4, 3)});
         // encode() rounds the reduced width up, (4 + 2 - 1) / 2 = 2, which is why this component
         // has 2 x 4 samples.
         p.comps[1].dx = 2;
         return encode(p);
       },
       false},
      {"sub_sampled_rows",
       [] {
         Picture p = picture(4, 4, {flat(4, 2, 1)});
         // A lone component, so there is no other one to differ from: the sub-sampling itself must
         // lead to refusal.
         p.comps[0].dy = 2;
         return encode(p);
       },
       false},
      {"two_components",
       [] {
         return encode(picture(2, 2, {flat(2, 2, 1), flat(2, 2, 2)}));
       },
       false},
      {"five_components",
       [] {
         return encode(picture(
             1, 1, {flat(1, 1, 1), flat(1, 1, 2), flat(1, 1, 3), flat(1, 1, 4), flat(1, 1, 5)}));
       },
       false},
      {"three_bytes",
       [] {
         return Bytes{0xFF, 0x4F, 0xFF};
       },
       true},
      {"not_jpeg_2000", [] { return Bytes(100, 0x20); }, true},
  };
}

class JpxRefuse : public testing::TestWithParam<RefuseCase> {};

// Every refusal is silent: OpenJPEG's messages must not reach the caller's
// standard streams.
TEST_P(JpxRefuse, GivesNothingSilently) {
  const Bytes bytes = GetParam().bytes();
  ASSERT_FALSE(bytes.empty()) << "the encoder refused the fixture";
  // Capture starts after the fixture is encoded, so only the decoder and the precheck are
  // recorded. It works on the file descriptors and therefore also sees output written by C code.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::optional<JpxImage> image = decode_jpx(bytes);
  const bool passes_precheck = jpx_precheck(bytes).has_value();
  // Both captures must end before the first check, or the failure messages would be swallowed. For
  // the same reason no ASSERT may stand between start and end: its early return would leave the
  // capture open for the next case.
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(image.has_value());
  // The separate precheck call shows which stage refused, so a case that starts failing earlier or
  // later than intended is noticed.
  EXPECT_EQ(passes_precheck, !GetParam().by_precheck);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, JpxRefuse, testing::ValuesIn(refuse_cases()),
                         [](const testing::TestParamInfo<RefuseCase>& p) { return p.param.name; });

}  // namespace
}  // namespace ofd::codecs::jpx_decode_test
