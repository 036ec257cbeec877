// MQ decoder start-up and byte-in, and round trips of decisions and
// integers through the test encoder.
#include <gtest/gtest.h>

#include <random>

#include "codecs/jbig2/detail/integer_decoder.h"
#include "codecs/jbig2/detail/mq_decoder.h"
#include "codecs/tests/jbig2_test_streams.h"

namespace jbig2_mq_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::MqEncoder;

// Expected decoder state straight after mq_init: c is the code register, ct the shifts left before
// the next byte-in, and position the index of the byte the decoder stands on, which stays on a
// 0xFF that begins a marker.
struct InitCase {
  const char* name;
  std::vector<std::uint8_t> data;
  std::uint32_t c;
  std::uint32_t ct;
  std::size_t position;
};

class MqInit : public ::testing::TestWithParam<InitCase> {};

// For one_zero_byte, the 0x00 goes in at bit 16 and the missing second byte reads as 0xFF at bit
// 8, giving 0xFF00. The start-up shift by 7 makes that 0x7F8000 and leaves 8 - 7 = 1 in ct. A
// stuffed byte brings only 7 bits, so ct is then 0. The interval register a starts at 0x8000
// whatever the data.
TEST_P(MqInit, RegistersAfterStart) {
  const InitCase& k = GetParam();
  const MqDecoder d = mq_init(k.data);
  EXPECT_EQ(d.c, k.c);
  EXPECT_EQ(d.ct, k.ct);
  EXPECT_EQ(d.position, k.position);
  EXPECT_EQ(d.a, 0x8000u);
}

INSTANTIATE_TEST_SUITE_P(
    Jbig2, MqInit,
    ::testing::Values(
        // Empty data reads as 0xFF 0xFF: a marker, nothing consumed.
        InitCase{"empty", {}, 0x7FFF8000u, 1, 0},
        InitCase{"one_zero_byte", {0x00}, 0x7F8000u, 1, 1},
        // 0xFF then a byte up to 0x8F: a stuffed bit, 7 bits of the next byte.
        InitCase{"stuffed", {0xFF, 0x7F}, ((0xFFu << 16) + (0x7Fu << 9)) << 7, 0, 1},
        InitCase{"marker", {0xFF, 0x90}, ((0xFFu << 16) + 0xFF00u) << 7, 1, 0}),
    [](const auto& tp) { return tp.param.name; });

TEST(Jbig2MqByteIn, MarkerIsNeverConsumed) {
  // A real byte, then a marker: every byte-in after the first byte stays on
  // the 0xFF and feeds 1-bits.
  const std::vector<std::uint8_t> data = {0x12, 0xFF, 0xAC, 0x00};
  MqDecoder d = mq_init(data);
  MqContext cx;
  for (int i = 0; i < 200; ++i) mq_decode_bit(d, cx);
  // Index 1 is the 0xFF: start-up moves there from 0x12, and 0xAC, being above 0x8F, holds the
  // decoder there.
  EXPECT_EQ(d.position, 1u);
}

TEST(Jbig2MqByteIn, DecodesOnFromEmptyData) {
  MqDecoder d = mq_init({});
  MqContexts cx(4);
  // No encoder made this input, so the decisions have no expected values; each must only be a
  // valid bit.
  for (int i = 0; i < 1000; ++i) {
    const int bit = mq_decode_bit(d, cx[i & 3]);
    ASSERT_TRUE(bit == 0 || bit == 1);
  }
  EXPECT_EQ(d.position, 0u);
}

TEST(Jbig2MqRoundTrip, RandomDecisionsOverSeveralContexts) {
  // Skewed and balanced sources, so that both exchange paths, the SWITCH
  // rows, carries and stuffed 0xFF bytes all occur.
  for (double p : {0.5, 0.1, 0.01, 0.97}) {
    // The fixed seed repeats the same decisions and context choices on every run.
    std::mt19937 rng(7);
    std::bernoulli_distribution one(p);
    std::vector<int> bits(20000);
    std::vector<unsigned> ctx(bits.size());
    for (std::size_t i = 0; i < bits.size(); ++i) {
      bits[i] = one(rng);
      ctx[i] = static_cast<unsigned>(rng() % 5);
    }
    MqEncoder enc;
    std::vector<MqContext> ecx(5);
    for (std::size_t i = 0; i < bits.size(); ++i) enc.encode(bits[i], ecx[ctx[i]]);
    const auto data = enc.finish();
    MqDecoder d = mq_init(data);
    // The decoder starts from fresh contexts, as the encoder did, and visits them in the same
    // order. Each decision adapts its context, so one step out of order would spoil those after
    // it.
    MqContexts dcx(5);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) wrong += mq_decode_bit(d, dcx[ctx[i]]) != bits[i];
    EXPECT_EQ(wrong, 0u) << "p=" << p;
  }
}

