// The decoder slots.
//
// A slot is an atomic pointer to a heap-held decoder, installed by a
// compare-and-swap: of concurrent first installs exactly one swap succeeds,
// and the losers delete their copy.
#include "pdf/filters/decoder_hooks.h"

#include <array>
#include <memory>

namespace ofd::pdf {
namespace {

// Never destroyed: a thread still decoding while the process exits must
// not find its decoder freed under it.
DecoderSlot& jbig2_slot() {
  static DecoderSlot* slot = new DecoderSlot;
  return *slot;
}
DecoderSlot& jpx_slot() {
  static DecoderSlot* slot = new DecoderSlot;
  return *slot;
}

}  // namespace

bool DecoderSlot::set(DecoderHook decoder) {
  if (lookup() != nullptr) return false;  // `decoder` is released on return
  auto owned = std::make_unique<const DecoderHook>(std::move(decoder));
  const DecoderHook* expected = nullptr;
  if (hook_.compare_exchange_strong(expected, owned.get(), std::memory_order_acq_rel)) {
    owned.release();
    return true;
  }
  return false;
}

void set_jbig2_decoder(DecoderHook decoder) {
  jbig2_slot().set(std::move(decoder));
}

void set_jpx_decoder(DecoderHook decoder) {
  jpx_slot().set(std::move(decoder));
}

const DecoderHook* installed_jbig2_decoder() {
  return jbig2_slot().lookup();
}

const DecoderHook* installed_jpx_decoder() {
  return jpx_slot().lookup();
}

PdfResult<Bytes> decode_jbig2_filter(std::span<const std::uint8_t> data,
                                     std::span<const std::uint8_t> globals) {
  return decode_jbig2_with(jbig2_slot().lookup(), data, globals);
}

PdfResult<Bytes> decode_jbig2_with(const DecoderHook* decoder, std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> globals) {
  if (decoder == nullptr) return pdf_fail(PdfReadError::Other{"jbig2 decoder not set"});
  Bytes input;
  input.reserve(globals.size() + data.size() + kJbig2EndSegments.size());
  input.insert(input.end(), globals.begin(), globals.end());
  input.insert(input.end(), data.begin(), data.end());
  input.insert(input.end(), kJbig2EndSegments.begin(), kJbig2EndSegments.end());
  return (*decoder)(input);
}

PdfResult<Bytes> decode_jpx_filter(std::span<const std::uint8_t> data) {
  const DecoderHook* decoder = jpx_slot().lookup();
  if (decoder == nullptr) return pdf_fail(PdfReadError::Other{"jp2k decoder not set"});
  return (*decoder)(data);
}

}  // namespace ofd::pdf
