// Image encoding: which JPEG files pass through, and the one-bit, grey,
// RGB and alpha-mask samples read back by inflating them.
#include "convert/ofd2pdf/resources/encoded_image.h"

#include <gtest/gtest.h>

#include "convert/ofd2pdf/tests/pdf_readback.h"
#include "testsupport/jpeg_encode.h"

namespace ofd::ofd2pdf::encoded_image_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FF D8, then the given segments.
Bytes jpeg_start(std::initializer_list<std::uint8_t> rest) {
  // The signature takes offsets 0 and 1, so the first segment given by a row starts at offset 2
  // and its frame count, if it is a frame, sits at 2 + 9 = 11.
  Bytes b = {0xFF, 0xD8};
  b.insert(b.end(), rest);
  return b;
}

// One row of the marker walk. A segment length counts its own two bytes: in the APP row the marker
// at 2 has length 4, so the next marker is at 2 + 2 + 4 = 8 and the component count at 8 + 9 = 17,
// where the 3 gives PassRgb.
struct MarkerCase {
  const char* what;
  Bytes bytes;
  JpegVerdict verdict;
};

// Frame headers: FF Cn, length 00 0B, precision 8, height 00 10, width
// 00 10, then the component count at +9.
const MarkerCase kMarkerCases[] = {
    {"too short to be a JPEG", {0xFF, 0xD8}, JpegVerdict::NotJpeg},
    {"no JPEG signature", {0x89, 'P', 'N', 'G', 0, 0}, JpegVerdict::NotJpeg},
    {"baseline frame, 1 component", jpeg_start({0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1}),
     JpegVerdict::PassGrey},
    {"progressive frame, 3 components", jpeg_start({0xFF, 0xC2, 0, 17, 8, 0, 16, 0, 16, 3, 1}),
     JpegVerdict::PassRgb},
    {"frame with 4 components is re-encoded",
     jpeg_start({0xFF, 0xC0, 0, 20, 8, 0, 16, 0, 16, 4, 1}), JpegVerdict::Reencode},
    {"frame with 2 components is re-encoded",
     jpeg_start({0xFF, 0xC1, 0, 14, 8, 0, 16, 0, 16, 2, 1}), JpegVerdict::Reencode},
    {"APP segment skipped by its length",
     jpeg_start({0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 3, 1}),
     JpegVerdict::PassRgb},
    {"DHT (C4) is no frame header",
     jpeg_start({0xFF, 0xC4, 0, 4, 4, 4, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1}),
     JpegVerdict::PassGrey},
    {"DAC (CC) is no frame header",
     jpeg_start({0xFF, 0xCC, 0, 4, 4, 4, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1}),
     JpegVerdict::PassGrey},
    {"RST and TEM markers take two bytes",
     jpeg_start({0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 4, 1}),
     JpegVerdict::Reencode},
    {"frame header cut before its count", jpeg_start({0xFF, 0xC0, 0, 11, 8, 0, 16, 0}),
     JpegVerdict::PassUnknown},
    {"a byte other than FF ends the walk", jpeg_start({0xFF, 0xE0, 0, 2, 0x00, 0xC0, 0, 11}),
     JpegVerdict::PassUnknown},
    {"segment length past the end", jpeg_start({0xFF, 0xE1, 0xFF, 0xFF, 1, 2}),
     JpegVerdict::PassUnknown},
    {"fewer than four bytes after the start", jpeg_start({0xFF, 0xC0, 0}),
     JpegVerdict::PassUnknown},
};

// A mismatch is reported with the row's text and the loop goes on, so one run shows each row that
// fails.
TEST(JpegPassThrough, MarkerWalk) {
  for (const MarkerCase& c : kMarkerCases) EXPECT_EQ(jpeg_pass_through(c.bytes), c.verdict) << c.what;
}

// Builds an image by asking `px` for the red, green, blue and alpha of each pixel. The generic
// lambdas the tests pass are called with unsigned coordinates.
render::ImageData image_of(std::uint32_t w, std::uint32_t h,
                           const std::function<std::array<std::uint8_t, 4>(std::uint32_t,
                                                                          std::uint32_t)>& px) {
  Bytes pixels;
  // Rows are the outer loop, so the buffer is filled row by row from the left, four bytes a pixel;
  // the expected sample bytes below rely on this order.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto p = px(x, y);
      pixels.insert(pixels.end(), p.begin(), p.end());
    }
  return render::new_image_data(std::move(pixels), w, h);
}

