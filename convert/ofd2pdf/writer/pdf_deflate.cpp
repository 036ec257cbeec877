#include "convert/ofd2pdf/writer/pdf_deflate.h"

#include <algorithm>
#include <climits>
#include <new>

#include <zlib.h>

namespace ofd::ofd2pdf {

namespace {

constexpr int kLevel = 6;
// The scratch output kept between calls; a larger one (a big image) is
// given back after its call.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

// One compressor per thread, reset between streams: a conversion deflates
// every page on its own, and setting zlib's state up afresh each time
// (a quarter megabyte, new pages of memory every time) cost more than
// compressing a page of text.
struct Deflater {
  z_stream zs{};
  bool ready = false;
  std::vector<std::uint8_t> scratch;

  Deflater() { ready = deflateInit(&zs, kLevel) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&zs);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

}  // namespace

std::vector<std::uint8_t> deflate_zlib(std::span<const std::uint8_t> data) {
  thread_local Deflater d;
  if (!d.ready || deflateReset(&d.zs) != Z_OK) throw std::bad_alloc();
  z_stream& zs = d.zs;
  std::vector<std::uint8_t>& out = d.scratch;
  // zlib counts in 32-bit units: large inputs go in pieces.
  const std::size_t bound =
      std::min<std::size_t>(deflateBound(&zs, static_cast<uLong>(std::min<std::size_t>(data.size(), UINT_MAX))),
                            std::size_t{1} << 30) +
      64;
  if (out.size() < bound) out.resize(bound);
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    std::size_t in_left = data.size() - in_pos;
    zs.next_in = const_cast<Bytef*>(data.data() + in_pos);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
    if (out.size() - out_pos < 64) out.resize(out.size() * 2);
    zs.next_out = out.data() + out_pos;
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - out_pos, UINT_MAX));
    uInt in_given = zs.avail_in;
    uInt out_given = zs.avail_out;
    rc = deflate(&zs, zs.avail_in == in_left ? Z_FINISH : Z_NO_FLUSH);
    in_pos += in_given - zs.avail_in;
    out_pos += out_given - zs.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::bad_alloc();
  }
  std::vector<std::uint8_t> result(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_pos));
  if (out.size() > kKeptScratch) std::vector<std::uint8_t>().swap(out);
  return result;
}

std::vector<std::uint8_t> deflate_zlib(std::string_view data) {
  return deflate_zlib(
      std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::optional<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> data) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
  std::vector<std::uint8_t> out(std::max<std::size_t>(data.size() * 4, 256));
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (out.size() - out_pos < 64) out.resize(out.size() * 2);
    zs.next_in = const_cast<Bytef*>(data.data() + in_pos);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size() - in_pos, UINT_MAX));
    zs.next_out = out.data() + out_pos;
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - out_pos, UINT_MAX));
    uInt in_given = zs.avail_in;
    uInt out_given = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    in_pos += in_given - zs.avail_in;
    out_pos += out_given - zs.avail_out;
    if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // input ended early
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(out_pos);
  return out;
}

}  // namespace ofd::ofd2pdf
