// Text region decoding.
//
// Positions are kept in 64-bit integers: the coded deltas are 32-bit values
// that a hostile stream may add up without bound, and placements far off
// the region are simply clipped. Instances are combined into the region
// byte-wise by compose_region, whose operators 0 to 3 are the text region's
// OR, AND, XOR and XNOR; the bitmap is never transposed, only its
// placement is.
//
// Each instance is charged its area (at least a fixed overhead) to the
// work budget, each strip a fixed overhead: SBNUMINSTANCES is a 32-bit
// field, and past the end of the data the arithmetic decoder goes on
// giving values for ever. A refined instance is charged its decoding, rows
// included: refined to no pixel's width it may still be a million rows
// high.
#include "codecs/jbig2/detail/text_region.h"

#include <algorithm>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

namespace {

std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// One integer through a Huffman table, or through an IAx context.
std::optional<std::int64_t> decode_huffman_value(const HuffmanTable* table,
                                                 HuffmanBitReader& reader) {
  const HuffmanResult r = huffman_decode(*table, reader);
  if (!r.is_value()) return std::nullopt;
  return r.value;
}

std::optional<std::int64_t> decode_arith_value(MqDecoder& decoder, IntegerContext& cx) {
  const auto v = mq_decode_int(decoder, cx.ensure(kIaxContexts));
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace

unsigned symbol_code_length(std::uint64_t count) {
  unsigned n = 0;
  while (n < 64 && (std::uint64_t{1} << n) < count) ++n;
  return n;
}

std::optional<Jbig2Bitmap> decode_text_region(const TextRegionParams& p, TextCoding& coding,
                                              std::span<const Jbig2Bitmap* const> symbols,
                                              WorkBudget& budget) {
  const bool huff = p.huffman;
  if (huff ? (coding.reader == nullptr || coding.fs == nullptr || coding.ds == nullptr ||
              coding.dt == nullptr || coding.symbol_ids == nullptr)
           : (coding.decoder == nullptr || coding.contexts == nullptr)) {
    return std::nullopt;
  }
  TextArithContexts* cx = coding.contexts;
  // The integer decisions made since the last charge (none with Huffman
  // coding, whose values cost what their bits do).
  const auto decisions = [&]() -> std::uint64_t {
    return huff ? 0 : take_integer_work(*coding.decoder);
  };
  const auto value = [&](const HuffmanTable* table,
                         IntegerContext TextArithContexts::*member) -> std::optional<std::int64_t> {
    if (huff) return decode_huffman_value(table, *coding.reader);
    return decode_arith_value(*coding.decoder, cx->*member);
  };
  if (!budget.charge(std::uint64_t{p.width} * p.height)) return std::nullopt;
  Jbig2Bitmap region = new_region_bitmap(p.width, p.height, p.default_pixel);

  const std::int64_t strips = std::int64_t{1} << p.log_strips;
  auto dt = value(coding.dt, &TextArithContexts::iadt);
  if (!dt) return std::nullopt;
  std::int64_t strip_t = -*dt * strips;
  std::int64_t first_s = 0;
  std::uint64_t instances = 0;
  const bool right = (p.ref_corner & 2) != 0;
  const bool bottom = (p.ref_corner & 1) == 0;

  for (std::uint64_t strip = 0; instances < p.num_instances && strip < kMaxStrips; ++strip) {
    if (!budget.charge(kInstanceWork + decisions())) return std::nullopt;
    dt = value(coding.dt, &TextArithContexts::iadt);
    if (!dt) return std::nullopt;
    strip_t += *dt * strips;
    const auto dfs = value(coding.fs, &TextArithContexts::iafs);
    if (!dfs) return std::nullopt;
    first_s += *dfs;
    std::int64_t cur_s = first_s;

    for (bool first = true; instances < p.num_instances; first = false) {
      if (!first) {
        const auto ids = value(coding.ds, &TextArithContexts::iads);
        if (!ids) break;  // end of strip
        cur_s += *ids + p.ds_offset;
      }
      std::int64_t cur_t = 0;
      if (strips != 1) {
        if (huff) {
          cur_t = coding.reader->read_bits(p.log_strips);
        } else {
          const auto it = decode_arith_value(*coding.decoder, cx->iait);
          if (!it) return std::nullopt;
          cur_t = *it;
        }
      }
      const std::int64_t ti = strip_t + cur_t;

      std::uint64_t id = 0;
      if (huff) {
        const HuffmanResult r = huffman_decode(*coding.symbol_ids, *coding.reader);
        if (!r.is_value()) break;  // the strip is abandoned
        id = static_cast<std::uint64_t>(r.value);
      } else {
        id = mq_decode_iaid(*coding.decoder,
                            cx->iaid.ensure(iaid_context_count(p.symbol_code_length)),
                            p.symbol_code_length);
      }
      static const Jbig2Bitmap kEmpty{};
      const Jbig2Bitmap* symbol = id < symbols.size() ? symbols[id] : &kEmpty;

      std::optional<Jbig2Bitmap> refined;
      if (p.refine && !huff) {
        const auto ri = decode_arith_value(*coding.decoder, cx->iari);
        if (!ri) return std::nullopt;
        if (*ri != 0) {
          const auto rdw = decode_arith_value(*coding.decoder, cx->iardw);
          if (!rdw) return std::nullopt;
          const auto rdh = decode_arith_value(*coding.decoder, cx->iardh);
          if (!rdh) return std::nullopt;
          const auto rdx = decode_arith_value(*coding.decoder, cx->iardx);
          if (!rdx) return std::nullopt;
          const auto rdy = decode_arith_value(*coding.decoder, cx->iardy);
          if (!rdy) return std::nullopt;
          const std::int64_t w = std::int64_t{symbol->width} + *rdw;
          const std::int64_t h = std::int64_t{symbol->height} + *rdh;
          if (w >= 0 && h >= 0 &&
              bitmap_fits_caps(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
            // The refinement's set-up costs an instance's overhead again.
            if (!budget.charge(decoding_work(kArithmeticPixelWork, static_cast<std::uint64_t>(w),
                                             static_cast<std::uint64_t>(h)) +
                               kInstanceWork)) {
              return std::nullopt;
            }
            RefinementParams rp;
            rp.width = static_cast<std::uint32_t>(w);
            rp.height = static_cast<std::uint32_t>(h);
            rp.gr_template = p.r_template;
            rp.at = p.r_at;
            rp.ox = -((*rdw >> 1) + *rdx);  // >> 1 rounds toward minus infinity
            rp.oy = -((*rdh >> 1) + *rdy);
            refined =
                decode_refinement_region(*coding.decoder, cx->refinement, rp, *symbol, &budget);
            symbol = &*refined;
          }
        }
      }

      const std::int64_t wi = symbol->width;
      const std::int64_t hi = symbol->height;
      if (!p.transposed && right) cur_s += wi - 1;
      if (p.transposed && bottom) cur_s += hi - 1;
      const std::int64_t si = cur_s;
      const std::int64_t corner_x = p.transposed ? ti : si;
      const std::int64_t corner_y = p.transposed ? si : ti;
      const std::int64_t left = right ? corner_x - (wi - 1) : corner_x;
      const std::int64_t top = bottom ? corner_y - (hi - 1) : corner_y;
      if (!budget.charge(kInstanceWork + static_cast<std::uint64_t>(wi * hi) + decisions())) {
        return std::nullopt;
      }
      if (wi > 0 && hi > 0) {
        compose_region(region, *symbol, clamp_i32(left), clamp_i32(top), p.combination_op & 3);
      }
      if (!p.transposed && !right) cur_s += wi - 1;
      if (p.transposed && !bottom) cur_s += hi - 1;
      ++instances;
    }
    // The coder ends every strip with an out-of-band IDS, the last one too.
    // It must be read: an aggregate symbol shares the decoder with the
    // rest of its dictionary.
    if (instances >= p.num_instances) (void)value(coding.ds, &TextArithContexts::iads);
  }
  if (!budget.charge(decisions())) return std::nullopt;
  return region;
}

}  // namespace ofd::codecs::jbig2
