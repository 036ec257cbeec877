// PNG writing through libpng's row interface with a memory sink. libpng
// reports errors by longjmp; the frame that calls setjmp holds nothing with
// a destructor, and the pixels and the output live in the caller's frame.
// Sampled rasters are written here directly: filtered rows, one libdeflate
// zlib stream, and the four chunks around it.
#include "render/image/png_encode.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "base/parallel_for.h"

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

// How the rows handed to write_png hold their pixels (a Bilevel palette
// aside): 8-bit RGBA, 8-bit RGB, or one bit of grey a pixel (0 black, 1
// white, rows padded to whole bytes).
enum class RowLayout { Rgba, Rgb, GreyBits };

bool write_png(PngSink& sink, std::uint32_t width, std::uint32_t height, PngRowFilter filter,
               const RowSource& row, const std::optional<Bilevel>& bilevel = std::nullopt,
               RowLayout layout = RowLayout::Rgba) {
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
  } else if (layout == RowLayout::GreyBits) {
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  } else {
    png_set_IHDR(png, info, width, height, 8,
                 layout == RowLayout::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
                 bilevel || layout == RowLayout::GreyBits ? PNG_FILTER_NONE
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
    const std::optional<Bilevel>& bilevel = std::nullopt, RowLayout layout = RowLayout::Rgba) {
  std::vector<std::uint8_t> out;
  // Room for most files at once; libpng hands the file over in pieces.
  out.reserve(64 * 1024);
  PngSink sink;
  sink.out = &out;
  if (!write_png(sink, width, height, filter, row, bilevel, layout))
    return std::unexpected(std::string(sink.error));
  // The file goes back as exactly its bytes: a caller keeps it until the
  // package is written, and a small raster's file of a few hundred bytes
  // held in the reservation costs the whole of it, on a page of 20,000
  // such rasters 1.3 GB.
  if (out.capacity() != out.size()) return std::vector<std::uint8_t>(out.begin(), out.end());
  return out;
}

// libpng refuses rows longer than it can address; 2^29 pixels and more is
// beyond every raster of the system anyway.
bool png_size_usable(std::uint32_t width, std::uint32_t height) {
  return width != 0 && height != 0 && width < (1u << 29);
}

// libdeflate's level for sampled rasters. On a page of six large shadings
// its level 4 deflates in about a third of zlib's time at level 6 and,
// with grey stored as grey, the file comes out smaller than zlib's RGB.
constexpr int kSampledDeflateLevel = 4;

std::uint8_t paeth_predictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A filtered byte's weight in the choice of filter: its distance from 0
// taken as a signed byte, as libpng weighs it.
unsigned filtered_weight(std::uint8_t v) {
  return v < 128 ? v : 256u - v;
}

// One row of `n` bytes, `bpp` bytes a pixel, filtered against `up` (zeros
// for the first row) into `out`: the filter type byte, then the bytes of
// the filter of least weight (None, Sub, Up, Average, Paeth; the first of
// equal weights).
void filter_row(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::size_t bpp,
                std::uint8_t* out) {
  std::uint64_t weight[5] = {0, 0, 0, 0, 0};
  for (std::size_t x = 0; x < n; ++x) {
    const int a = x >= bpp ? row[x - bpp] : 0, b = up[x], c = x >= bpp ? up[x - bpp] : 0;
    const std::uint8_t v = row[x];
    weight[0] += filtered_weight(v);
    weight[1] += filtered_weight(static_cast<std::uint8_t>(v - a));
    weight[2] += filtered_weight(static_cast<std::uint8_t>(v - b));
    weight[3] += filtered_weight(static_cast<std::uint8_t>(v - ((a + b) >> 1)));
    weight[4] += filtered_weight(static_cast<std::uint8_t>(v - paeth_predictor(a, b, c)));
  }
  const auto best = static_cast<std::uint8_t>(std::min_element(weight, weight + 5) - weight);
  out[0] = best;
  std::uint8_t* o = out + 1;
  for (std::size_t x = 0; x < n; ++x) {
    const int a = x >= bpp ? row[x - bpp] : 0, b = up[x], c = x >= bpp ? up[x - bpp] : 0;
    int predicted = 0;
    switch (best) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) >> 1; break;
      case 4: predicted = paeth_predictor(a, b, c); break;
      default: break;
    }
    o[x] = static_cast<std::uint8_t>(row[x] - predicted);
  }
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::span<const std::uint8_t> data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  const std::uint8_t* p = out.data() + from;
  std::size_t left = out.size() - from;
  while (left > 0) {  // crc32 takes at most a uInt at a time
    const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    crc = crc32(crc, p, piece);
    p += piece;
    left -= piece;
  }
  put_be32(out, static_cast<std::uint32_t>(crc));
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A chunk around the `length` bytes already appended after its length and
// type, which `at` points to: fills in the length, appends the CRC.
void close_chunk(std::vector<std::uint8_t>& out, std::size_t at, std::size_t length) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4))));
}

