// The MQ arithmetic decoder of T.88 Annex E (the coder of T.800 Annex C).
//
// Registers as in the standard's software conventions: C is 32 bits with
// CHIGH in its upper half, A holds 16 significant bits, CT counts the bits
// left before the next byte-in. A byte at or beyond the end of the data reads
// 0xFF, so the decoder never stops by itself: past the end it keeps decoding
// from 1-bits, with no end-of-data signal (loops are bounded by their own
// counts). mq_decode_bit is inline because it runs once per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Marks a function whose loop runs once per pixel of a region or once per
// decision of the arithmetic decoder (the region decoders and the integer
// decoders), so that the fuzz build (clang, libFuzzer) leaves it without
// coverage counters and comparison tracing: its branches follow the pixel
// values and the decoder's state, not the stream's structure, so their
// counts only tell the fuzzer that an image was larger or a number longer
// (the callers' own tests of the values keep their coverage), and tracing
// them cost a fuzz run a quarter to a third of its time each. Not inlined
// under clang, where the coverage pass runs after inlining and would
// instrument an inlined copy in its caller. No effect on other compilers.
#if defined(__clang__)
#define OFD_JBIG2_DECODING_LOOP __attribute__((no_sanitize("coverage"), noinline))
#else
#define OFD_JBIG2_DECODING_LOOP
#endif

namespace ofd::codecs::jbig2 {

// One adaptive context CX: probability state index I(CX) (0 to 46) and MPS.
struct MqContext {
  std::uint8_t index = 0;
  std::uint8_t mps = 0;
};

// A context array; its length is a power of two, new entries all zero.
using MqContexts = std::vector<MqContext>;

// One row of T.88 Table E.1.
struct MqState {
  std::uint16_t qe;    // LPS probability estimate
  std::uint8_t nmps;   // next index after an MPS
  std::uint8_t nlps;   // next index after an LPS
  std::uint8_t swtch;  // 1: the MPS sense flips after an LPS
};

extern const MqState kMqStates[47];

struct MqDecoder {
  std::span<const std::uint8_t> data;  // the segment's coded data (borrowed)
  std::size_t position = 0;            // index of byte B, the one last taken into C
  std::uint32_t c = 0;                 // code register C
  std::uint32_t a = 0;                 // interval register A
  std::uint32_t ct = 0;                // bits left before the next byte-in
  // BYTEINs so far, those past the end of the data included: one per eight
  // renormalising shifts, which is what a decision costs beyond its base.
  std::uint64_t bytes_in = 0;
  // Decisions the integer decoders (IAx, IAID) made and their caller has
  // not charged yet (take_integer_work).
  std::uint64_t integer_decisions = 0;
};

// INITDEC: a decoder positioned at the start of `data`.
MqDecoder mq_init(std::span<const std::uint8_t> data);

namespace detail {
inline std::uint32_t mq_byte(const MqDecoder& d, std::size_t i) {
  return i < d.data.size() ? d.data[i] : 0xFFu;
}
// BYTEIN: a 0xFF followed by a byte above 0x8F is a marker and is never
// consumed; a 0xFF followed by anything else carries a stuffed bit.
inline void mq_byte_in(MqDecoder& d) {
  ++d.bytes_in;
  const std::uint32_t b = mq_byte(d, d.position);
  const std::uint32_t b1 = mq_byte(d, d.position + 1);
  if (b == 0xFF) {
    if (b1 > 0x8F) {
      d.c += 0xFF00;
      d.ct = 8;
    } else {
      ++d.position;
      d.c += b1 << 9;
      d.ct = 7;
    }
  } else {
    ++d.position;
    d.c += b1 << 8;
    d.ct = 8;
  }
}
}  // namespace detail

// DECODE: one decision with context `cx`; returns 0 or 1. Forced inline:
// left to itself g++ calls it out of line from the region loops, which
// then keep the decoder's registers in memory and pay a call per pixel.
[[gnu::always_inline]] inline int mq_decode_bit(MqDecoder& d, MqContext& cx) {
  const MqState& s = kMqStates[cx.index];
  const std::uint32_t qe = s.qe;
  int bit;
  d.a -= qe;
  if ((d.c >> 16) < qe) {
    // LPS exchange
    if (d.a < qe) {
      bit = cx.mps;
      cx.index = s.nmps;
    } else {
      bit = 1 - cx.mps;
      if (s.swtch) cx.mps ^= 1;
      cx.index = s.nlps;
    }
    d.a = qe;
  } else {
    d.c -= qe << 16;
    if (d.a & 0x8000) return cx.mps;
    // MPS exchange
    if (d.a < qe) {
      bit = 1 - cx.mps;
      if (s.swtch) cx.mps ^= 1;
      cx.index = s.nlps;
    } else {
      bit = cx.mps;
      cx.index = s.nmps;
    }
  }
  // RENORMD
  do {
    if (d.ct == 0) detail::mq_byte_in(d);
    d.a <<= 1;
    d.c <<= 1;
    --d.ct;
  } while ((d.a & 0x8000) == 0);
  return bit;
}

}  // namespace ofd::codecs::jbig2
