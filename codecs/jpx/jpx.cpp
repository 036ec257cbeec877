// decode_jpx: the structural test, then the OpenJPEG run.
//
// OpenJPEG copes with much damage, but it notices a short or broken code
// stream only while decoding, after allocating for it. The structural test
// reads only headers, so truncated and damaged input is refused before the
// library does any work.
#include "codecs/jpx/jpx.h"

#include "codecs/jpx/detail/jpx_openjpeg.h"
#include "codecs/jpx/detail/jpx_precheck.h"

namespace ofd::codecs {

std::optional<JpxImage> decode_jpx(std::span<const std::uint8_t> bytes) {
  const std::optional<OPJ_CODEC_FORMAT> format = jpx_precheck(bytes);
  if (!format) return std::nullopt;
  return openjpeg_decode(*format, bytes);
}

}  // namespace ofd::codecs