// Opaque unless told otherwise, so that an image made with one argument gives no alpha mask.
std::array<std::uint8_t, 4> grey(std::uint8_t v, std::uint8_t a = 255) { return {v, v, v, a}; }

// The decoded pixels handed in are grey 128 for every source, whatever the JPEG itself shows. A
// colour result for the 3-component files therefore has to come from their component count, and
// the grey result of the 4-component file from the pixels.
TEST(EncodeImage, JpegSourcesByComponentCount) {
  // The largest coordinate is 15, and 15 * 16 = 240 still fits a byte.
  auto rgb_pixel = [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 16),
                                       static_cast<std::uint8_t>(y * 16), 90, 0};
  };
  Bytes gray = testsupport::encode_jpeg_pixels(16, 16, 1, rgb_pixel);
  Bytes color = testsupport::encode_jpeg_pixels(16, 16, 3, rgb_pixel);
  Bytes all_grey_color = testsupport::encode_jpeg_pixels(16, 16, 3, [](int, int) {
    return std::array<std::uint8_t, 4>{128, 128, 128, 0};
  });
  Bytes cmyk = testsupport::encode_jpeg_pixels(16, 16, 4, rgb_pixel);
  render::ImageData grey_pixels = image_of(16, 16, [](auto, auto) { return grey(128); });

  struct Case {
    const char* what;
    // Points at the buffers above, which outlive the table, so no file is copied.
    const Bytes* source;
    bool jpeg;
    bool grey;
  };
  const Case cases[] = {
      {"1 component: passed through as DeviceGray", &gray, true, true},
      {"3 components: passed through as DeviceRGB", &color, true, false},
      {"3 components whose pixels are grey stay DeviceRGB", &all_grey_color, true, false},
      {"4 components: re-encoded from the pixels", &cmyk, false, true},
  };
  for (const Case& c : cases) {
    EncodedImage e = encode_image_for_pdf("Im1", grey_pixels, std::span(*c.source));
    const auto* jpeg = std::get_if<JpegImageData>(&e.data);
    EXPECT_EQ(jpeg != nullptr, c.jpeg) << c.what;
    // A wrong kind of data was already reported by the check before; this guard keeps the null
    // pointer from being read.
    if (jpeg) {
      EXPECT_EQ(jpeg->bytes, *c.source) << c.what << ": bytes unchanged";
    }
    EXPECT_EQ(e.grey, c.grey) << c.what;
    // The re-encoded row has 256 pixels of grey 128 and is expected to stay 8-bit, unlike the
    // bilevel row below with a single pixel of 128.
    EXPECT_FALSE(e.one_bit) << c.what;
  }
}

TEST(EncodeImage, UnknownComponentCountFollowsThePixels) {
  // The file is 9 bytes long and its component count would be at offset 11, so the header cannot
  // tell grey from colour. The JPEG is still passed through, and the colour space is taken from
  // the decoded pixels.
  Bytes cut = jpeg_start({0xFF, 0xC0, 0, 11, 8, 0, 16});
  EncodedImage g = encode_image_for_pdf("Im1", image_of(2, 1, [](auto, auto) { return grey(7); }),
                                        std::span(cut));
  EXPECT_TRUE(std::holds_alternative<JpegImageData>(g.data));
  EXPECT_TRUE(g.grey);
  // The pixels are (0, 0, 0) and (1, 0, 0): a difference of one level in one pixel is enough to
  // make the image colour.
  EncodedImage c = encode_image_for_pdf(
      "Im1", image_of(2, 1, [](auto x, auto) { return std::array<std::uint8_t, 4>{
                                                   static_cast<std::uint8_t>(x), 0, 0, 255}; }),
      std::span(cut));
  EXPECT_FALSE(c.grey);
}

// An image and what its encoding must give. An empty `mask` means that no mask may be written at
// all, which is different from a mask of opaque values.
struct SampleCase {
  const char* what;
  render::ImageData image;
  bool grey;
  bool one_bit;
  Bytes samples;                     // inflated
  std::optional<Bytes> mask;         // inflated
};

SampleCase sample_case(const char* what, render::ImageData image, bool g, bool one_bit, Bytes s,
                       std::optional<Bytes> mask) {
  return {what, std::move(image), g, one_bit, std::move(s), std::move(mask)};
}

