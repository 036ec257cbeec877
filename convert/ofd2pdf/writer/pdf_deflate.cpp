#include "convert/ofd2pdf/writer/pdf_deflate.h"

#include <algorithm>
#include <climits>
#include <new>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ofd::ofd2pdf {

namespace {

constexpr int kLevel = 6;
// The zlib header (RFC 1950, 2.2) that deflateInit writes for level 6:
// deflate with a 32 KiB window, FLEVEL 2 (the default level), no
// dictionary, and FCHECK making the pair a multiple of 31.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};
static_assert((kZlibHeader[0] * 256 + kZlibHeader[1]) % 31 == 0);
// The scratch output kept between calls; a larger one (a big image) is
// given back after its call.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

// One compressor per thread, reset between streams: a conversion deflates
// every page on its own, and setting zlib's state up afresh each time
// (a quarter megabyte, new pages of memory every time) cost more than
// compressing a page of text.
//
// zlib deflates raw here (RFC 1951) and the zlib wrapper around it is
// written below: the compressed data do not depend on the wrapper, so the
// stream is byte for byte what deflateInit at level 6 gives, while the
// Adler-32 checksum is computed sixteen bytes at a time instead of by
// zlib's byte loop (it was a tenth of the compression time of a page).
struct Deflater {
  z_stream zs{};
  bool ready = false;
  std::vector<std::uint8_t> scratch;

  Deflater() {
    ready = deflateInit2(&zs, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready) deflateEnd(&zs);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes whose sums fit in 32 bits before the reduction (RFC 1950,
// 9: 5552 for the byte-wise form); a multiple of 16.
constexpr std::size_t kAdlerBlock = 5552;
static_assert(kAdlerBlock % 16 == 0);

// Adler-32 (RFC 1950, 8.2) of `data`, continuing from `adler`. Within a
// block of n bytes starting from sums (a, b): a' = a + sum x_i and
// b' = b + n a + sum (n - i) x_i. Sixteen bytes at a time, the weights
// 16 .. 1 of a chunk go with its bytes, and b gains 16 times the bytes of
// every chunk before.
std::uint32_t adler32_of(std::uint32_t adler, std::span<const std::uint8_t> data) {
  std::uint64_t a = adler & 0xFFFF;
  std::uint64_t b = adler >> 16;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    std::size_t n = std::min(left, kAdlerBlock);
    left -= n;
    std::size_t chunks = n / 16;
    const std::size_t tail = n % 16;
#if defined(__SSE2__)
    if (chunks > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i weights_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i weights_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero;      // bytes so far, in lanes 0 and 2
      __m128i before = zero;    // per chunk, the byte sums of the chunks before
      __m128i weighted = zero;  // sum of the weighted bytes
      const std::uint64_t a_start = a;
      const std::size_t block_bytes = chunks * 16;
      for (std::size_t c = 0; c < chunks; ++c, p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        before = _mm_add_epi32(before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(x, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weights_lo));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weights_hi));
      }
      alignas(16) std::uint32_t s[4], q[4], w[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
      _mm_store_si128(reinterpret_cast<__m128i*>(q), before);
      _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
      const std::uint64_t byte_sum = std::uint64_t{s[0]} + s[2];
      const std::uint64_t before_sum = std::uint64_t{q[0]} + q[2];
      const std::uint64_t weighted_sum = std::uint64_t{w[0]} + w[1] + w[2] + w[3];
      a = a_start + byte_sum;
      b += block_bytes * a_start + 16 * before_sum + weighted_sum;
      chunks = 0;
    }
#endif
    for (std::size_t i = 0; i < chunks * 16 + tail; ++i) {
      a += *p++;
      b += a;
    }
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
  return static_cast<std::uint32_t>((b << 16) | a);
}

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
  std::copy(std::begin(kZlibHeader), std::end(kZlibHeader), out.begin());
  std::size_t in_pos = 0;
  std::size_t out_pos = sizeof kZlibHeader;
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
  // The trailer: Adler-32 of the uncompressed bytes, most significant byte
  // first.
  const std::uint32_t adler = adler32_of(1, data);
  if (out.size() - out_pos < 4) out.resize(out_pos + 4);
  for (int shift = 24; shift >= 0; shift -= 8)
    out[out_pos++] = static_cast<std::uint8_t>(adler >> shift);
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
