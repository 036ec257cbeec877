// Images as PDF image XObjects (ISO 32000-1, 8.9.5 and 11.6.5.3).
//
// An image is encoded once, when the drawing surface registers it
// (encode_image_for_pdf), and written once by the document writer
// (write_image_xobject). Three encodings, tried in this order:
//
//   1. JPEG pass-through: the image's own JPEG file, byte for byte, under
//      /DCTDecode, when its frame header has 1 or 3 components or none can
//      be read (see jpeg_pass_through). Four-component (CMYK) JPEG files are
//      not passed through: their pixels are re-encoded below.
//   2. One bit per pixel: a grey, opaque, bilevel image (at most one pixel
//      whose level is neither 0 nor 255), rows of ceil(width / 8) bytes,
//      most significant bit first, a bit set for a level of 128 or more
//      (1 is white in DeviceGray).
//   3. Eight bits per sample: one (grey) or three (RGB) bytes per pixel;
//      an image with any alpha below 255 also gets a soft mask of one alpha
//      byte per pixel.
// Samples and masks are deflated (pdf_deflate.h).
//
// Pixels are read as whole 4-byte RGBA groups over width x height pixels;
// a pixel buffer shorter than that reads its missing pixels as transparent
// black, so the written samples always match the size in the dictionary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "convert/ofd2pdf/writer/pdf_writer.h"
#include "render/image/image_data.h"

namespace ofd::ofd2pdf {

// The JPEG file, unchanged.
struct JpegImageData {
  std::vector<std::uint8_t> bytes;
};

// Deflated samples and, for an image with alpha, its deflated mask.
struct SampleImageData {
  std::vector<std::uint8_t> samples;
  std::optional<std::vector<std::uint8_t>> mask;
};

struct EncodedImage {
  std::string name;  // the page resource name, "Im{}"
  std::variant<JpegImageData, SampleImageData> data;
  bool grey = false;     // DeviceGray rather than DeviceRGB
  bool one_bit = false;  // BitsPerComponent 1 rather than 8
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the JPEG marker walk found in a file.
enum class JpegVerdict {
  NotJpeg,       // no FF D8 FF start, or 2 bytes or fewer
  PassGrey,      // frame header with 1 component
  PassRgb,       // frame header with 3 components
  PassUnknown,   // passed through, component count not read
  Reencode,      // frame header with another count (4: CMYK)
};

// Walks the markers from offset 2 while at least 4 bytes remain: a byte
// other than FF ends the walk (PassUnknown); markers 01 and D0..D9 take 2
// bytes; a frame header (C0..CF except C4, C8 and CC) decides by its
// component count at +9 (PassUnknown when the header is cut before it);
// any other marker takes 2 + its 16-bit length. Running out of bytes is
// PassUnknown: damaged marker data is left to the PDF reader.
JpegVerdict jpeg_pass_through(std::span<const std::uint8_t> bytes);

EncodedImage encode_image_for_pdf(std::string name, const render::ImageData& image,
                                  std::optional<std::span<const std::uint8_t>> source);

// Writes the image (and its mask, numbered right after it) and returns the
// image's object number. Keys after Length: Type, Subtype, Width, Height,
// BitsPerComponent, ColorSpace, SMask (samples with a mask), Filter.
std::int32_t write_image_xobject(PdfWriter& writer, ObjectNumbers& numbers,
                                 const EncodedImage& image);

}  // namespace ofd::ofd2pdf
