// The raster image decoders (PNG, JPEG, GIF, BMP, TIFF), chosen by content.
// A decoded image holds exactly its width x height pixels.
#include "fuzz/fuzz_target.h"
#include "render/image/image_decode.h"

OFD_FUZZ_TARGET(image) {
  const auto image = ofd::render::decode_raster_image(input);
  if (!image) return;
  FUZZ_CHECK(image->width >= 1 && image->height >= 1);
  FUZZ_CHECK(image->pixels.size() == std::size_t{image->width} * image->height * 4);
}
