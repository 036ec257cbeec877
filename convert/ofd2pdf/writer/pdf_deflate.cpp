#include "convert/ofd2pdf/writer/pdf_deflate.h"

#include <algorithm>
#include <climits>
#include <new>

#include <libdeflate.h>
#include <zlib.h>

namespace ofd::ofd2pdf {

namespace {

constexpr int kDefaultLevel = 6;
constexpr int kContentLevel = 1;
// The scratch output kept between calls; a larger one (a big image) is
// given back after its call.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

// One compressor per thread, kept between streams: a conversion deflates
// every page on its own (on several threads), and setting the compressor's
// tables up afresh each time would cost more than compressing a page of
// text.
//
// libdeflate writes the whole zlib stream (header 78 9C for level 6, 78 01
// for level 1, the raw deflate data, the Adler-32 trailer) from one buffer
// in one call; at level 6 it takes a third of zlib's time on page content
// and its output decodes to the same bytes with any inflater (the
// compressed bytes themselves differ from zlib's: the two search matches
// differently).
struct Compressor {
  libdeflate_compressor* c;
  std::vector<std::uint8_t> scratch;

  explicit Compressor(int level) : c(libdeflate_alloc_compressor(level)) {}
  ~Compressor() { libdeflate_free_compressor(c); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

}  // namespace

std::vector<std::uint8_t> deflate_zlib(std::span<const std::uint8_t> data, DeflateLevel level) {
  thread_local Compressor default_level(kDefaultLevel);
  thread_local Compressor content_level(kContentLevel);
  Compressor& d = level == DeflateLevel::Content ? content_level : default_level;
  if (d.c == nullptr) throw std::bad_alloc();
  std::vector<std::uint8_t>& out = d.scratch;
  const std::size_t bound = libdeflate_zlib_compress_bound(d.c, data.size());
  if (out.size() < bound) out.resize(bound);
  const std::size_t written =
      libdeflate_zlib_compress(d.c, data.data(), data.size(), out.data(), out.size());
  // The bound always suffices; nothing written means the call could not
  // run at all.
  if (written == 0) throw std::bad_alloc();
  std::vector<std::uint8_t> result(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
  if (out.size() > kKeptScratch) std::vector<std::uint8_t>().swap(out);
  return result;
}

std::vector<std::uint8_t> deflate_zlib(std::string_view data, DeflateLevel level) {
  return deflate_zlib(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                      level);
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
