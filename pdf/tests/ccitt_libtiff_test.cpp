// Fax data made by libtiff's encoder decodes to the pixels libtiff's own
// decoder gives, for Group 3 one- and two-dimensional and Group 4 data,
// across widths that exercise make-up codes, extended make-up codes and
// rows of a single pixel.
#include <gtest/gtest.h>

#include "pdf/filters/filters.h"
#include "pdf/tests/ccitt_bits.h"
#include "pdf/tests/ccitt_tiff_fixture.h"

namespace ofd::pdf::ccitt_libtiff_test {
namespace {

using ccitt_fixture::Scheme;

struct Case {
  const char* name;
  Scheme scheme;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t max_run;  // longest random run
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const Case kCases[] = {
    {"g3_1d_a4", Scheme::G3_1D, 1728, 40, 1728},
    {"g3_1d_width1", Scheme::G3_1D, 1, 17, 2},
    {"g3_1d_odd", Scheme::G3_1D, 67, 30, 64},
    {"g3_1d_extended_makeup", Scheme::G3_1D, 6000, 12, 6000},
    {"g3_2d_a4", Scheme::G3_2D, 1728, 40, 1728},
    {"g3_2d_width1", Scheme::G3_2D, 1, 17, 2},
    {"g3_2d_odd", Scheme::G3_2D, 67, 30, 64},
    {"g3_2d_extended_makeup", Scheme::G3_2D, 6000, 12, 6000},
    {"g4_a4", Scheme::G4, 1728, 60, 1728},
    {"g4_width1", Scheme::G4, 1, 17, 2},
    {"g4_width8", Scheme::G4, 8, 9, 8},
    {"g4_odd", Scheme::G4, 67, 30, 64},
    {"g4_extended_makeup", Scheme::G4, 6000, 12, 6000},
    {"g4_tall", Scheme::G4, 300, 700, 300},
};

class LibtiffFixture : public ::testing::TestWithParam<Case> {};

CCITTFaxDecodeParams params_for(const Case& c, bool rows_given) {
  CCITTFaxDecodeParams p;
  p.columns = c.width;
  p.rows = rows_given ? c.height : 0;
  switch (c.scheme) {
    case Scheme::G3_1D:
      p.k = 0;
      p.end_of_line = true;  // libtiff starts every Group 3 row with an end-of-line code
      break;
    case Scheme::G3_2D:
      p.k = 4;
      p.end_of_line = true;
      break;
    case Scheme::G4:
      p.k = -1;
      break;
  }
  return p;
}

TEST_P(LibtiffFixture, DecodesLikeLibtiff) {
  const Case& c = GetParam();
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const ccitt_fixture::Image img = ccitt_fixture::make_image(c.width, c.height, seed, c.max_run);
    const ccitt_fixture::Encoded enc = ccitt_fixture::encode(img, c.scheme);
    ASSERT_EQ(enc.libtiff_pixels, img.pixels) << "libtiff round trip, seed " << seed;

    const PdfResult<Bytes> out = decode_ccitt_filter(enc.data, params_for(c, true));
    ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
    const Bytes expected = ccitt_bits::packed(enc.libtiff_pixels, c.width);
    ASSERT_EQ(out->size(), expected.size());
    EXPECT_TRUE(*out == expected) << "seed " << seed;
  }
}

// Group 4 without Rows: the end-of-block code that libtiff writes ends
// the image after the last coded row. The tall, mostly blank image
// compresses far better than the decoder's first guess, so the output has
// to grow several times.
TEST(LibtiffFixtureG4, RowsFromEndOfBlock) {
  ccitt_fixture::Image sparse{1728, 3000,
                              std::vector<std::uint8_t>(std::size_t{1728} * 3000, 0xFF)};
  for (std::size_t y = 0; y < sparse.height; y += 97) {
    for (std::size_t x = 300; x < 340; ++x) sparse.pixels[y * sparse.width + x] = 0x00;
  }
  // Busy rows above blank ones, and below them: the share of data read
  // predicts far too long an image in the first case and far too short a
  // one in the second.
  const ccitt_fixture::Image busy = ccitt_fixture::make_image(1728, 600, 5, 40);
  ccitt_fixture::Image busy_top{1728, 3000, busy.pixels}, busy_bottom{1728, 3000, {}};
  busy_top.pixels.resize(std::size_t{1728} * 3000, 0xFF);
  busy_bottom.pixels.assign(std::size_t{1728} * 2400, 0xFF);
  busy_bottom.pixels.insert(busy_bottom.pixels.end(), busy.pixels.begin(), busy.pixels.end());
  const ccitt_fixture::Image images[] = {ccitt_fixture::make_image(200, 33, 9, 150), sparse,
                                         busy_top, busy_bottom};
  for (const ccitt_fixture::Image& img : images) {
    const ccitt_fixture::Encoded enc = ccitt_fixture::encode(img, Scheme::G4);
    if (&img == &images[1]) {
      ASSERT_LT(enc.data.size() * 64, img.pixels.size() / 2) << "the output must have to grow";
    }
    CCITTFaxDecodeParams p;
    p.k = -1;
    p.columns = img.width;
    const PdfResult<Bytes> out = decode_ccitt_filter(enc.data, p);
    ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
    EXPECT_TRUE(*out == ccitt_bits::packed(enc.libtiff_pixels, img.width))
        << img.width << " x " << img.height;
    EXPECT_LE(out->capacity() - out->size(), out->size() / 8 + 4096) << "slack kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, LibtiffFixture, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ofd::pdf::ccitt_libtiff_test
