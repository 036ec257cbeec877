// Test fixtures for the fax decoders, made with libtiff's encoder.
//
// A bilevel image is written as a one-strip TIFF (PhotometricInterpretation
// MinIsWhite, so a set bit is black) compressed as Group 3 1-D, Group 3 2-D
// or Group 4; the strip's raw bytes are the fax data a PDF would carry, and
// libtiff's own decoding of the same strip is the expected result.
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ccitt_fixture {

enum class Scheme { G3_1D, G3_2D, G4 };

// One byte per pixel, 0xFF white, 0x00 black, `width` bytes per row.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct Encoded {
  std::vector<std::uint8_t> data;            // the raw fax strip
  std::vector<std::uint8_t> libtiff_pixels;  // libtiff's decoding, as an Image's pixels
};

// Deterministic pseudo-random numbers (no dependence on the library's RNG).
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : s_(seed) {}
  std::uint32_t next() {
    s_ = s_ * 1664525u + 1013904223u;
    return s_ >> 8;
  }
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }

 private:
  std::uint32_t s_;
};

// Rows of random runs, every other row derived from the one above with
// edges moved by up to 3 pixels (vertical modes), some rows fully copied
// (V0 everywhere) and some with long runs (make-up and extended codes).
inline Image make_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                        std::uint32_t max_run) {
  Image img{width, height, std::vector<std::uint8_t>(std::size_t{width} * height, 0xFF)};
  Lcg rng(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = img.pixels.data() + std::size_t{y} * width;
    const std::uint32_t kind = rng.below(4);
    if (y > 0 && kind == 0) {
      std::copy(row - width, row, row);
    } else if (y > 0 && kind == 1) {
      const std::uint8_t* above = row - width;
      for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = static_cast<int>(rng.below(7)) - 3;
        const int sx = std::clamp(static_cast<int>(x) + (rng.below(8) == 0 ? shift : 0), 0,
                                  static_cast<int>(width) - 1);
        row[x] = above[sx];
      }
    } else {
      std::uint32_t x = 0;
      std::uint8_t colour = rng.below(2) ? 0xFF : 0x00;
      while (x < width) {
        const std::uint32_t run = 1 + rng.below(rng.below(4) == 0 ? max_run : 12);
        for (std::uint32_t i = 0; i < run && x < width; ++i) row[x++] = colour;
        colour = static_cast<std::uint8_t>(~colour);
      }
    }
  }
  return img;
}

// Test cases run as parallel processes: the pid keeps their files apart.
inline unsigned next_file_id() {
  static unsigned id = 0;
  return ++id;
}

// Writes `img` with libtiff and reads back the raw strip and libtiff's
// decoding of it.
inline Encoded encode(const Image& img, Scheme scheme) {
  Encoded result;
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) /
      ("ccitt_fixture_" + std::to_string(::getpid()) + "_" + std::to_string(next_file_id()) +
       ".tif");
  const std::size_t row_bytes = (img.width + 7) / 8;
  {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif) return result;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, img.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, img.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, img.height);
    if (scheme == Scheme::G4) {
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    } else {
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
      TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, scheme == Scheme::G3_2D ? GROUP3OPT_2DENCODING : 0);
    }
    std::vector<std::uint8_t> line(row_bytes);
    for (std::uint32_t y = 0; y < img.height; ++y) {
      std::fill(line.begin(), line.end(), 0);
      for (std::uint32_t x = 0; x < img.width; ++x) {
        if (img.pixels[std::size_t{y} * img.width + x] == 0x00) {
          line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
      EXPECT_EQ(TIFFWriteScanline(tif, line.data(), y, 0), 1);
    }
    TIFFClose(tif);
  }
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  if (!tif) return result;
  EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
  const tmsize_t raw_size = static_cast<tmsize_t>(TIFFRawStripSize(tif, 0));
  result.data.resize(static_cast<std::size_t>(raw_size));
  EXPECT_EQ(TIFFReadRawStrip(tif, 0, result.data.data(), raw_size), raw_size);
  std::vector<std::uint8_t> packed(row_bytes * img.height);
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, packed.data(), static_cast<tmsize_t>(packed.size())),
            static_cast<tmsize_t>(packed.size()));
  TIFFClose(tif);
  std::filesystem::remove(path);
  result.libtiff_pixels.resize(std::size_t{img.width} * img.height);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const bool black = (packed[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
      result.libtiff_pixels[std::size_t{y} * img.width + x] = black ? 0x00 : 0xFF;
    }
  }
  return result;
}

}  // namespace ccitt_fixture
