// Refinement decoding computes each pixel's context directly from its
// thirteen (or ten) neighbours on the region and the reference. A pixel
// read goes through one bounds test, so references of any size and offset,
// empty ones included, need no special case.
//
// Typical prediction (TPGRON): a row flagged typical copies every pixel
// whose 3 x 3 reference neighbourhood is uniform, and decodes the others.
// The row flag SLTP is decoded in the context in which only the centre
// reference pixel F(rx, ry) is set, in this file's own bit numbering: bit 8
// for template 0, bit 7 for template 1.
#include "codecs/jbig2/detail/refinement_region.h"

#include "codecs/jbig2/detail/bitmap_ops.h"

namespace ofd::codecs::jbig2 {

namespace {

inline std::uint32_t px(const Jbig2Bitmap& b, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(b.width) ||
      y >= static_cast<std::int64_t>(b.height)) {
    return 0;
  }
  return static_cast<std::uint32_t>(
      pixel_at(b, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
}

AtPixel at_or(const std::vector<AtPixel>& at, std::size_t i, AtPixel fallback) {
  return i < at.size() ? at[i] : fallback;
}

}  // namespace

std::uint32_t refinement_context(const Jbig2Bitmap& region, const Jbig2Bitmap& reference,
                                 std::int64_t x, std::int64_t y, const RefinementParams& params) {
  const std::int64_t rx = x + params.ox;
  const std::int64_t ry = y + params.oy;
  const Jbig2Bitmap& r = region;
  const Jbig2Bitmap& f = reference;
  if (params.gr_template == 0) {
    const AtPixel a1 = at_or(params.at, 0, {0, -1});
    const AtPixel a2 = at_or(params.at, 1, {0, 0});
    return px(r, x - 1, y) | px(r, x + 1, y - 1) << 1 | px(r, x, y - 1) << 2 |
           px(r, x + a1.x, y + a1.y) << 3 | px(f, rx + 1, ry + 1) << 4 | px(f, rx, ry + 1) << 5 |
           px(f, rx - 1, ry + 1) << 6 | px(f, rx + 1, ry) << 7 | px(f, rx, ry) << 8 |
           px(f, rx - 1, ry) << 9 | px(f, rx + 1, ry - 1) << 10 | px(f, rx, ry - 1) << 11 |
           px(f, rx + a2.x, ry + a2.y) << 12;
  }
  return px(r, x - 1, y) | px(r, x + 1, y - 1) << 1 | px(r, x, y - 1) << 2 |
         px(r, x - 1, y - 1) << 3 | px(f, rx + 1, ry + 1) << 4 | px(f, rx, ry + 1) << 5 |
         px(f, rx + 1, ry) << 6 | px(f, rx, ry) << 7 | px(f, rx - 1, ry) << 8 |
         px(f, rx, ry - 1) << 9;
}

Jbig2Bitmap decode_refinement_region(MqDecoder& decoder, RefinementContexts& contexts,
                                     const RefinementParams& params, const Jbig2Bitmap& reference) {
  Jbig2Bitmap region = make_bitmap(params.width, params.height, 0);
  const bool t0 = params.gr_template == 0;
  MqContexts& cx = t0 ? contexts.template0 : contexts.template1;
  const std::size_t count = t0 ? 8192 : 1024;
  if (cx.size() != count) cx.assign(count, MqContext{});
  const std::uint32_t sltp_context = t0 ? 0x100 : 0x80;

  int ltp = 0;
  for (std::uint32_t y = 0; y < region.height; ++y) {
    if (params.tpgron) ltp ^= mq_decode_bit(decoder, cx[sltp_context]);
    for (std::uint32_t x = 0; x < region.width; ++x) {
      if (ltp) {
        const std::int64_t rx = std::int64_t{x} + params.ox;
        const std::int64_t ry = std::int64_t{y} + params.oy;
        std::uint32_t sum = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) sum += px(reference, rx + i, ry + j);
        }
        if (sum == 0) continue;  // the region starts white
        if (sum == 9) {
          set_pixel(region, x, y, 1);
          continue;
        }
      }
      const std::uint32_t c = refinement_context(region, reference, x, y, params);
      if (mq_decode_bit(decoder, cx[c])) set_pixel(region, x, y, 1);
    }
  }
  return region;
}

}  // namespace ofd::codecs::jbig2
