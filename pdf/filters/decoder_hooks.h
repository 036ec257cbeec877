// Process-wide decoder slots for the image filters this reader does not
// decode itself: JBIG2Decode and JPXDecode.
//
// A slot is filled at most once in the life of the process; the first
// installation wins and later ones are released at once, unused. Filling is
// a synchronised one-time step (concurrent first installs store exactly one
// decoder); reading a filled slot takes no lock. The stored decoder is
// called from several threads at once and must not share mutable state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "pdf/core/error.h"
#include "pdf/filters/filters.h"

namespace ofd::pdf {

// A decoder: encoded bytes to decoded bytes. The JBIG2 decoder returns the
// page bitmap as packed rows of (width + 7) / 8 bytes, most significant bit
// first, a set bit black.
using DecoderHook = std::function<PdfResult<Bytes>(std::span<const std::uint8_t>)>;

// One set-once cell. The stored decoder lives as long as the slot; the
// process-wide slots are never destroyed.
class DecoderSlot {
 public:
  constexpr DecoderSlot() = default;
  ~DecoderSlot() { delete hook_.load(std::memory_order_acquire); }
  DecoderSlot(const DecoderSlot&) = delete;
  DecoderSlot& operator=(const DecoderSlot&) = delete;

  // Stores the decoder if the slot is empty and returns true; otherwise
  // releases `decoder` before returning false.
  bool set(DecoderHook decoder);
  // The installed decoder, or null.
  const DecoderHook* lookup() const { return hook_.load(std::memory_order_acquire); }

 private:
  std::atomic<const DecoderHook*> hook_{nullptr};
};

// Installs the JBIG2 decoder; the first installation in the process wins.
void set_jbig2_decoder(DecoderHook decoder);
// Installs the JPEG 2000 decoder, the same way. It returns the decoded
// image as 8-bit RGBA rows (4 bytes per pixel, top row first).
void set_jpx_decoder(DecoderHook decoder);

// The end-of-page segment (number 3, type 49, no referred-to segments, page
// 1, no data) and the short end-of-file marker (number 4, type 51) that
// close the segment stream handed to the JBIG2 decoder; the decoder cuts
// exactly these 21 bytes off again.
inline constexpr std::array<std::uint8_t, 21> kJbig2EndSegments = {
    0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // end of page
    0x00, 0x00, 0x00, 0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00,        // end of file
};

// Decodes JBIG2 image data through the installed decoder, which receives
// one embedded segment stream: `globals` (the decoded JBIG2Globals data,
// possibly empty), then `data`, then an end-of-page segment (11 bytes) and
// an end-of-file marker (10 bytes). Its result is returned unchanged. With
// no decoder installed: `Other` "jbig2 decoder not set".
PdfResult<Bytes> decode_jbig2_filter(std::span<const std::uint8_t> data,
                                     std::span<const std::uint8_t> globals);

// The decoders installed in the two slots, or null.
const DecoderHook* installed_jbig2_decoder();
const DecoderHook* installed_jpx_decoder();

// decode_jbig2_filter through `decoder` instead of the slot's (null: "jbig2
// decoder not set"); for callers that are handed their decoders.
PdfResult<Bytes> decode_jbig2_with(const DecoderHook* decoder, std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> globals);

// Decodes JPXDecode data through the JPX slot; with no decoder installed:
// `Other` "jp2k decoder not set".
PdfResult<Bytes> decode_jpx_filter(std::span<const std::uint8_t> data);

}  // namespace ofd::pdf
