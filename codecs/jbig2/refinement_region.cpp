// Refinement decoding builds each pixel's context from rolling windows: the
// three pixels around the current column on the region row above and on
// the three reference rows around it, each shifted by one pixel per step
// and fed at its right end, plus the pixel just decoded. The two AT pixels
// of template 0 are fetched one by one. A pixel read outside either bitmap
// gives 0, so references of any size and offset, empty ones included, need
// no special case. refinement_context gives the same context afresh for
// one pixel.
//
// Typical prediction (TPGRON): a row flagged typical copies every pixel
// whose 3 x 3 reference neighbourhood is uniform, and decodes the others.
// The row flag SLTP is decoded in the context in which only the centre
// reference pixel F(rx, ry) is set, in this file's own bit numbering: bit 8
// for template 0, bit 7 for template 1.
#include "codecs/jbig2/detail/refinement_region.h"

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/limits.h"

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

OFD_JBIG2_DECODING_LOOP Jbig2Bitmap decode_refinement_region(MqDecoder& decoder_ref,
                                                             RefinementContexts& contexts,
                                                             const RefinementParams& params,
                                                             const Jbig2Bitmap& reference,
                                                             WorkBudget* budget) {
  Jbig2Bitmap region = make_bitmap(params.width, params.height, 0);
  const bool t0 = params.gr_template == 0;
  MqContexts& contexts_used = t0 ? contexts.template0 : contexts.template1;
  const std::size_t count = t0 ? 8192 : 1024;
  if (contexts_used.size() != count) contexts_used.assign(count, MqContext{});
  MqContext* cx = contexts_used.data();
  const std::uint32_t sltp_context = t0 ? 0x100 : 0x80;
  const AtPixel a1 = at_or(params.at, 0, {0, -1});
  const AtPixel a2 = at_or(params.at, 1, {0, 0});
  MqDecoder d = decoder_ref;  // local copy: the registers stay in registers

  // A row of either bitmap, or nothing above, below or beside it.
  const auto row_of = [](const Jbig2Bitmap& b, std::int64_t y) -> const std::uint8_t* {
    if (y < 0 || y >= static_cast<std::int64_t>(b.height) || b.width == 0) return nullptr;
    return b.data.data() + static_cast<std::size_t>(y) * b.stride;
  };
  const auto feed = [](const std::uint8_t* row, std::int64_t x, std::uint32_t width) {
    if (row == nullptr || x < 0 || x >= static_cast<std::int64_t>(width)) return 0u;
    return static_cast<std::uint32_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
  };
  const std::uint32_t fw = reference.width;
  const std::uint32_t rw = region.width;

  int ltp = 0;
  std::uint64_t charged_bytes_in = d.bytes_in;
  for (std::uint32_t y = 0; y < region.height; ++y) {
    if (budget != nullptr) {
      // The rows so far, at what their coded data made them cost.
      if (!budget->charge(kByteInWork * (d.bytes_in - charged_bytes_in))) break;
      charged_bytes_in = d.bytes_in;
    }
    if (params.tpgron) ltp ^= mq_decode_bit(d, cx[sltp_context]);
    std::uint8_t* row = region.data.data() + std::size_t{y} * region.stride;
    const std::int64_t ry = std::int64_t{y} + params.oy;
    const std::uint8_t* above = y > 0 ? row - region.stride : nullptr;
    const std::uint8_t* f_above = row_of(reference, ry - 1);
    const std::uint8_t* f_row = row_of(reference, ry);
    const std::uint8_t* f_below = row_of(reference, ry + 1);
    // Three-pixel windows centred on the current column, leftmost highest:
    // the region row above at x, the reference rows around ry at rx.
    const std::int64_t rx0 = params.ox;
    std::uint32_t w_above = feed(above, 0, rw) << 1 | feed(above, 1, rw);
    std::uint32_t w_fa =
        feed(f_above, rx0 - 1, fw) << 2 | feed(f_above, rx0, fw) << 1 | feed(f_above, rx0 + 1, fw);
    std::uint32_t w_f =
        feed(f_row, rx0 - 1, fw) << 2 | feed(f_row, rx0, fw) << 1 | feed(f_row, rx0 + 1, fw);
    std::uint32_t w_fb =
        feed(f_below, rx0 - 1, fw) << 2 | feed(f_below, rx0, fw) << 1 | feed(f_below, rx0 + 1, fw);
    std::uint32_t left = 0;  // the region pixel before x on this row
    for (std::uint32_t x = 0; x < rw; ++x) {
      std::uint32_t pixel;
      if (ltp && (w_fa | w_f | w_fb) == 0) {
        pixel = 0;  // the region starts white
      } else if (ltp && (w_fa & w_f & w_fb) == 7) {
        pixel = 1;
      } else {
        std::uint32_t c;
        if (t0) {
          const std::int64_t rx = std::int64_t{x} + params.ox;
          c = left | (w_above & 3) << 1 |
              feed(row_of(region, std::int64_t{y} + a1.y), std::int64_t{x} + a1.x, rw) << 3 |
              w_fb << 4 | w_f << 7 | (w_fa & 3) << 10 |
              feed(row_of(reference, ry + a2.y), rx + a2.x, fw) << 12;
        } else {
          c = left | w_above << 1 | (w_fb & 3) << 4 | w_f << 6 | (w_fa >> 1 & 1) << 9;
        }
        pixel = static_cast<std::uint32_t>(mq_decode_bit(d, cx[c]));
      }
      if (pixel) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
      left = pixel;
      const std::int64_t next_rx = std::int64_t{x} + params.ox + 2;
      w_above = (w_above << 1 | feed(above, std::int64_t{x} + 2, rw)) & 7;
      w_fa = (w_fa << 1 | feed(f_above, next_rx, fw)) & 7;
      w_f = (w_f << 1 | feed(f_row, next_rx, fw)) & 7;
      w_fb = (w_fb << 1 | feed(f_below, next_rx, fw)) & 7;
    }
  }
  if (budget != nullptr) (void)budget->charge(kByteInWork * (d.bytes_in - charged_bytes_in));
  decoder_ref = d;
  return region;
}

}  // namespace ofd::codecs::jbig2