// The Up-filtered rows cut into strips of kUpStripRows rows, each deflated
// on its own at zlib's fastest level and ended on a byte boundary (a sync
// flush; the last strip finishes the stream), the strips' outputs joined
// into one zlib stream whose checksum is combined from theirs. The strips
// do not depend on one another, so they deflate on several threads, and the
// file is the same whatever the number of threads. A strip's first row is
// filtered against the row above it, which the strip asks for itself when
// it runs apart from the strip before.
constexpr std::uint32_t kUpStripRows = 128;

// A row source: fills `out` with the bytes of row y.
using RowAt = std::function<void(std::uint32_t, std::span<std::uint8_t>)>;

// The pixel layouts of Up-filtered rows: the PNG colour type and bytes a
// pixel.
enum class UpRows : std::uint8_t { Grey, Rgb, Rgba };

std::size_t bytes_per_pixel(UpRows rows) {
  return rows == UpRows::Grey ? 1 : rows == UpRows::Rgb ? 3 : 4;
}

std::uint8_t colour_type(UpRows rows) {
  return rows == UpRows::Grey ? 0 : rows == UpRows::Rgb ? 2 : 6;
}

// zlib's strategy for the rows. Up-filtered grey rows are runs of zeros
// between the edges of strokes and glyphs: on the sample files' grey pages
// run-length matches alone deflate them in 60-90 % of the time of the
// default strategy to files 10-60 % smaller. On colour rows the default's
// longer matches give files up to a third smaller, for about the time.
int deflate_strategy(UpRows rows) {
  return rows == UpRows::Grey ? Z_RLE : Z_DEFAULT_STRATEGY;
}

// out[i] = row[i] - up[i] (mod 256) for i < n, eight bytes at a time: the
// bytes' differences without borrows from one byte to the next.
void subtract_up(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* out) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, row + i, 8);
    std::memcpy(&b, up + i, 8);
    const std::uint64_t d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    std::memcpy(out + i, &d, 8);
  }
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
}

struct DeflatedStrip {
  std::vector<std::uint8_t> bytes;
  std::uint32_t adler = 1;
  std::uint64_t input = 0;  // filtered bytes deflated
  bool ok = false;
};

// Strip `k`: rows [first, last). `above` holds the row before `first` (zeros
// for the first strip), `current` room for one row; both are overwritten.
DeflatedStrip deflate_strip(std::uint32_t first, std::uint32_t last, bool final, const RowAt& row,
                            UpRows rows, std::vector<std::uint8_t>& above, std::vector<std::uint8_t>& current) {
  DeflatedStrip out;
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, deflate_strategy(rows)) != Z_OK) return out;
  const std::size_t row_size = above.size();
  std::vector<std::uint8_t> filtered(row_size + 1);
  filtered[0] = 2;  // Up
  std::uint8_t chunk[64 * 1024];
  bool ok = true;
  auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) ok = false;
      out.bytes.insert(out.bytes.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (ok && (z.avail_in > 0 || z.avail_out == 0));
  };
  for (std::uint32_t y = first; y < last && ok; ++y) {
    row(y, current);
    subtract_up(current.data(), above.data(), row_size, filtered.data() + 1);
    above.swap(current);
    out.adler = libdeflate_adler32(out.adler, filtered.data(), filtered.size());
    out.input += filtered.size();
    feed(filtered.data(), filtered.size(), Z_NO_FLUSH);
  }
  if (ok) feed(nullptr, 0, final ? Z_FINISH : Z_SYNC_FLUSH);
  deflateEnd(&z);
  out.ok = ok;
  return out;
}

