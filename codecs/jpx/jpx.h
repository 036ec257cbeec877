// JPEG 2000 decoding: a code stream or JP2 file in, 8-bit RGBA pixels out.
//
// The entropy decoding is OpenJPEG's; what surrounds it is ours: a structural
// test that refuses truncated or damaged code streams before OpenJPEG sees
// them, an in-memory stream, the size and shape limits, and the conversion of
// the decoded components to RGBA. Callers that get nothing draw their own
// fallback (the PDF import draws a light-grey placeholder).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ofd::codecs {

// A decoded JPEG 2000 image.
struct JpxImage {
  // width * height pixels, rows top first, 4 bytes per pixel in the order
  // R, G, B, A, no gaps between rows.
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;   // pixels per row, 1 to kJpxMaxSide
  std::uint32_t height = 0;  // rows, 1 to kJpxMaxSide
};

// Decodes a raw JPEG 2000 code stream (starting FF 4F) or a JP2 file.
//
// Gives nothing for every failure: no SOC+SIZ marker pair, a damaged or
// truncated main header or tile-part header, an error inside OpenJPEG, an
// image wider or taller than kJpxMaxSide, an image whose declared samples
// and tiles are more work than the input's size pays for (limits.h: any
// stream may declare 16 Mi samples, each further input byte 4096 more), a
// sub-sampled component, a
// component count other than 1, 3 or 4, or an output that cannot be
// allocated. Never prints, never throws; safe to call from any thread.
//
// Conversion: 1 component is grey; 3 components are RGB, or YCbCr when the
// JP2 colour space says sYCC or e-YCC; 4 components are CMYK when the colour
// space says so (always opaque), otherwise three colour components plus one
// alpha component (the one flagged as alpha, else the fourth). Every sample
// is scaled from its precision to 8 bits, signed samples shifted up first.
std::optional<JpxImage> decode_jpx(std::span<const std::uint8_t> bytes);

}  // namespace ofd::codecs