TEST(Jbig2MqDecodeInt, ValuesRoundTripAcrossAllRanges) {
  // The values sit on both sides of the range starts 4, 20, 84, 340 and 4436. The out-of-band
  // entries lie between numbers to show that decoding stays in step after them.
  const std::vector<std::optional<std::int64_t>> values = {
      0,    1,      3,          4,  19, 20,    83,    84,           339, 340,          4435,
      4436, 100000, 0x7FFFFFFF, -1, -5, -4435, -4436, std::nullopt, 7,   std::nullopt, -0x7FFFFFFF};
  MqEncoder enc;
  std::vector<MqContext> ecx(kIaxContexts);
  for (const auto& v : values) jbig2_test::encode_int(enc, ecx, v);
  const auto data = enc.finish();
  MqDecoder d = mq_init(data);
  IntegerContext cx;
  for (const auto& v : values) {
    // The statistics must carry over from one call to the next, because ecx adapted through the
    // whole list while encoding.
    const auto got = mq_decode_int(d, cx.ensure(kIaxContexts));
    if (!v) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *v);
    }
  }
}

// An integer given by its coded parts: row picks the range and bits is the offset from that
// range's start. Row 1 starts at 4, so sign 1 with bits 1 is -(4 + 1) = -5; sign 1 with magnitude
// 0 is out-of-band.
struct RawIntCase {
  const char* name;
  int sign;
  unsigned row;
  std::uint32_t bits;
  std::optional<std::int32_t> expected;
};

class MqDecodeIntRaw : public ::testing::TestWithParam<RawIntCase> {};

TEST_P(MqDecodeIntRaw, EdgeValues) {
  const RawIntCase& k = GetParam();
  MqEncoder enc;
  std::vector<MqContext> ecx(kIaxContexts);
  jbig2_test::encode_int_raw(enc, ecx, k.sign, k.row, k.bits);
  const auto data = enc.finish();
  MqDecoder d = mq_init(data);
  MqContexts cx(kIaxContexts);
  EXPECT_EQ(mq_decode_int(d, cx), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Jbig2, MqDecodeIntRaw,
                         ::testing::Values(RawIntCase{"oob", 1, 0, 0, std::nullopt},
                                           RawIntCase{"minus_five", 1, 1, 1, -5},
                                           // 4436 + 0xFFFFFFFF wraps modulo 2^32 to 4435.
                                           RawIntCase{"wraps", 0, 5, 0xFFFFFFFFu, 4435},
                                           // 4436 + 0x7FFFFFFF is past 2^31 - 1 and is clamped.
                                           RawIntCase{"clamped", 0, 5, 0x7FFFFFFFu, 0x7FFFFFFF},
                                           RawIntCase{"most_negative", 1, 5, 0x7FFFFFFFu,
                                                      INT32_MIN}),
                         [](const auto& tp) { return tp.param.name; });

TEST(Jbig2MqDecodeIaid, CodeLengthsRoundTrip) {
  MqEncoder enc;
  std::vector<MqContext> ecx(kIaidContexts);
  // Codes the id from its top bit down. prev holds a leading 1 and the bits so far, and picks the
  // context: id 5 in 3 bits codes 1, 0, 1 in contexts 1, 3 and 6. The mask keeps long codes inside
  // the table and relies on kIaidContexts being a power of two.
  const auto encode_id = [&](std::uint32_t id, unsigned len) {
    std::uint64_t prev = 1;
    for (unsigned i = len; i-- > 0;) {
      const int bit = static_cast<int>((id >> i) & 1);
      enc.encode(bit, ecx[prev & (kIaidContexts - 1)]);
      prev = (prev << 1) | static_cast<unsigned>(bit);
    }
  };
  // Length 0 codes no bits and must decode to 0 without disturbing the ids after it.
  const std::vector<std::pair<std::uint32_t, unsigned>> ids = {
      {5, 3}, {0, 3}, {7, 3}, {0, 0}, {0x1ABCD, 17}, {1, 1}, {0x12345, 20}};
  for (auto [id, len] : ids) encode_id(id, len);
  const auto data = enc.finish();
  MqDecoder d = mq_init(data);
  MqContexts cx(kIaidContexts);
  for (auto [id, len] : ids) EXPECT_EQ(mq_decode_iaid(d, cx, len), id) << "length " << len;
}

}  // namespace
}  // namespace jbig2_mq_test
