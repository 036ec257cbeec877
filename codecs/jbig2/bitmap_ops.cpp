// Bitmap creation, placement and counting.
//
// compose_region works a destination byte at a time: for each byte of a page
// row that the region covers it gathers the eight region bits that land
// there (a shift across two region bytes), masks the columns the region does
// not cover, and applies the operator under that mask. This gives the same
// page as placing pixel by pixel, at an eighth of the cost. The bytes wholly
// covered by the region, all at one shift, run through a loop per operator
// without masks or bounds tests.
#include "codecs/jbig2/detail/bitmap_ops.h"

#include <algorithm>
#include <bit>

#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

bool bitmap_fits_caps(std::uint64_t width, std::uint64_t height) {
  return width <= kMaxBitmapSide && height <= kMaxBitmapSide && width * height <= kMaxBitmapPixels;
}

Jbig2Bitmap make_bitmap(std::uint32_t width, std::uint32_t height, std::uint8_t fill) {
  if (!bitmap_fits_caps(width, height)) {
    width = 1;
    height = 1;
    fill = 0;
  }
  Jbig2Bitmap b;
  b.width = width;
  b.height = height;
  b.stride = (static_cast<std::size_t>(width) + 7) / 8;
  b.data.assign(b.stride * height, fill);
  return b;
}

Jbig2Bitmap white_bitmap_from(Jbig2Bitmap white, std::uint32_t width, std::uint32_t height) {
  if (white.width == width && white.height == height && !white.data.empty()) return white;
  return make_bitmap(width, height, 0);
}

Jbig2Bitmap new_region_bitmap(std::uint32_t width, std::uint32_t height, int default_pixel) {
  if (!bitmap_fits_caps(width, height)) return make_bitmap(1, 1, 0);
  Jbig2Bitmap b = make_bitmap(width, height, default_pixel ? 0xFF : 0x00);
  const unsigned spare = (8 - (width & 7)) & 7;
  if (default_pixel && spare != 0) {
    const std::uint8_t last = static_cast<std::uint8_t>(0xFFu << spare);
    for (std::uint32_t y = 0; y < height; ++y) b.data[y * b.stride + b.stride - 1] = last;
  }
  return b;
}

namespace {

// Eight region bits starting at region column `col` (may be negative or past
// the width; such columns read 0), most significant first.
std::uint8_t region_byte_at(const std::uint8_t* row, std::size_t stride, std::int64_t col) {
  const std::int64_t byte = col >> 3;  // floor division
  const unsigned shift = static_cast<unsigned>(col & 7);
  const auto load = [&](std::int64_t i) -> unsigned {
    return (i >= 0 && i < static_cast<std::int64_t>(stride)) ? row[i] : 0u;
  };
  const unsigned hi = load(byte);
  if (shift == 0) return static_cast<std::uint8_t>(hi);
  const unsigned lo = load(byte + 1);
  return static_cast<std::uint8_t>((hi << shift) | (lo >> (8 - shift)));
}

// Mask of the bits of the byte covering columns [8k, 8k + 8) that lie in
// [from, to).
std::uint8_t column_mask(std::int64_t k, std::int64_t from, std::int64_t to) {
  const std::int64_t lo = std::max<std::int64_t>(from - 8 * k, 0);
  const std::int64_t hi = std::min<std::int64_t>(to - 8 * k, 8);
  if (hi <= lo) return 0;
  const unsigned ones = (1u << (hi - lo)) - 1;
  return static_cast<std::uint8_t>(ones << (8 - hi));
}

}  // namespace

namespace {

// Whole page bytes [0, n) combined with the region bits that land on them:
// region byte i shifted left by `shift` and filled from byte i + 1, which
// the caller guarantees exist. One loop per operator.
template <typename Op>
void combine_run(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned shift, Op op) {
  if (shift == 0) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = op(dst[i], src[i]);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::uint8_t>((unsigned{src[i]} << shift) |
                                             (unsigned{src[i + 1]} >> (8 - shift)));
    dst[i] = op(dst[i], r);
  }
}

void combine_run_op(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned shift,
                    std::uint8_t op) {
  using B = std::uint8_t;
  switch (op) {
    case 1:
      return combine_run(dst, src, n, shift, [](B p, B r) { return static_cast<B>(p & r); });
    case 2:
      return combine_run(dst, src, n, shift, [](B p, B r) { return static_cast<B>(p ^ r); });
    case 3:
      return combine_run(dst, src, n, shift, [](B p, B r) { return static_cast<B>(~(p ^ r)); });
    case 4:
      return combine_run(dst, src, n, shift, [](B, B r) { return r; });
    default:
      return combine_run(dst, src, n, shift, [](B p, B r) { return static_cast<B>(p | r); });
  }
}

}  // namespace

void compose_region(Jbig2Bitmap& page, const Jbig2Bitmap& region, std::int32_t x, std::int32_t y,
                    std::uint8_t op) {
  if (op > 4) op = 0;
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + region.width, page.width);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + region.height, page.height);
  if (x0 >= x1 || y0 >= y1) return;
  // The region's last byte may hold spare bits; they must never reach the
  // page, so the mask stops at the region's own width as well.
  const std::int64_t k0 = x0 >> 3;
  const std::int64_t k1 = (x1 + 7) >> 3;
  // The page bytes wholly inside [x0, x1) take the run loop: their region
  // bits start at a fixed shift, and both region bytes behind each exist.
  // The bytes at either end keep the masked path.
  const std::int64_t full0 = (x0 + 7) >> 3;
  const std::int64_t full1 = x1 >> 3;
  const auto shift = static_cast<unsigned>((8 * full0 - x) & 7);
  for (std::int64_t py = y0; py < y1; ++py) {
    const std::uint8_t* src = region.data.data() + (py - y) * region.stride;
    std::uint8_t* dst = page.data.data() + py * page.stride;
    for (std::int64_t k = k0; k < k1; ++k) {
      if (k == full0 && full0 < full1) {
        combine_run_op(dst + k, src + ((8 * full0 - x) >> 3),
                       static_cast<std::size_t>(full1 - full0), shift, op);
        k = full1 - 1;
        continue;
      }
      const std::uint8_t mask = column_mask(k, x0, x1);
      const std::uint8_t r = region_byte_at(src, region.stride, 8 * k - x);
      const std::uint8_t p = dst[k];
      std::uint8_t v;
      switch (op) {
        case 1:
          v = p & r;
          break;
        case 2:
          v = p ^ r;
          break;
        case 3:
          v = static_cast<std::uint8_t>(~(p ^ r));
          break;
        case 4:
          v = r;
          break;
        default:
          v = p | r;
          break;
      }
      dst[k] = static_cast<std::uint8_t>((p & ~mask) | (v & mask));
    }
  }
}

void or_bitmap_at(Jbig2Bitmap& dst, const Jbig2Bitmap& src, std::int32_t x, std::int32_t y) {
  compose_region(dst, src, x, y, 0);
}

std::uint64_t count_black_bits(const Jbig2Bitmap& bitmap) {
  std::uint64_t n = 0;
  for (std::uint8_t b : bitmap.data) n += static_cast<unsigned>(std::popcount(b));
  return n;
}

void fill_row_span(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
  if (from >= to) return;
  std::uint32_t first = from >> 3;
  const std::uint32_t last = (to - 1) >> 3;
  const std::uint8_t head = static_cast<std::uint8_t>(0xFFu >> (from & 7));
  const std::uint8_t tail = static_cast<std::uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first++] |= head;
  for (; first < last; ++first) row[first] = 0xFF;
  row[last] |= tail;
}

}  // namespace ofd::codecs::jbig2
