// JPEG files made in the test with libjpeg: 1 (grey), 3 (YCbCr from RGB)
// or 4 (CMYK) components, every pixel given by a function of (x, y).
#pragma once

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ofd::ofd2pdf::testing {

// `pixel` gives the component values of (x, y) (the first `components` used).
inline std::vector<std::uint8_t> make_jpeg(
    int width, int height, int components,
    const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width * components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto p = pixel(x, y);
      for (int c = 0; c < components; ++c) row[static_cast<std::size_t>(x * components + c)] = p[c];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

}  // namespace ofd::ofd2pdf::testing
