// JPEG files made in tests with libjpeg (quality 95, baseline): 1 component
// is grey, 3 are RGB (stored as YCbCr), 4 are CMYK (with libjpeg's Adobe
// segment, transform 0). The decoders under test read them back within
// JPEG's loss.
//
// Four components in the other two forms (encode_jpeg_four): CMYK without
// any Adobe segment, or YCCK (Adobe transform 2): libjpeg takes the given
// samples as CMYK, stores Y, Cb, Cr of (255 - C, 255 - M, 255 - Y) and K as
// given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace testsupport {

// `samples` holds the rows top first, `components` bytes per pixel.
std::vector<std::uint8_t> encode_jpeg(int width, int height, int components,
                                      std::span<const std::uint8_t> samples);

enum class FourComponents { AdobeCmyk, PlainCmyk, Ycck };
std::vector<std::uint8_t> encode_jpeg_four(int width, int height,
                                           std::span<const std::uint8_t> samples,
                                           FourComponents form);

// `pixel` gives the component values of (x, y); the first `components` are used.
std::vector<std::uint8_t> encode_jpeg_pixels(
    int width, int height, int components,
    const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel);

}  // namespace testsupport
