// DCTDecode: JPEG data made here with libjpeg decodes to interleaved
// samples of the right size and close to the original; damaged data and
// oversized headers fail as the reader's errors.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "pdf/filters/filter_apply.h"

namespace ofd::pdf::filter_dct_test {
namespace {

Bytes encode_jpeg(int width, int height, int components, J_COLOR_SPACE space) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width * components));
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < components; ++k) {
        row[static_cast<std::size_t>(x * components + k)] = static_cast<unsigned char>(
            (x * 4 + static_cast<int>(c.next_scanline) * 2 + k * 60) % 256);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

TEST(DctFilter, DecodesInterleavedSamples) {
  struct Case {
    int components;
    J_COLOR_SPACE space;
  };
  for (const Case c : {Case{1, JCS_GRAYSCALE}, Case{3, JCS_RGB}, Case{4, JCS_CMYK}}) {
    const Bytes jpeg = encode_jpeg(40, 24, c.components, c.space);
    const PdfResult<Bytes> out = decode_dct_filter(jpeg);
    ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
    ASSERT_EQ(out->size(), std::size_t{40} * 24 * static_cast<std::size_t>(c.components));
    // Pixel (10, 5), first component: 10 * 4 + 5 * 2 = 50, within JPEG loss.
    const int sample = (*out)[static_cast<std::size_t>((5 * 40 + 10) * c.components)];
    EXPECT_NEAR(sample, 50, 12) << c.components;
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
  Bytes huge = encode_jpeg(16, 16, 3, JCS_RGB);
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
