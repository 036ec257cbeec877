// JPEG 2000: our structural checks in front of OpenJPEG, then its decoder.
// A decoded image has the size and shape the contract promises.
#include "codecs/jpx/jpx.h"
#include "codecs/limits.h"
#include "fuzz/fuzz_target.h"

OFD_FUZZ_TARGET(jpx) {
  const auto image = ofd::codecs::decode_jpx(input);
  if (!image) return;
  FUZZ_CHECK(image->width >= 1 && image->width <= ofd::codecs::kJpxMaxSide);
  FUZZ_CHECK(image->height >= 1 && image->height <= ofd::codecs::kJpxMaxSide);
  FUZZ_CHECK(image->rgba.size() == std::size_t{image->width} * image->height * 4);
}
