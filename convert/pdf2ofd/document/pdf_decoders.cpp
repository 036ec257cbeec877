/*
 * Adapts the two image codecs to the PDF reader's hook signature: each adapter runs its codec,
 * hands on the pixel buffer and turns failure into a PdfReadError.
 */
#include "convert/pdf2ofd/document/pdf_decoders.h"

#include "codecs/jbig2/jbig2.h"
#include "codecs/jpx/jpx.h"
#include "pdf/filters/decoder_hooks.h"

namespace ofd::pdf2ofd {

pdf::PdfResult<pdf::Bytes> decode_jbig2_image(std::span<const std::uint8_t> data) {
  auto page = codecs::jbig2::decode_jbig2(data);
  if (!page) return pdf::pdf_fail(pdf::PdfReadError::Other{"JBIG2 解码失败"});
  // A member is not moved implicitly on return; std::move avoids a copy.
  return std::move(page->data);
}

pdf::PdfResult<pdf::Bytes> decode_jpx_image(std::span<const std::uint8_t> data) {
  auto image = codecs::decode_jpx(data);
  if (!image) return pdf::pdf_fail(pdf::PdfReadError::Other{"JPX 解码失败"});
  return std::move(image->rgba);
}

void install_pdf_image_decoders() {
  pdf::set_jbig2_decoder(decode_jbig2_image);
  pdf::set_jpx_decoder(decode_jpx_image);
}

}  // namespace ofd::pdf2ofd
