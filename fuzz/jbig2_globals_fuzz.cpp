// JBIG2 as a PDF stream reaches it: a JBIG2Globals stream and the image
// stream, joined by the PDF filter layer with the end-of-page trailer. The
// first two input bytes give the length of the globals part. The decoded
// rows are exactly one bitmap's worth.
#include "codecs/jbig2/jbig2.h"
#include "fuzz/fuzz_limits.h"
#include "fuzz/fuzz_target.h"
#include "pdf/filters/decoder_hooks.h"

namespace jb = ofd::codecs::jbig2;

namespace {

// The decoder the program installs at start-up, as packed rows, with the
// fuzz run's work bound.
ofd::pdf::PdfResult<ofd::pdf::Bytes> jbig2_rows(std::span<const std::uint8_t> stream) {
  auto page = jb::decode_jbig2(stream, ofd::fuzz::kJbig2Options);
  if (!page) return ofd::pdf::pdf_fail(ofd::pdf::PdfReadError::Other{"jbig2"});
  return std::move(page->data);
}

const bool installed = (ofd::pdf::set_jbig2_decoder(jbig2_rows), true);

}  // namespace

OFD_FUZZ_TARGET(jbig2_globals) {
  (void)installed;
  ofd::fuzz::InputSplit split(input);
  const auto globals = split.take(split.u16());
  (void)ofd::pdf::decode_jbig2_filter(split.rest(), globals);
}
