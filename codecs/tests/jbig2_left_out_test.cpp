// Codings the decoder leaves out (halftone skipping, Huffman coding with
// refinement in text regions and symbol dictionaries, intermediate text
// regions): a stream whose page needs one gives no page and names the
// coding, while the same stream without it decodes; a left-out segment that
// nothing needs changes nothing; and a damaged segment, unlike a left-out
// one, leaves the page as the segments before it drew it.
#include <gtest/gtest.h>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/jbig2.h"
#include "jbig2_test_streams.h"

namespace jbig2_left_out_test {
namespace {

using jbig2_test::concat;
using jbig2_test::segment;
using jbig2_test::segment_referring;
using ofd::codecs::jbig2::decode_jbig2;
using ofd::codecs::jbig2::decode_jbig2_within;
using ofd::codecs::jbig2::Jbig2Bitmap;
using ofd::codecs::jbig2::Jbig2DecodeTrace;
using ofd::codecs::jbig2::LeftOutCoding;
using ofd::codecs::jbig2::work_budget_for;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kHuffmanText = 0x0011;         // SBHUFF, TOPLEFT
constexpr std::uint16_t kHuffmanRefinedText = 0x8013;  // and SBREFINE (template 1)
constexpr std::uint16_t kHuffmanDict = 0x0001;         // SDHUFF
constexpr std::uint16_t kHuffmanRefinedDict = 0x1003;  // and SDREFAGG (template 1)

// A 24 x 24 page with a generic region already drawn on it (segment 1), so
// that a left-out segment after it would leave a page that is not white.
Bytes page_with_content() {
  return concat(
      {segment(0, 48, jbig2_test::page_info_data(24, 24)),
       segment(1, 38,
               jbig2_test::generic_region_data(jbig2_test::random_bitmap(24, 4, 7), 0, 20, 0))});
}

Bytes halftone(std::uint8_t flags) {
  const jbig2_test::HalftoneGrid grid{2, 1, 0, 0, 1024, 0};
  return concat(
      {page_with_content(), segment(2, 16, jbig2_test::pattern_dict_data(4)),
       segment_referring(3, 22, {2}, jbig2_test::halftone_data(8, 2, flags, grid, {3, 1}, 2))});
}

Bytes huffman_text(std::uint16_t dict_flags, std::uint16_t text_flags) {
  return concat({page_with_content(),
                 segment(2, 0, jbig2_test::huffman_dictionary(0b10110001, 0b01001110, dict_flags)),
                 segment_referring(3, 6, {2}, jbig2_test::huffman_text(text_flags))});
}

// A refinement region (template 1, no AT pixels) over the whole page; its
// coded bytes refine whatever reference it gets.
Bytes refinement_data() {
  Bytes d = jbig2_test::region_info_data(24, 24, 0, 0, 0);
  d.push_back(0x01);
  for (std::uint8_t b : {0x55, 0xAA, 0x12, 0x34}) d.push_back(b);
  return d;
}

// An intermediate text region (segment 3) drawing the dictionary's symbols,
// then a refinement region that refers to it, or to nothing.
Bytes intermediate_text(bool referred) {
  const Bytes refinement = referred ? segment_referring(4, 42, {3}, refinement_data())
                                    : segment(4, 42, refinement_data());
  return concat({page_with_content(),
                 segment(2, 0, jbig2_test::huffman_dictionary(0b10110001, 0b01001110)),
                 segment_referring(3, 4, {2}, jbig2_test::huffman_text()), refinement});
}

struct Case {
  const char* what;
  Bytes with;            // the page needs the left-out coding
  LeftOutCoding coding;  // the coding named
  Bytes without;         // the same stream without it
};

TEST(Jbig2LeftOut, PageThatNeedsALeftOutCodingIsNotDecoded) {
  const Case cases[] = {
      {"halftone region with skipping", halftone(0x08), LeftOutCoding::kHalftoneSkipping,
       halftone(0x00)},
      {"Huffman text region with refinement", huffman_text(kHuffmanDict, kHuffmanRefinedText),
       LeftOutCoding::kHuffmanTextRefinement, huffman_text(kHuffmanDict, kHuffmanText)},
      {"Huffman symbol dictionary with refinement, used by a text region",
       huffman_text(kHuffmanRefinedDict, kHuffmanText), LeftOutCoding::kHuffmanSymbolRefinement,
       huffman_text(kHuffmanDict, kHuffmanText)},
      {"intermediate text region as a refinement's reference", intermediate_text(true),
       LeftOutCoding::kIntermediateTextRegion, intermediate_text(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Jbig2DecodeTrace trace;
    EXPECT_FALSE(decode_jbig2_within(c.with, work_budget_for(c.with.size()), &trace).has_value());
    EXPECT_EQ(trace.left_out, c.coding) << ofd::codecs::jbig2::left_out_coding_name(trace.left_out);
    EXPECT_FALSE(decode_jbig2(c.with).has_value());
    // The PDF side's form: the same segments with the closing trailer.
    Bytes pdf = c.with;
    for (std::uint8_t b : {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00})
      pdf.push_back(b);
    EXPECT_FALSE(decode_jbig2(pdf).has_value());

    const auto page = decode_jbig2_within(c.without, work_budget_for(c.without.size()), &trace);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(trace.left_out, LeftOutCoding::kNone);
    EXPECT_EQ(page->width, 24u);
  }
}

TEST(Jbig2LeftOut, LeftOutSegmentThatNothingNeedsChangesNothing) {
  const Bytes content = page_with_content();
  const auto expected = decode_jbig2(content);
  ASSERT_TRUE(expected.has_value());
  ASSERT_GT(ofd::codecs::jbig2::count_black_bits(*expected), 0u);
  const struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"Huffman dictionary with refinement that no segment uses",
       concat({content, segment(2, 0,
                                jbig2_test::huffman_dictionary(0b10110001, 0b01001110,
                                                               kHuffmanRefinedDict))})},
      {"intermediate text region that no segment refers to",
       concat({content, segment(2, 0, jbig2_test::huffman_dictionary(0b10110001, 0b01001110)),
               segment_referring(3, 4, {2}, jbig2_test::huffman_text())})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = decode_jbig2(c.stream);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(jbig2_test::same_pixels(*page, *expected));
  }
}

TEST(Jbig2LeftOut, DamagedSegmentKeepsWhatWasDrawn) {
  const Bytes content = page_with_content();
  const auto expected = decode_jbig2(content);
  ASSERT_TRUE(expected.has_value());
  Bytes cut_text = jbig2_test::huffman_text();
  cut_text.resize(20);  // the flags field is cut off
  Bytes refused_fs = jbig2_test::huffman_text();
  refused_fs[20] = 0x02;  // the FS table selector value that is not allowed
  const struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"halftone region with a reserved combination operator", halftone(0x50)},
      {"text region whose header is cut",
       concat({content, segment(2, 0, jbig2_test::huffman_dictionary(0b10110001, 0b01001110)),
               segment_referring(3, 6, {2}, cut_text)})},
      {"text region with a refused table selector",
       concat({content, segment(2, 0, jbig2_test::huffman_dictionary(0b10110001, 0b01001110)),
               segment_referring(3, 6, {2}, refused_fs)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Jbig2DecodeTrace trace;
    const auto page = decode_jbig2_within(c.stream, work_budget_for(c.stream.size()), &trace);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(trace.left_out, LeftOutCoding::kNone);
    EXPECT_TRUE(jbig2_test::same_pixels(*page, *expected));
  }
}

}  // namespace
}  // namespace jbig2_left_out_test
