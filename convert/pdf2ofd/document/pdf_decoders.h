// The image decoders this system installs into the PDF reader's decoder
// slots: our JBIG2 decoder behind JBIG2Decode and our JPEG 2000 decoder
// behind JPXDecode.
//
// The slots are process-wide and the first install wins, so the program
// installs both once at start-up (install_pdf_image_decoders) and every
// later conversion finds them there; calling it again changes nothing.
#pragma once

#include <cstdint>
#include <span>

#include "pdf/core/error.h"
#include "pdf/filters/filters.h"

namespace ofd::pdf2ofd {

// The JBIG2 hook: the segment stream the reader hands over (globals, image
// data, end-of-page and end-of-file segments) decoded into the page
// bitmap's packed rows, (width + 7) / 8 bytes each, most significant bit
// first, a set bit black. A stream that yields no page fails with Other
// "JBIG2 解码失败"; the decoder's own detail is not kept.
pdf::PdfResult<pdf::Bytes> decode_jbig2_image(std::span<const std::uint8_t> data);

// The JPEG 2000 hook: a code stream or JP2 file decoded into 8-bit RGBA
// rows. Failure: Other "JPX 解码失败".
pdf::PdfResult<pdf::Bytes> decode_jpx_image(std::span<const std::uint8_t> data);

// Installs both hooks (once per process; later calls are no-ops).
void install_pdf_image_decoders();

}  // namespace ofd::pdf2ofd
