// The OpenJPEG run behind decode_jpx.
//
// Internal to codecs/jpx. Makes a codec, an in-memory stream and an image for
// the one call and releases them on every path; nothing is shared between
// calls, so calls may run on any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <openjpeg.h>

#include "codecs/jpx/jpx.h"

namespace ofd::codecs {

// When in the run the shape test is made.
enum class JpxShapeStage {
  Header,   // after opj_read_header: components have no samples yet
  Decoded,  // after opj_decode: every component must carry its samples
};

// The shape test. The image area (x1 - x0 by y1 - y0) must be non-empty and
// at most kJpxMaxSide a side, with 1 to kJpxMaxComponents components; every
// component must cover the whole area (w, h equal to it), be sampled at
// every grid point (dx = dy = 1) and have a precision the conversion takes.
// At the Decoded stage every component must also have its samples.
bool jpx_image_fits(const opj_image_t& image, JpxShapeStage stage);

// Decodes `bytes` with OpenJPEG as `format` (OPJ_CODEC_J2K or OPJ_CODEC_JP2)
// and converts the result to RGBA. Gives nothing when OpenJPEG fails, the
// shape test fails (checked on the header before anything is decoded, and
// again on the decoded image), the component count is not converted, or the
// output cannot be allocated. OpenJPEG's messages are discarded.
std::optional<JpxImage> openjpeg_decode(OPJ_CODEC_FORMAT format,
                                        std::span<const std::uint8_t> bytes);

}  // namespace ofd::codecs
