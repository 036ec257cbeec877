// Segment header reading and the two input forms of decode_jbig2.
#include <gtest/gtest.h>

#include "codecs/jbig2/jbig2.h"
#include "codecs/tests/jbig2_test_streams.h"

namespace jbig2_segment_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::concat;
using jbig2_test::put_u32;
using jbig2_test::segment;
using Bytes = std::vector<std::uint8_t>;

// A header with every field given: number, flags byte, the referred-to
// field bytes, the referred-to numbers (already sized), page field, length.
Bytes header(std::uint32_t number, std::uint8_t flags, const Bytes& count_field, const Bytes& refs,
             const Bytes& page, std::uint32_t length) {
  Bytes v;
  put_u32(v, number);
  v.push_back(flags);
  v.insert(v.end(), count_field.begin(), count_field.end());
  v.insert(v.end(), refs.begin(), refs.end());
  v.insert(v.end(), page.begin(), page.end());
  put_u32(v, length);
  return v;
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
};

class MalformedHeader : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedHeader, FailsTheWholeParse) {
  const Bytes& bytes = GetParam().bytes;
  EXPECT_FALSE(parse_jbig2_segments(bytes).has_value());
  EXPECT_FALSE(decode_jbig2(bytes).has_value());
}

const Bytes kPage = segment(0, 48, jbig2_test::page_info_data(8, 8));

INSTANTIATE_TEST_SUITE_P(
    Jbig2, MalformedHeader,
    ::testing::Values(
        MalformedCase{"count_form_5", concat({kPage, header(1, 38, {0xA0}, {}, {1}, 0)})},
        MalformedCase{"count_form_6", concat({kPage, header(1, 38, {0xC0}, {}, {1}, 0)})},
        // Long form whose four-byte count field is cut.
        MalformedCase{"long_count_cut", concat({kPage, Bytes{0, 0, 0, 1, 38, 0xE0, 0x00}})},
        // A referred-to number that runs past the end.
        MalformedCase{"referred_cut", concat({kPage, Bytes{0, 0, 0, 1, 38, 0x60, 7, 9}})},
        // Page association of four bytes (flag bit 6) cut short.
        MalformedCase{"page_field_cut",
                      concat({kPage, Bytes{0, 0, 0, 1, 38 | 0x40, 0x00, 0, 0, 0}})},
        // Data length field cut.
        MalformedCase{"length_cut", concat({kPage, Bytes{0, 0, 0, 1, 38, 0x00, 1, 0, 0}})}),
    [](const auto& tp) { return tp.param.name; });

TEST(Jbig2SegmentHeader, ShortInputsHoldNoSegments) {
  for (std::size_t n = 0; n <= 5; ++n) {
    const Bytes bytes(n, 0x30);
    const auto parsed = parse_jbig2_segments(bytes);
    ASSERT_TRUE(parsed.has_value()) << n;
    EXPECT_TRUE(parsed->first.empty());
    EXPECT_FALSE(decode_jbig2(bytes).has_value());
  }
}

TEST(Jbig2SegmentHeader, LongFormWithEightReferredSegments) {
  // Count 8: a field of 4 + ceil(9 / 8) = 6 bytes, then eight 1-byte numbers.
  const Bytes refs = {1, 2, 3, 4, 5, 6, 7, 9};
  const Bytes data = {0xAB, 0xCD};
  const Bytes bytes = concat(
      {header(10, 62, {0xE0, 0, 0, 8, 0xFF, 0x01}, refs, {1}, 2), data, segment(11, 49, {})});
  const auto parsed = parse_jbig2_segments(bytes);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->first.size(), 2u);
  const Jbig2Segment& s = parsed->first[0];
  EXPECT_EQ(s.number, 10u);
  EXPECT_EQ(s.seg_type, 62);
  EXPECT_EQ(s.referred, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(Bytes(s.data.begin(), s.data.end()), data);
  EXPECT_EQ(parsed->first[1].seg_type, 49);
  EXPECT_EQ(parsed->second, bytes.size());
}

struct RefSizeCase {
  std::uint32_t number;
  Bytes refs;
  std::vector<std::uint32_t> expected;
};

class ReferredNumberSize : public ::testing::TestWithParam<RefSizeCase> {};

TEST_P(ReferredNumberSize, FollowsTheSegmentNumber) {
  const RefSizeCase& k = GetParam();
  const Bytes bytes = concat({header(k.number, 62 | 0x40, {0x40}, k.refs, {0, 0, 0, 1}, 0)});
  const auto parsed = parse_jbig2_segments(bytes);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->first.size(), 1u);
  EXPECT_EQ(parsed->first[0].referred, k.expected);
  EXPECT_EQ(parsed->second, bytes.size());
}

