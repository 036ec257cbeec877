// PNG writing through libpng's row interface with a memory sink. libpng
// reports errors by longjmp; the frame that calls setjmp holds nothing with
// a destructor, and the pixels and the output live in the caller's frame.
#include "render/image/png_encode.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>

#include "render/limits.h"

namespace ofd::render {

namespace {

struct PngSink {
  std::vector<std::uint8_t>* out = nullptr;
  char error[200] = {};
};

void png_sink_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + size);
}

void png_sink_flush(png_structp) {}

[[noreturn]] void png_sink_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::strncpy(sink->error, message ? message : "", sizeof sink->error - 1);
  png_longjmp(png, 1);
}

void png_sink_warning(png_structp, png_const_charp) {}

using RowFn = std::function<void(std::uint32_t, std::span<std::uint8_t>)>;
// The bytes of row y, valid until the next call.
using RowSource = std::function<const std::uint8_t*(std::uint32_t)>;

// zlib's output is handed to the sink in pieces of this size.
constexpr std::size_t kPngZlibBuffer = 256 * 1024;

// A two-entry palette of one bit a pixel: the colour, opaque, at index
// `painted`, and a transparent entry at the other.
struct Bilevel {
  std::uint8_t r = 0, g = 0, b = 0;
  std::uint8_t painted = 0;
};

