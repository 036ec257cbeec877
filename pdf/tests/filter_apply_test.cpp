// apply_filter's dispatch and refusals, and the debug forms of filters.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf/filters/filter_apply.h"

namespace ofd::pdf::filter_apply_test {
namespace {

// Runs apply_filter on short hand-made inputs, one for each of five decoders, and checks that the
// decoded bytes or the decoder's own error come back. Four other filter kinds must be refused with
// an error whose text embeds the filter's debug form, so the last test, which pins those forms
// literally, also fixes what the refusals say. The span made here only views the characters, so
// the text must outlive it, as string literals do.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ApplyFilter, DispatchesToTheDecoders) {
  EXPECT_EQ(*apply_filter(bytes_of("4869>"), DecodeFilter::ASCIIHexDecode{}), (Bytes{'H', 'i'}));
  EXPECT_EQ(*apply_filter(bytes_of("z~>"), DecodeFilter::ASCII85Decode{}), Bytes(4, 0));
  // A length byte of 1 copies the next 1 + 1 = 2 bytes, 7 and 8, and 128 ends the data.
  EXPECT_EQ(*apply_filter(Bytes{1, 7, 8, 128}, DecodeFilter::RunLengthDecode{}), (Bytes{7, 8}));
  // The LZW example of the PDF reference.
  const Bytes lzw = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  EXPECT_EQ(apply_filter(lzw, DecodeFilter::LZWDecode{})->size(), 10u);

  Bytes zlib(64);
  // On entry len holds the buffer's capacity and compress overwrites it with the compressed size,
  // so the resize below is needed to keep unused zeros out of the input.
  uLongf len = zlib.size();
  const Bytes plain = {0, 5, 6, 2, 1, 1};  // two PNG rows (None, Up) of 2 bytes
  ASSERT_EQ(compress(zlib.data(), &len, plain.data(), plain.size()), Z_OK);
  zlib.resize(len);
  LZWFlateParams p;
  // With a PNG predictor each row carries its own tag byte, so rows are 1 + 2 bytes long. Tag 0
  // keeps 5, 6; tag 2 adds the row above, giving 5 + 1 = 6 and 6 + 1 = 7.
  p.predictor = 10;
  p.columns = 2;
  EXPECT_EQ(*apply_filter(zlib, DecodeFilter::FlateDecode{p}), (Bytes{5, 6, 6, 7}));
  // Errors pass through unchanged.
  EXPECT_EQ(apply_filter(bytes_of("4G"), DecodeFilter::ASCIIHexDecode{}).error(),
            PdfReadError(PdfReadError::HexDecode{0, {'4', 'G'}}));
}

TEST(ApplyFilter, RefusesImageAndCryptFilters) {
  const DecodeFilter refused[] = {DecodeFilter::JPXDecode{}, DecodeFilter::CCITTFaxDecode{},
                                  DecodeFilter::JBIG2Decode{}, DecodeFilter::Crypt{}};
  for (const DecodeFilter& f : refused) {
    const PdfResult<Bytes> out = apply_filter(Bytes{1, 2, 3}, f);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(),
              PdfReadError(PdfReadError::Other{"unimplemented " + fmt_decode_filter_debug(f)}));
  }
}

TEST(DecodeFilterDebug, Forms) {
  // Only k and rows are set, so the expected text below also pins the defaults of the other
  // fields, such as 1728 columns.
  CCITTFaxDecodeParams fax;
  fax.k = -1;
  fax.rows = 20;
  PdfStream globals;
  globals.inner = PdfStream::InFile{PlainRef{7, 0}, {100, 250}};
  struct Case {
    DecodeFilter filter;
    const char* expected;
  };
  const Case cases[] = {
      {DecodeFilter::ASCIIHexDecode{}, "ASCIIHexDecode"},
      {DecodeFilter::ASCII85Decode{}, "ASCII85Decode"},
      {DecodeFilter::Crypt{}, "Crypt"},
      {DecodeFilter::JPXDecode{}, "JPXDecode"},
      {DecodeFilter::RunLengthDecode{}, "RunLengthDecode"},
      {DecodeFilter::FlateDecode{},
       "FlateDecode(LZWFlateParams { predictor: 1, n_components: 1, bits_per_component: 8, "
       "columns: 1, early_change: 1 })"},
      {DecodeFilter::LZWDecode{LZWFlateParams{12, 3, 8, 100, 0}},
       "LZWDecode(LZWFlateParams { predictor: 12, n_components: 3, bits_per_component: 8, "
       "columns: 100, early_change: 0 })"},
      {DecodeFilter::DCTDecode{}, "DCTDecode(DCTDecodeParams { color_transform: None })"},
      {DecodeFilter::DCTDecode{DCTDecodeParams{0}},
       "DCTDecode(DCTDecodeParams { color_transform: Some(0) })"},
      {DecodeFilter::CCITTFaxDecode{fax},
       "CCITTFaxDecode(CCITTFaxDecodeParams { k: -1, end_of_line: false, encoded_byte_align: "
       "false, columns: 1728, rows: 20, end_of_block: true, black_is_1: false, "
       "damaged_rows_before_error: 0 })"},
      {DecodeFilter::JBIG2Decode{}, "JBIG2Decode(JBIG2DecodeParams { globals: None })"},
      {DecodeFilter::JBIG2Decode{JBIG2DecodeParams{globals}},
       "JBIG2Decode(JBIG2DecodeParams { globals: Some(Stream { id: PlainRef { id: 7, gen: 0 }, "
       "file_range: 100..250 }) })"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_decode_filter_debug(c.filter), c.expected);

  const DecodeFilter list[] = {DecodeFilter::ASCII85Decode{}, DecodeFilter::Crypt{}};
  EXPECT_EQ(fmt_decode_filters_debug(list), "[ASCII85Decode, Crypt]");
  EXPECT_EQ(fmt_decode_filters_debug({}), "[]");
}

}  // namespace
}  // namespace ofd::pdf::filter_apply_test
