// The arithmetic integer decoders of T.88 Annex A: IAx (A.2) for signed
// values with an out-of-band result, and IAID (A.3) for symbol IDs of a fixed
// code length. Each instance (IADH, IADW, IAEX, IAAI, IADT, IAFS, IADS, IAIT,
// IARI, IARDW, IARDH, IARDX, IARDY) owns one context array; its owner makes
// it on first use and keeps it, never reset, for the rest of the segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codecs/jbig2/detail/mq_decoder.h"

namespace ofd::codecs::jbig2 {

// Context array length of one IAx instance (only indices 1 to 511 are
// reached; PREV is masked with length - 1).
inline constexpr std::size_t kIaxContexts = 1024;

// Context array length of IAID; longer code lengths wrap the index.
inline constexpr std::size_t kIaidContexts = 0x20000;

// Context array length of IAID for `code_length` bits: PREV stays below
// 2^(code_length + 1), so a shorter code length needs only that many (and
// a text region's array is made, and cleared, once per region).
inline std::size_t iaid_context_count(unsigned code_length) {
  return code_length >= 16 ? kIaidContexts : std::size_t{2} << code_length;
}

// A lazily made IAx or IAID context array.
struct IntegerContext {
  MqContexts contexts;
  MqContexts& ensure(std::size_t length) {
    if (contexts.size() != length) contexts.assign(length, MqContext{});
    return contexts;
  }
};

// IAx: a signed value, or nothing for OOB (S = 1, V = 0). Values past
// 2^31 - 1 are clamped; the last prefix row adds in 32-bit wrapping
// arithmetic.
std::optional<std::int32_t> mq_decode_int(MqDecoder& decoder, MqContexts& contexts);

// IAID: a symbol ID of `code_length` bits (0 bits gives 0 without decoding).
std::uint32_t mq_decode_iaid(MqDecoder& decoder, MqContexts& contexts, unsigned code_length);

}  // namespace ofd::codecs::jbig2
