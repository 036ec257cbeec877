// JPEG through libjpeg-turbo. libjpeg reports fatal errors through a
// callback that must not return; it jumps back to the decode call, whose
// frame holds no object with a destructor between setjmp and the jump.
// CMYK files are converted to RGB here; Photoshop writes CMYK with every
// sample inverted and marks it with an Adobe APP14 segment. The raw entry
// gives a four-component file's stored samples without any conversion, for
// callers that convert CMYK and YCCK by rules of their own.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "render/image/image_decode.h"

namespace ofd::render::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr, int) {}  // warnings are dropped

struct Decoded {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
};

enum class Outcome { Done, LibraryError, TooLarge, NotFourComponents };

// Rgba: converted to RGBA. RawCmyk, RawYcck: the four stored components,
// read as that colour space and copied out unconverted.
enum class Mode { Rgba, RawCmyk, RawYcck };

// The frame that holds setjmp builds no string: a local made after setjmp
// may be clobbered by the jump, so every message is made by the caller
// (libjpeg's own text stays in err.message).
Outcome run_decoder(std::span<const std::uint8_t> bytes, Decoded& out, std::vector<std::uint8_t>& row,
                    ErrorManager& err, Mode mode = Mode::Rgba, std::uint32_t max_side = UINT32_MAX) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Outcome::LibraryError;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  const bool raw = mode != Mode::Rgba;
  // Three components come out as RGBA with alpha 255, written straight into
  // the pixels: libjpeg-turbo's conversion to RGB with a fourth byte.
  const bool direct = !raw && cinfo.out_color_space == JCS_RGB && cinfo.num_components == 3;
  if (direct) cinfo.out_color_space = JCS_EXT_RGBA;
  if (raw) {
    if (cinfo.num_components != 4) {
      jpeg_destroy_decompress(&cinfo);
      return Outcome::NotFourComponents;
    }
    // The same space in and out: libjpeg copies the samples unchanged.
    cinfo.jpeg_color_space = mode == Mode::RawYcck ? JCS_YCCK : JCS_CMYK;
    cinfo.out_color_space = cinfo.jpeg_color_space;
  }
  out.width = cinfo.image_width;
  out.height = cinfo.image_height;
  if (!decode_size_fits(out.width, out.height) || out.width > max_side || out.height > max_side) {
    jpeg_destroy_decompress(&cinfo);
    return Outcome::TooLarge;
  }
  jpeg_start_decompress(&cinfo);
  const unsigned comps = static_cast<unsigned>(cinfo.output_components);
  const std::uint32_t w = cinfo.output_width, h = cinfo.output_height;
  out.width = w;
  out.height = h;
  out.pixels.resize(std::size_t(w) * h * 4);
  row.resize(std::size_t(w) * comps);
  const bool inverted = cmyk && cinfo.saw_Adobe_marker;
  if (direct && comps == 4) {
    JSAMPROW rows[16];
    while (cinfo.output_scanline < h) {
      const std::uint32_t y = cinfo.output_scanline;
      const std::uint32_t n = std::min<std::uint32_t>(16, h - y);
      for (std::uint32_t k = 0; k < n; ++k) rows[k] = out.pixels.data() + std::size_t(y + k) * w * 4;
      if (jpeg_read_scanlines(&cinfo, rows, n) == 0) break;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Outcome::Done;
  }
  while (cinfo.output_scanline < h) {
    const std::uint32_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    std::uint8_t* o = out.pixels.data() + std::size_t(y) * w * 4;
    if (raw) {
      if (comps == 4) std::copy(row.begin(), row.end(), o);
      continue;
    }
    for (std::uint32_t x = 0; x < w; ++x, o += 4) {
      const std::uint8_t* s = row.data() + std::size_t(x) * comps;
      if (comps == 1) {
        o[0] = o[1] = o[2] = s[0];
      } else if (comps == 4) {
        // With the Adobe marker the samples are stored inverted, so 255 is
        // no ink; otherwise 0 is no ink.
        unsigned c = s[0], m = s[1], yy = s[2], k = s[3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        o[0] = static_cast<std::uint8_t>(c * k / 255);
        o[1] = static_cast<std::uint8_t>(m * k / 255);
        o[2] = static_cast<std::uint8_t>(yy * k / 255);
      } else {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
      }
      o[3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return Outcome::Done;
}

}  // namespace

std::expected<ImageData, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
  Decoded out;
  std::vector<std::uint8_t> row;
  ErrorManager err;
  switch (run_decoder(bytes, out, row, err)) {
    case Outcome::LibraryError:
      return std::unexpected(decode_failure(err.message));
    case Outcome::TooLarge:
      return std::unexpected(check_decode_size(out.width, out.height).error());
    case Outcome::NotFourComponents:  // not asked for here
    case Outcome::Done:
      break;
  }
  return new_image_data(std::move(out.pixels), out.width, out.height);
}

}  // namespace ofd::render::detail

namespace ofd::render {

std::expected<JpegSamples, std::string> decode_jpeg_four_components(
    std::span<const std::uint8_t> bytes, bool ycck, std::uint32_t max_side) {
  detail::Decoded out;
  std::vector<std::uint8_t> row;
  detail::ErrorManager err;
  switch (detail::run_decoder(bytes, out, row, err,
                              ycck ? detail::Mode::RawYcck : detail::Mode::RawCmyk, max_side)) {
    case detail::Outcome::LibraryError:
      return std::unexpected(detail::decode_failure(err.message));
    case detail::Outcome::TooLarge:
      return std::unexpected(fmt::format("图像尺寸 {}×{} 超出解码上限", out.width, out.height));
    case detail::Outcome::NotFourComponents:
      return std::unexpected(detail::decode_failure("not four components"));
    case detail::Outcome::Done:
      break;
  }
  return JpegSamples{std::move(out.pixels), out.width, out.height};
}

}  // namespace ofd::render