std::vector<SampleCase> sample_cases() {
  std::vector<SampleCase> out;
  // 10 x 2 black and white: rows of two bytes, MSB first, 1 = white.
  auto scan = [](std::uint32_t x, std::uint32_t y) { return grey((x + y) % 3 == 0 ? 255 : 0); };
  // Row 0 is white at x = 0, 3, 6, 9, giving 10010010 01; row 1 at x = 2, 5, 8, giving 00100100
  // 10. Each row is filled up with zero bits to a whole byte, so the second row starts at the
  // third byte.
  out.push_back(sample_case("black and white scan is one bit", image_of(10, 2, scan), true, true,
                            {0b10010010, 0b01000000, 0b00100100, 0b10000000}, std::nullopt));
  // The pixels 0, 128, 255, 0 become the bits 0110, followed by four bits of padding.
  out.push_back(sample_case(
      "one grey level among black and white is still bilevel, 128 and up is white",
      image_of(4, 1, [](auto x, auto) { return grey(x == 1 ? 128 : x == 2 ? 255 : 0); }), true,
      true, {0b01100000}, std::nullopt));
  out.push_back(sample_case(
      "two anti-aliased grey pixels make 8-bit grey",
      image_of(4, 1, [](auto x, auto) { return grey(x == 1 ? 100 : x == 2 ? 200 : 0); }), true,
      false, {0, 100, 200, 0}, std::nullopt));
  out.push_back(sample_case(
      "colour makes RGB",
      image_of(2, 1, [](auto x, auto) { return std::array<std::uint8_t, 4>{
                                            static_cast<std::uint8_t>(10 + x), 20, 30, 255}; }),
      false, false, {10, 20, 30, 11, 20, 30}, std::nullopt));
  // The colours 0, 255, 255 alone would fit one bit; the alpha of 64 in the last pixel is what
  // keeps them at 8 bits.
  out.push_back(sample_case(
      "one translucent pixel gives a mask, and a bilevel image with alpha stays 8-bit",
      image_of(3, 1, [](auto x, auto) { return grey(x == 0 ? 0 : 255, x == 2 ? 64 : 255); }), true,
      false, {0, 255, 255}, Bytes{255, 255, 64}));
  // The first pixel is fully transparent, yet its colour 1, 2, 3 is kept: samples are not
  // multiplied by alpha.
  out.push_back(sample_case(
      "RGB with alpha",
      image_of(2, 1, [](auto x, auto) { return std::array<std::uint8_t, 4>{
                                            1, 2, 3, static_cast<std::uint8_t>(x * 200)}; }),
      false, false, {1, 2, 3, 1, 2, 3}, Bytes{0, 200}));
  // Four bytes are given for a 2 x 1 image, so the second pixel has no data and comes out as
  // sample 0 with mask 0.
  out.push_back(sample_case("a short pixel buffer reads its missing pixels as transparent black",
                            render::new_image_data({9, 9, 9, 255}, 2, 1), true, false, {9, 0},
                            Bytes{255, 0}));
  return out;
}

TEST(EncodeImage, SamplesAndMasks) {
  for (const SampleCase& c : sample_cases()) {
    EncodedImage e = encode_image_for_pdf("Im3", c.image, std::nullopt);
    EXPECT_EQ(e.name, "Im3");
    EXPECT_EQ(e.width, c.image.width);
    EXPECT_EQ(e.height, c.image.height);
    EXPECT_EQ(e.grey, c.grey) << c.what;
    EXPECT_EQ(e.one_bit, c.one_bit) << c.what;
    const auto* s = std::get_if<SampleImageData>(&e.data);
    // Has to stop the test, because the next line reads through the pointer.
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(testing::inflate_bytes(s->samples), c.samples) << c.what;
    // Both sides must agree on having a mask before either one is read.
    ASSERT_EQ(s->mask.has_value(), c.mask.has_value()) << c.what;
    if (c.mask) {
      EXPECT_EQ(testing::inflate_bytes(*s->mask), *c.mask) << c.what;
    }
  }
}

TEST(EncodeImage, NonJpegSourceIsReencoded) {
  // The eight signature bytes of a PNG are enough: the source is refused as a JPEG, and the
  // samples come from the one black pixel, which fits one bit.
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EncodedImage e =
      encode_image_for_pdf("Im1", image_of(1, 1, [](auto, auto) { return grey(0); }), std::span(png));
  EXPECT_TRUE(std::holds_alternative<SampleImageData>(e.data));
  EXPECT_TRUE(e.one_bit);
}

}  // namespace
}  // namespace ofd::ofd2pdf::encoded_image_test
