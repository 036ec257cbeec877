// DCTDecode: JPEG data made here with libjpeg decodes to interleaved
// samples of the right size and close to the original; damaged data and
// oversized headers fail as the reader's errors.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "pdf/filters/filter_apply.h"
#include "testsupport/jpeg_encode.h"

namespace ofd::pdf::filter_dct_test {
namespace {

// Samples rise with x and y and differ per component.
Bytes ramp_jpeg(int width, int height, int components) {
  return testsupport::encode_jpeg_pixels(width, height, components, [](int x, int y) {
    std::array<std::uint8_t, 4> p{};
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>((x * 4 + y * 2 + k * 60) % 256);
    return p;
  });
}

TEST(DctFilter, DecodesInterleavedSamples) {
  for (const int components : {1, 3, 4}) {
    const Bytes jpeg = ramp_jpeg(40, 24, components);
    const PdfResult<Bytes> out = decode_dct_filter(jpeg);
    ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
    ASSERT_EQ(out->size(), std::size_t{40} * 24 * static_cast<std::size_t>(components));
    // Pixel (10, 5), first component: 10 * 4 + 5 * 2 = 50, within JPEG loss.
    const int sample = (*out)[static_cast<std::size_t>((5 * 40 + 10) * components)];
    EXPECT_NEAR(sample, 50, 12) << components;
    // apply_filter decodes DCT the same way.
    EXPECT_EQ(*apply_filter(jpeg, DecodeFilter::DCTDecode{}), *out);
  }
}

TEST(DctFilter, Failures) {
  const PdfResult<Bytes> empty = decode_dct_filter({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind(), PdfErrorKind::Jpeg);

  const Bytes not_jpeg = {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'};
  const PdfResult<Bytes> bad = decode_dct_filter(not_jpeg);
  ASSERT_FALSE(bad.has_value());
  ASSERT_EQ(bad.error().kind(), PdfErrorKind::Jpeg);
  EXPECT_FALSE(bad.error().get_if<PdfReadError::Jpeg>()->source.empty());

  // A header announcing 65500 x 65500 RGB fails on the output cap before
  // anything that large is allocated.
  Bytes huge = ramp_jpeg(16, 16, 3);
  for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // SOF0: length(2) precision(1) height width
      huge[i + 5] = 0xFF, huge[i + 6] = 0xDC, huge[i + 7] = 0xFF, huge[i + 8] = 0xDC;
      break;
    }
  }
  const PdfResult<Bytes> refused = decode_dct_filter(huge);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(fmt_pdf_read_error(refused.error()),
            "DCTDecode output larger than 1073741824 bytes (kMaxDecodedBytes)");
}

}  // namespace
}  // namespace ofd::pdf::filter_dct_test