bool write_png(PngSink& sink, std::uint32_t width, std::uint32_t height, PngRowFilter filter,
               const RowSource& row, const std::optional<Bilevel>& bilevel = std::nullopt,
               bool opaque_rgb = false) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_sink_error,
                                            png_sink_warning);
  if (!png) {
    std::strncpy(sink.error, "libpng 初始化失败", sizeof sink.error - 1);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::strncpy(sink.error, "libpng 初始化失败", sizeof sink.error - 1);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
  if (bilevel) {
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {};
    palette[bilevel->painted & 1] = png_color{bilevel->r, bilevel->g, bilevel->b};
    png_byte alpha[2] = {0, 0};
    alpha[bilevel->painted & 1] = 255;
    png_set_PLTE(png, info, palette, 2);
    png_set_tRNS(png, info, alpha, 2, nullptr);
  } else {
    png_set_IHDR(png, info, width, height, 8,
                 opaque_rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  // A stored picture is deflated at zlib's default level (about half the
  // bytes of the fastest on a scanned page, a sixth less on a photograph); a
  // preview at the fastest.
  png_set_compression_level(png, filter == PngRowFilter::Up ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION);
  // libpng's own choice for filtered rows (Z_FILTERED) gives larger files
  // than the default strategy at that level on photographs and gradients.
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_compression_buffer_size(png, kPngZlibBuffer);
  // Rows of one bit a pixel compress best unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 bilevel                      ? PNG_FILTER_NONE
                 : filter == PngRowFilter::Up ? PNG_FILTER_UP
                                              : PNG_ALL_FILTERS);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_with(
    std::uint32_t width, std::uint32_t height, PngRowFilter filter, const RowSource& row,
    const std::optional<Bilevel>& bilevel = std::nullopt, bool opaque_rgb = false) {
  std::vector<std::uint8_t> out;
  out.reserve(64 * 1024);
  PngSink sink;
  sink.out = &out;
  if (!write_png(sink, width, height, filter, row, bilevel, opaque_rgb))
    return std::unexpected(std::string(sink.error));
  return out;
}

// libpng refuses rows longer than it can address; 2^29 pixels and more is
// beyond every raster of the system anyway.
bool png_size_usable(std::uint32_t width, std::uint32_t height) {
  return width != 0 && height != 0 && width < (1u << 29);
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk around the `length` bytes already appended after its length and
// type, which `at` points to: fills in the length, appends the CRC.
void close_chunk(std::vector<std::uint8_t>& out, std::size_t at, std::size_t length) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  put_be32(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + at + 4, length + 4)));
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The Up-filtered RGBA rows deflated in one call at libdeflate's fastest
// level, in one IDAT chunk: about three times as fast as zlib's fastest
// level through libpng on a page, for the same pixels. It holds all the
// filtered rows at once, so it serves images of up to kMaxOneCallPngBytes
// of them; nullopt above that, or when libdeflate fails, and the caller
// streams the rows through libpng instead.
std::optional<std::vector<std::uint8_t>> encode_up_in_one_call(std::uint32_t width, std::uint32_t height,
                                                               const RowFn& row) {
  const std::size_t row_size = std::size_t{width} * 4;
  const std::uint64_t filtered_size = (std::uint64_t{row_size} + 1) * height;
  if (filtered_size > kMaxOneCallPngBytes) return std::nullopt;
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(1));
  if (!compressor) return std::nullopt;
  // Left uninitialised: every byte is written below.
  const std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[filtered_size]);
  std::vector<std::uint8_t> above(row_size, 0), current(row_size);
  for (std::uint32_t y = 0; y < height; ++y) {
    row(y, current);
    std::uint8_t* out = filtered.get() + (row_size + 1) * y;
    out[0] = 2;  // Up
    const std::uint8_t* cur = current.data();
    const std::uint8_t* up = above.data();
    for (std::size_t i = 0; i < row_size; ++i) out[1 + i] = static_cast<std::uint8_t>(cur[i] - up[i]);
    above.swap(current);
  }
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered_size);
  // The deflated stream is a small fraction of its bound on a page: written
  // apart and copied, the bound is never zero-filled.
  const std::unique_ptr<std::uint8_t[]> deflated(new std::uint8_t[bound]);
  const std::size_t deflated_size =
      libdeflate_zlib_compress(compressor.get(), filtered.get(), filtered_size, deflated.get(), bound);
  if (deflated_size == 0 || deflated_size > 0x7FFFFFFF) return std::nullopt;
  std::vector<std::uint8_t> png;
  png.reserve(8 + 25 + 12 + deflated_size + 12);
  constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.insert(png.end(), kSignature.begin(), kSignature.end());
  auto open_chunk = [&](const char* type) {
    const std::size_t at = png.size();
    put_be32(png, 0);
    png.insert(png.end(), type, type + 4);
    return at;
  };
  std::size_t at = open_chunk("IHDR");
  put_be32(png, width);
  put_be32(png, height);
  png.insert(png.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filtering, no interlace
  close_chunk(png, at, 13);
  at = open_chunk("IDAT");
  png.insert(png.end(), deflated.get(), deflated.get() + deflated_size);
  close_chunk(png, at, deflated_size);
  at = open_chunk("IEND");
  close_chunk(png, at, 0);
  return png;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png_rows(
    std::uint32_t width, std::uint32_t height, const RowFn& row, PngRowFilter filter) {
  if (!png_size_usable(width, height)) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  if (filter == PngRowFilter::Up)
    if (auto png = encode_up_in_one_call(width, height, row)) return std::move(*png);
  std::vector<std::uint8_t> row_bytes(std::size_t{width} * 4);
  return encode_with(width, height, filter, [&](std::uint32_t y) -> const std::uint8_t* {
    row(y, row_bytes);
    return row_bytes.data();
  });
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    PngRowFilter filter) {
  const std::size_t row_size = std::size_t{width} * 4;
  if (!png_size_usable(width, height) || rgba.size() != row_size * height)
    return std::unexpected(std::string("图像尺寸与像素数据不符"));
  if (filter == PngRowFilter::Up) {
    const auto copy_row = [&](std::uint32_t y, std::span<std::uint8_t> out) {
      std::copy_n(rgba.data() + row_size * y, row_size, out.data());
    };
    if (auto png = encode_up_in_one_call(width, height, copy_row)) return std::move(*png);
  }
  return encode_with(width, height, filter,
                     [&](std::uint32_t y) { return rgba.data() + row_size * y; });
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgb_png(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
    PngRowFilter filter) {
  const std::size_t row_size = std::size_t{width} * 3;
  if (!png_size_usable(width, height) || rgb.size() != row_size * height)
    return std::unexpected(std::string("图像尺寸与像素数据不符"));
  return encode_with(
      width, height, filter, [&](std::uint32_t y) { return rgb.data() + row_size * y; },
      std::nullopt, true);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_stencil_png(
    std::span<const std::uint8_t> bits, std::uint32_t width, std::uint32_t height, std::uint8_t r,
    std::uint8_t g, std::uint8_t b, bool painted_bit) {
  const std::size_t row_size = (std::size_t{width} + 7) / 8;
  if (!png_size_usable(width, height) || bits.size() != row_size * height)
    return std::unexpected(std::string("图像尺寸与像素数据不符"));
  return encode_with(
      width, height, PngRowFilter::Adaptive,
      [&](std::uint32_t y) { return bits.data() + row_size * y; },
      Bilevel{r, g, b, static_cast<std::uint8_t>(painted_bit ? 1 : 0)});
}

}  // namespace ofd::render
