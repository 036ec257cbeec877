// TIFF through libtiff, read from memory through client callbacks: the
// first directory as RGBA with the first row at the top. libtiff's
// messages go nowhere (its handlers are process-wide, set once).
#include <tiffio.h>

#include <cstring>
#include <mutex>

#include "render/image/image_decode.h"

namespace ofd::render::detail {

namespace {

// The client handle libtiff passes to each callback. pos may lie beyond the end after a seek.
struct Stream {
  std::span<const std::uint8_t> bytes;
  std::uint64_t pos = 0;
};

tsize_t tiff_read(thandle_t h, tdata_t buf, tsize_t size) {
  auto* s = static_cast<Stream*>(h);
  // The position is tested first because the subtraction below would wrap if a seek had gone past
  // the end.
  if (size <= 0 || s->pos >= s->bytes.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s->bytes.size() - s->pos);
  std::memcpy(buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  return static_cast<tsize_t>(n);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Stream*>(h);
  // Offsets are unsigned, so a backward seek works by wraparound: from 100, an offset of -20 held
  // as 2^64 - 20 gives 80.
  std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes.size() : 0;
  s->pos = base + off;
  return s->pos;
}
// The bytes belong to the caller, so closing releases nothing.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<Stream*>(h)->bytes.size(); }
// Returning 0 reports that no mapping is available, which leaves libtiff to use the read and seek
// callbacks.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

std::expected<ImageData, std::string> decode_tiff(std::span<const std::uint8_t> bytes) {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  // Declared before tif so that it is destroyed after it; the handle refers to it until TIFFClose
  // has run.
  Stream stream{bytes, 0};
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen("memory", "rm", &stream, tiff_read, tiff_write,
                                                       tiff_seek, tiff_close, tiff_size, tiff_map,
                                                       tiff_unmap));
  if (!tif) return std::unexpected(decode_failure("TIFF 文件头无法读取"));
  // A tag that is absent leaves its variable at 0.
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (auto ok = check_decode_size(w, h); !ok) return std::unexpected(ok.error());
  std::vector<std::uint32_t> raster(std::size_t(w) * h);
  // The last argument, 0, tells libtiff not to stop at the first decoding error.
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
    return std::unexpected(decode_failure("TIFF 像素数据无法读取"));
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    // libtiff packs a pixel with red in the low byte: 0xFF102030 gives R 0x30, G 0x20, B 0x10, A
    // 0xFF. Taking the channels by macro keeps the output order RGBA whatever the machine's byte
    // order.
    const std::uint32_t p = raster[i];
    px[i * 4] = static_cast<std::uint8_t>(TIFFGetR(p));
    px[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
    px[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
    px[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
  }
  return new_image_data(std::move(px), w, h);
}

}  // namespace ofd::render::detail
