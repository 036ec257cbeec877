// IAx and IAID decoding procedures.
//
// IAx reads a sign, a unary prefix of up to five 1s that picks a value
// range, then the range's value bits; every decision's context is the
// running PREV, which keeps the last 8 bits decoded (bit 8 set once PREV has
// passed 256). The context array is indexed with PREV masked by its length,
// so no array of a power-of-two length is ever indexed outside.
#include "codecs/jbig2/detail/integer_decoder.h"

#include <cassert>

namespace ofd::codecs::jbig2 {

namespace {

struct IaxRange {
  unsigned bits;         // value bits after the prefix
  std::uint32_t offset;  // added to the value bits
};

// Prefix 0, 10, 110, 1110, 11110, 11111.
constexpr IaxRange kIaxRanges[6] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};

}  // namespace

OFD_JBIG2_DECODING_LOOP std::optional<std::int32_t> mq_decode_int(MqDecoder& decoder,
                                                                  MqContexts& contexts) {
  assert(!contexts.empty() && (contexts.size() & (contexts.size() - 1)) == 0);
  const std::size_t mask = contexts.size() - 1;
  std::uint32_t prev = 1;
  // Inlined, so that the fuzz build's coverage exemption of this function
  // covers it too.
  const auto decode = [&]() __attribute__((always_inline)) {
    const int d = mq_decode_bit(decoder, contexts[prev & mask]);
    prev = prev < 256 ? ((prev << 1) | static_cast<std::uint32_t>(d))
                      : ((((prev << 1) | static_cast<std::uint32_t>(d)) & 511) | 256);
    return d;
  };
  const int sign = decode();
  unsigned row = 0;
  while (row < 5 && decode() == 1) ++row;
  std::uint32_t v = 0;
  for (unsigned i = 0; i < kIaxRanges[row].bits; ++i) {
    v = (v << 1) | static_cast<std::uint32_t>(decode());
  }
  decoder.integer_decisions += 1 + row + (row < 5 ? 1 : 0) + kIaxRanges[row].bits;
  v += kIaxRanges[row].offset;  // wraps modulo 2^32 in the last row, as intended
  constexpr std::uint32_t kMax = 0x7FFFFFFF;
  if (sign == 0) return static_cast<std::int32_t>(v <= kMax ? v : kMax);
  if (v == 0) return std::nullopt;
  if (v <= kMax) return -static_cast<std::int32_t>(v);
  return INT32_MIN;
}

OFD_JBIG2_DECODING_LOOP std::uint32_t mq_decode_iaid(MqDecoder& decoder, MqContexts& contexts,
                                                     unsigned code_length) {
  assert(!contexts.empty() && (contexts.size() & (contexts.size() - 1)) == 0);
  const std::uint64_t mask = contexts.size() - 1;
  std::uint64_t prev = 1;
  decoder.integer_decisions += code_length;
  for (unsigned i = 0; i < code_length; ++i) {
    const int d = mq_decode_bit(decoder, contexts[prev & mask]);
    prev = (prev << 1) | static_cast<std::uint64_t>(d);
  }
  if (code_length < 31)
    return static_cast<std::uint32_t>(prev & ((std::uint64_t{1} << code_length) - 1));
  return static_cast<std::uint32_t>(prev & 0x7FFFFFFF);
}

}  // namespace ofd::codecs::jbig2
