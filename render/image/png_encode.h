// The project's one PNG encoder: 8-bit RGBA with straight alpha (or RGB
// for an opaque raster, one-bit grey for black and white, a one-bit
// palette for a stencil) through libpng, written in a single pass into
// memory; Up-filtered RGBA by our own writer over zlib instead (below).
//
// Every raster the system stores or hands on as PNG goes through it: page
// previews, the rasters of the PDF to OFD conversion, and the images the
// archive repair transcodes. Rasters sampled from a function have a writer
// of their own (encode_sampled_rgb_png). Callers choose only the row filter:
//   - Adaptive: libpng tries the five filters on every row and keeps the one
//     with the smallest sum of absolute differences, and zlib deflates at
//     its default level; the smallest files, the choice for anything stored
//     in a package;
//   - Up: every row filtered against the row above, one subtraction a byte
//     and no trial of the others. The preview of a page is drawn again for
//     every look at it and never stored, so its encoding spends no time on
//     trials: zlib deflates it at its fastest level, in strips of 128 rows
//     that each end on a byte boundary and deflate on their own, on
//     several threads where the caller's rows allow it (the file is the
//     same on any number of threads): a page of text on white comes out
//     larger and several times faster.
//
// Every encoder returns exactly the file: a vector whose capacity is its
// size, so a caller that keeps many small files (the rasters of a
// conversion, until the package is written) keeps no room beside them.
//
// Thread-safe: no state is kept between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ofd::render {

enum class PngRowFilter : std::uint8_t { Adaptive, Up };

// The PNG file of width x height straight-alpha RGBA pixels, rows top to
// bottom without padding. Fails with "图像尺寸与像素数据不符" when a side is 0
// or the buffer is not width x height x 4 bytes, or with libpng's own
// complaint.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    PngRowFilter filter = PngRowFilter::Adaptive);

// The PNG file of width x height opaque RGB pixels (3 bytes each, rows top
// to bottom without padding), as 8-bit RGB without alpha: a raster known
// to be opaque needs no alpha channel to encode. Fails as encode_rgba_png
// does, for a buffer that is not width x height x 3 bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgb_png(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
    PngRowFilter filter = PngRowFilter::Adaptive);

// The same for pixels produced a row at a time: `row(y, out)` fills the
// width x 4 bytes of row y (called once per row, in order), so a caller
// converting its own pixel format needs no second full-size buffer.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png_rows(
    std::uint32_t width, std::uint32_t height,
    const std::function<void(std::uint32_t y, std::span<std::uint8_t> out)>& row,
    PngRowFilter filter = PngRowFilter::Adaptive);

// The PNG file of an opaque raster sampled from a function (a shading),
// given as encode_rgb_png takes it, for storing in a package: 8-bit grey
// when every pixel is grey (a grey shading's samples, a third of the
// bytes), else 8-bit RGB; each row filtered as Adaptive chooses (the
// filter whose bytes have the least sum of absolute values), and the whole
// deflated in one call by libdeflate, several times faster than zlib at a
// like size on such smooth rows. It holds the filtered rows and the
// compressed stream beside the pixels while it works. Fails as
// encode_rgb_png does.
std::expected<std::vector<std::uint8_t>, std::string> encode_sampled_rgb_png(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height);

// encode_rgba_png_rows under the Up filter for a row source that may be
// called from several threads at once, for a row more than once and out of
// order: the strips deflate on up to base::loop_threads threads. The same
// file as encode_rgba_png_rows with the Up filter.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png_up_rows_parallel(
    std::uint32_t width, std::uint32_t height,
    const std::function<void(std::uint32_t y, std::span<std::uint8_t> out)>& row);

// The same for opaque RGB rows (width x 3 bytes), written as 8-bit RGB.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgb_png_up_rows_parallel(
    std::uint32_t width, std::uint32_t height,
    const std::function<void(std::uint32_t y, std::span<std::uint8_t> out)>& row);

// The same for opaque grey rows (width bytes, each a pixel whose red, green
// and blue are that byte), written as 8-bit grey: a third of the RGB bytes
// to filter and deflate, the same pixels once decoded.
std::expected<std::vector<std::uint8_t>, std::string> encode_grey_png_up_rows_parallel(
    std::uint32_t width, std::uint32_t height,
    const std::function<void(std::uint32_t y, std::span<std::uint8_t> out)>& row);

// The PNG file of a stencil: one bit a pixel, rows top to bottom, each
// padded to a whole byte (the first pixel in the high bit); the pixels
// whose bit is `painted_bit` are the colour (r, g, b), opaque, the others
// transparent. A two-colour palette PNG, deflated like the Adaptive
// form. Fails with "图像尺寸与像素数据不符" when a side is 0 or the buffer is
// not height rows of (width + 7) / 8 bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_stencil_png(
    std::span<const std::uint8_t> bits, std::uint32_t width, std::uint32_t height, std::uint8_t r,
    std::uint8_t g, std::uint8_t b, bool painted_bit);

// The PNG file of an opaque picture of black and white only, one bit a
// pixel: `row(y, out)` fills the (width + 7) / 8 bytes of row y (called once
// per row, in order; the first pixel in the high bit, 0 black, 1 white).
// Written as one-bit grey, unfiltered and deflated like the Adaptive form:
// a thirty-second of the RGBA bytes to compress, the same pixels once
// decoded. Fails with "图像尺寸与像素数据不符" when a side is 0.
std::expected<std::vector<std::uint8_t>, std::string> encode_grey_bits_png_rows(
    std::uint32_t width, std::uint32_t height,
    const std::function<void(std::uint32_t y, std::span<std::uint8_t> out)>& row);

}  // namespace ofd::render