// Two referred-to segments (count byte 0x40); a four-byte page field.
INSTANTIATE_TEST_SUITE_P(Jbig2, ReferredNumberSize,
                         ::testing::Values(RefSizeCase{256, {0x01, 0xFF}, {1, 255}},
                                           RefSizeCase{257, {0x01, 0x02, 0x00, 0x03}, {258, 3}},
                                           RefSizeCase{65536, {0xFF, 0xFF, 0x00, 0x01}, {65535, 1}},
                                           RefSizeCase{
                                               65537, {0, 1, 0, 0, 0, 0, 0, 7}, {65536, 7}}));

TEST(Jbig2SegmentHeader, KeepsTheFirst1024ReferredNumbers) {
  const std::uint32_t count = 1030;
  Bytes count_field = {0xE0, 0x00, static_cast<std::uint8_t>(count >> 8),
                       static_cast<std::uint8_t>(count & 0xFF)};
  count_field.resize(count_field.size() + (count + 1 + 7) / 8, 0);
  Bytes refs(count);
  for (std::uint32_t i = 0; i < count; ++i) refs[i] = static_cast<std::uint8_t>(i);
  const Bytes bytes = header(200, 62, count_field, refs, {1}, 0);
  const auto parsed = parse_jbig2_segments(bytes);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->first.size(), 1u);
  ASSERT_EQ(parsed->first[0].referred.size(), 1024u);
  EXPECT_EQ(parsed->first[0].referred[1023], 1023u & 0xFF);
  EXPECT_EQ(parsed->second, bytes.size());
}

TEST(Jbig2SegmentHeader, DataRunningPastTheEndTakesTheRestAndEndsTheStream) {
  for (std::uint32_t declared : {100u, 0xFFFFFFFFu}) {
    // What follows the cut segment's data would be another segment, but the
    // open or overlong length gives it to the first.
    const Bytes bytes = concat({kPage, segment(1, 38, {1, 2, 3}, declared), segment(2, 49, {})});
    const auto parsed = parse_jbig2_segments(bytes);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->first.size(), 2u);
    EXPECT_EQ(parsed->first[1].data.size(), 3u + 11u);
    EXPECT_EQ(parsed->second, bytes.size());
  }
}

TEST(Jbig2SegmentHeader, UpToFiveTrailingBytesAreLeftOver) {
  const Bytes bytes = concat({kPage, Bytes{1, 2, 3, 4, 5}});
  const auto parsed = parse_jbig2_segments(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->first.size(), 1u);
  EXPECT_EQ(parsed->second, kPage.size());
}

// ---- input forms -------------------------------------------------------

const Bytes kFileId = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
const Bytes kTrailer = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

// A page of 256 x 4 with one generic region drawn on it. The page width,
// 256, read as a data length from four bytes into the stream, runs past the
// end: the 13-byte header attempt then finds one segment of type 0 and no
// page, and must not be taken for a file without a page count.
Bytes page_stream(const Jbig2Bitmap& region) {
  return concat({segment(0, 48, jbig2_test::page_info_data(256, 4)),
                 segment(1, 38, jbig2_test::generic_region_data(region, 0, 0, 0)),
                 segment(2, 49, {})});
}

TEST(Jbig2InputForm, EmbeddedStreamAndBothFileHeadersGiveTheSamePage) {
  const Jbig2Bitmap region = jbig2_test::random_bitmap(256, 4, 5);
  const Bytes stream = page_stream(region);
  const Bytes with_count = concat({kFileId, Bytes{0x01, 0, 0, 0, 1}, stream});
  const Bytes without_count = concat({kFileId, Bytes{0x03}, stream});
  for (const Bytes* input : {&stream, &with_count, &without_count}) {
    const auto page = decode_jbig2(*input);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(jbig2_test::same_pixels(*page, region));
  }
}

TEST(Jbig2InputForm, TrailerIsCutInBothForms) {
  const Jbig2Bitmap region = jbig2_test::random_bitmap(256, 4, 6);
  const Bytes stream = page_stream(region);
  const Bytes file = concat({kFileId, Bytes{0x03}, stream});
  for (const Bytes* input : {&stream, &file}) {
    const auto plain = decode_jbig2(*input);
    const auto trailed = decode_jbig2(concat({*input, kTrailer}));
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(trailed.has_value());
    EXPECT_EQ(plain->data, trailed->data);
  }
  // Without the cut the trailer's second half is a malformed header.
  EXPECT_FALSE(parse_jbig2_segments(concat({stream, kTrailer})).has_value());
}

TEST(Jbig2InputForm, FileWithoutPageOrRegionGivesNothing) {
  // Both header attempts parse, neither finds a page or an immediate
  // generic region: the first is taken, and it makes no page.
  const Bytes stream = concat({segment(5, 62, {1, 2, 3})});
  EXPECT_FALSE(decode_jbig2(concat({kFileId, Bytes{0, 0, 0, 0, 1}, stream})).has_value());
}

TEST(Jbig2InputForm, IdentificationAloneIsNoFile) {
  EXPECT_FALSE(decode_jbig2(kFileId).has_value());
  EXPECT_FALSE(decode_jbig2(concat({kFileId, Bytes{0x01}})).has_value());
}

}  // namespace
}  // namespace jbig2_segment_test
