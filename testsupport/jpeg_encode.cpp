// One libjpeg encoder for the tests of every library that reads or passes
// JPEG data through, so their fixtures agree on what a JPEG file looks like.
#include "testsupport/jpeg_encode.h"

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>

#include <jpeglib.h>

namespace testsupport {

namespace {

// Compresses one row at a time into memory and returns a copy of the result. `samples` must hold
// width * height * components bytes, as the size is not checked here; `form` matters only for four
// components.
std::vector<std::uint8_t> encode(int width, int height, int components,
                                 std::span<const std::uint8_t> samples, FourComponents form) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer and zero size, libjpeg allocates the output itself and enlarges it as
  // needed; the caller frees it.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Derives the stored colour space from in_color_space, so that must be set first, and the
  // overrides for four components must follow.
  jpeg_set_defaults(&c);
  if (components == 4 && form == FourComponents::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  if (components == 4 && form == FourComponents::PlainCmyk) c.write_Adobe_marker = FALSE;
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  // Rows are packed without padding: 5 RGB pixels take 15 bytes, so row 2 starts at byte 30.
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  while (c.next_scanline < c.image_height) {
    // libjpeg only reads the rows it is given; its type is not const.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * stride);
    // Advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Flushes the last data and sets the final buf and size, so the copy must come later. Destroying
  // the compressor does not free buf.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

}  // namespace

std::vector<std::uint8_t> encode_jpeg(int width, int height, int components,
                                      std::span<const std::uint8_t> samples) {
  return encode(width, height, components, samples, FourComponents::AdobeCmyk);
}

std::vector<std::uint8_t> encode_jpeg_four(int width, int height,
                                           std::span<const std::uint8_t> samples,
                                           FourComponents form) {
  return encode(width, height, 4, samples, form);
}

std::vector<std::uint8_t> encode_jpeg_pixels(
    int width, int height, int components,
    const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel) {
  std::vector<std::uint8_t> samples;
  samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                  static_cast<std::size_t>(components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto p = pixel(x, y);
      // `components` must not exceed 4, the length of the array.
      samples.insert(samples.end(), p.begin(), p.begin() + components);
    }
  }
  return encode_jpeg(width, height, components, samples);
}

}  // namespace testsupport