// The PNG file of the Up-filtered rows, its strips deflated on up to
// `threads` threads. With one thread `row` is called once per row, in
// order; with more, rows before a strip are asked for again, from any
// thread, so `row` must then be safe to call that way.
std::expected<std::vector<std::uint8_t>, std::string> encode_up_strips(std::uint32_t width, std::uint32_t height,
                                                                       const RowAt& row, unsigned threads,
                                                                       UpRows rows = UpRows::Rgba) {
  const std::size_t row_size = std::size_t{width} * bytes_per_pixel(rows);
  const std::size_t strips = (std::size_t{height} + kUpStripRows - 1) / kUpStripRows;
  std::vector<DeflatedStrip> deflated(strips);
  try {
    if (threads <= 1) {
      std::vector<std::uint8_t> above(row_size, 0), current(row_size);
      for (std::size_t k = 0; k < strips; ++k) {
        const auto first = static_cast<std::uint32_t>(k * kUpStripRows);
        deflated[k] = deflate_strip(first, std::min(height, first + kUpStripRows), k + 1 == strips, row, rows,
                                    above, current);
      }
    } else {
      base::parallel_for(strips, threads, [&](std::size_t k) {
        std::vector<std::uint8_t> above(row_size, 0), current(row_size);
        const auto first = static_cast<std::uint32_t>(k * kUpStripRows);
        if (first > 0) row(first - 1, above);
        deflated[k] = deflate_strip(first, std::min(height, first + kUpStripRows), k + 1 == strips, row, rows,
                                    above, current);
      });
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("内存不足"));
  }
  std::size_t total = 2 + 4;
  std::uint32_t adler = 1;
  for (const DeflatedStrip& d : deflated) {
    if (!d.ok) return std::unexpected(std::string("zlib 压缩失败"));
    total += d.bytes.size();
    adler = static_cast<std::uint32_t>(adler32_combine(adler, d.adler, static_cast<z_off_t>(d.input)));
  }
  std::vector<std::uint8_t> png;
  png.reserve(8 + 25 + 12 * (strips + 1) + total);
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
  // 8 bits a sample, the colour type, deflate, adaptive filtering, no
  // interlace.
  png.insert(png.end(), {8, colour_type(rows), 0, 0, 0});
  close_chunk(png, at, 13);
  // One IDAT chunk a strip: the zlib header (the fastest level's) before
  // the first strip, the checksum after the last.
  for (std::size_t k = 0; k < strips; ++k) {
    at = open_chunk("IDAT");
    const std::size_t start = png.size();
    if (k == 0) png.insert(png.end(), {0x78, 0x01});
    png.insert(png.end(), deflated[k].bytes.begin(), deflated[k].bytes.end());
    if (k + 1 == strips) put_be32(png, adler);
    close_chunk(png, at, png.size() - start);
  }
  at = open_chunk("IEND");
  close_chunk(png, at, 0);
  return png;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_sampled_rgb_png(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  if (!png_size_usable(width, height) || rgb.size() != pixels * 3)
    return std::unexpected(std::string("图像尺寸与像素数据不符"));
  bool grey = true;
  for (std::size_t i = 0; grey && i < rgb.size(); i += 3)
    grey = rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2];
  const std::size_t bpp = grey ? 1 : 3;
  const std::size_t row_size = std::size_t{width} * bpp;

  std::vector<std::uint8_t> filtered((row_size + 1) * height);
  {
    std::vector<std::uint8_t> above(row_size, 0), current(grey ? row_size : 0);
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* source = rgb.data() + std::size_t{y} * width * 3;
      const std::uint8_t* row = source;
      if (grey) {
        for (std::size_t x = 0; x < row_size; ++x) current[x] = source[3 * x];
        row = current.data();
      }
      const std::uint8_t* up = y == 0 ? above.data()
                               : grey ? above.data()
                                      : source - std::size_t{width} * 3;
      filter_row(row, up, row_size, bpp, filtered.data() + (row_size + 1) * y);
      if (grey) std::swap(above, current);
    }
  }

  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kSampledDeflateLevel));
  if (!compressor) return std::unexpected(std::string("libdeflate 初始化失败"));
  std::vector<std::uint8_t> stream(
      libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
  const std::size_t stream_size = libdeflate_zlib_compress(
      compressor.get(), filtered.data(), filtered.size(), stream.data(), stream.size());
  if (stream_size == 0) return std::unexpected(std::string("libdeflate 压缩失败"));
  stream.resize(stream_size);
  filtered = {};

  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
  // Exactly the file: the signature, IHDR (12 + 13), IDAT (12 + the
  // stream) and IEND (12).
  out.reserve(out.size() + 25 + 12 + stream.size() + 12);
  std::vector<std::uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  // 8 bits, grey (0) or RGB (2), deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, static_cast<std::uint8_t>(grey ? 0 : 2), 0, 0, 0});
  put_chunk(out, "IHDR", header);
  // One IDAT: a chunk holds up to 2^31 - 1 bytes, beyond any raster here.
  if (stream.size() > 0x7FFFFFFFu) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  put_chunk(out, "IDAT", stream);
  put_chunk(out, "IEND", {});
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png_rows(
    std::uint32_t width, std::uint32_t height, const RowFn& row, PngRowFilter filter) {
  if (!png_size_usable(width, height)) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  if (filter == PngRowFilter::Up) return encode_up_strips(width, height, row, 1);
  std::vector<std::uint8_t> row_bytes(std::size_t{width} * 4);
  return encode_with(width, height, filter, [&](std::uint32_t y) -> const std::uint8_t* {
    row(y, row_bytes);
    return row_bytes.data();
  });
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png_up_rows_parallel(
    std::uint32_t width, std::uint32_t height, const RowFn& row) {
  if (!png_size_usable(width, height)) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  return encode_up_strips(width, height, row, base::loop_threads(height / kUpStripRows + 1, 2));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgb_png_up_rows_parallel(
    std::uint32_t width, std::uint32_t height, const RowFn& row) {
  if (!png_size_usable(width, height)) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  return encode_up_strips(width, height, row, base::loop_threads(height / kUpStripRows + 1, 2), UpRows::Rgb);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_grey_png_up_rows_parallel(
    std::uint32_t width, std::uint32_t height, const RowFn& row) {
  if (!png_size_usable(width, height)) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  return encode_up_strips(width, height, row, base::loop_threads(height / kUpStripRows + 1, 2), UpRows::Grey);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    PngRowFilter filter) {
  const std::size_t row_size = std::size_t{width} * 4;
  if (!png_size_usable(width, height) || rgba.size() != row_size * height)
    return std::unexpected(std::string("图像尺寸与像素数据不符"));
  if (filter == PngRowFilter::Up)
    return encode_up_strips(
        width, height,
        [&](std::uint32_t y, std::span<std::uint8_t> out) {
          std::copy_n(rgba.data() + row_size * y, row_size, out.data());
        },
        base::loop_threads(height / kUpStripRows + 1, 2));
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
      std::nullopt, RowLayout::Rgb);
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

std::expected<std::vector<std::uint8_t>, std::string> encode_grey_bits_png_rows(
    std::uint32_t width, std::uint32_t height, const RowFn& row) {
  if (!png_size_usable(width, height)) return std::unexpected(std::string("图像尺寸与像素数据不符"));
  std::vector<std::uint8_t> row_bytes((std::size_t{width} + 7) / 8);
  return encode_with(
      width, height, PngRowFilter::Adaptive,
      [&](std::uint32_t y) -> const std::uint8_t* {
        row(y, row_bytes);
        return row_bytes.data();
      },
      std::nullopt, RowLayout::GreyBits);
}

}  // namespace ofd::render
