// Test-only builders for JBIG2 data: an MQ encoder (T.88 Annex E), the
// integer encoder (T.88 A.2) and a generic region encoder on top of it, a
// bit writer for hand-made MMR data, and segment and stream builders.
//
// The generic region encoder computes each pixel's context afresh from the
// T.88 template tables (every fixed and AT pixel at its fixed bit), the
// straightforward form of what the decoder does with rolling windows.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/generic_region.h"
#include "codecs/jbig2/detail/mq_decoder.h"
#include "codecs/jbig2/jbig2.h"

namespace jbig2_test {

using ofd::codecs::jbig2::AtPixel;
using ofd::codecs::jbig2::Jbig2Bitmap;
using ofd::codecs::jbig2::kMqStates;
using ofd::codecs::jbig2::MqContext;

class MqEncoder {
 public:
  void encode(int bit, MqContext& cx) {
    const auto& s = kMqStates[cx.index];
    const std::uint32_t qe = s.qe;
    if (bit == cx.mps) {
      a_ -= qe;
      if ((a_ & 0x8000) == 0) {
        if (a_ < qe) {
          a_ = qe;
        } else {
          c_ += qe;
        }
        cx.index = s.nmps;
        renormalize();
      } else {
        c_ += qe;
      }
    } else {
      a_ -= qe;
      if (a_ < qe) {
        c_ += qe;
      } else {
        a_ = qe;
      }
      if (s.swtch) cx.mps ^= 1;
      cx.index = s.nlps;
      renormalize();
    }
  }

  // FLUSH, then the 0xFF 0xAC end marker.
  std::vector<std::uint8_t> finish() {
    const std::uint32_t tempc = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= tempc) c_ -= 0x8000;
    c_ <<= ct_;
    byte_out();
    c_ <<= ct_;
    byte_out();
    std::vector<std::uint8_t> out = out_;
    if (out.empty() || out.back() != 0xFF) out.push_back(0xFF);
    out.push_back(0xAC);
    return out;
  }

 private:
  void renormalize() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) byte_out();
    } while ((a_ & 0x8000) == 0);
  }
  std::uint8_t& last() { return out_.empty() ? virtual_byte_ : out_.back(); }
  void byte_out() {
    if (last() == 0xFF) {
      out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else if (c_ < 0x8000000) {
      out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
      c_ &= 0x7FFFF;
      ct_ = 8;
    } else {
      ++last();
      if (last() == 0xFF) {
        c_ &= 0x7FFFFFF;
        out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
      } else {
        out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
      }
    }
  }

  std::uint32_t a_ = 0x8000;
  std::uint32_t c_ = 0;
  unsigned ct_ = 12;
  std::uint8_t virtual_byte_ = 0;  // the byte before the first, never output
  std::vector<std::uint8_t> out_;
};

// IAx encoding of one value: sign S, a prefix of `row` 1s (then a 0 below
// row 5) and the row's value bits. Contexts follow PREV as the decoder's.
inline void encode_int_raw(MqEncoder& enc, std::vector<MqContext>& cx, int sign, unsigned row,
                           std::uint32_t value_bits) {
  static constexpr unsigned kBits[6] = {2, 4, 6, 8, 12, 32};
  std::uint32_t prev = 1;
  const auto emit = [&](int d) {
    enc.encode(d, cx[prev & (cx.size() - 1)]);
    prev = prev < 256 ? ((prev << 1) | static_cast<std::uint32_t>(d))
                      : ((((prev << 1) | static_cast<std::uint32_t>(d)) & 511) | 256);
  };
  emit(sign);
  for (unsigned i = 0; i < row; ++i) emit(1);
  if (row < 5) emit(0);
  for (unsigned i = kBits[row]; i-- > 0;) emit(static_cast<int>((value_bits >> i) & 1));
}

// IAx encoding of a value in range, or of OOB when `value` is empty.
inline void encode_int(MqEncoder& enc, std::vector<MqContext>& cx,
                       std::optional<std::int64_t> value) {
  static constexpr std::int64_t kLow[6] = {0, 4, 20, 84, 340, 4436};
  if (!value) return encode_int_raw(enc, cx, 1, 0, 0);
  const int sign = *value < 0 ? 1 : 0;
  const std::int64_t v = sign ? -*value : *value;
  unsigned row = 5;
  while (row > 0 && v < kLow[row]) --row;
  encode_int_raw(enc, cx, sign, row, static_cast<std::uint32_t>(v - kLow[row]));
}

inline int pixel_or_zero(const Jbig2Bitmap& b, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0;
  return ofd::codecs::jbig2::pixel_at(b, static_cast<std::uint32_t>(x),
                                      static_cast<std::uint32_t>(y));
}

// IAID encoding of a symbol ID over `code_length` bits.
inline void encode_iaid(MqEncoder& enc, std::vector<MqContext>& cx, unsigned code_length,
                        std::uint32_t id) {
  std::uint64_t prev = 1;
  for (unsigned i = code_length; i-- > 0;) {
    const int d = static_cast<int>((id >> i) & 1);
    enc.encode(d, cx[prev & (cx.size() - 1)]);
    prev = (prev << 1) | static_cast<std::uint64_t>(d);
  }
}

// Refinement template pixels (T.88 Figures 12 and 13): on the region and on
// the reference, each (dx, dy, bit); template 0 adds GRAT1 at bit 3 on the
// region and GRAT2 at bit 12 on the reference.
struct RefinementTemplatePixel {
  bool reference;
  int dx;
  int dy;
  unsigned bit;
};

inline std::vector<RefinementTemplatePixel> refinement_template(unsigned t) {
  if (t == 0) {
    return {{false, -1, 0, 0}, {false, 1, -1, 1}, {false, 0, -1, 2}, {true, 1, 1, 4},
            {true, 0, 1, 5},   {true, -1, 1, 6},  {true, 1, 0, 7},   {true, 0, 0, 8},
            {true, -1, 0, 9},  {true, 1, -1, 10}, {true, 0, -1, 11}};
  }
  return {{false, -1, 0, 0}, {false, 1, -1, 1}, {false, 0, -1, 2}, {false, -1, -1, 3},
          {true, 1, 1, 4},   {true, 0, 1, 5},   {true, 1, 0, 6},   {true, 0, 0, 7},
          {true, -1, 0, 8},  {true, 0, -1, 9}};
}

// Arithmetic coding of `b` as a refinement of `ref`, whose pixel under
// region pixel (x, y) is (x + ox, y + oy); AT pixels for template 0 are
// GRAT1 and GRAT2. With typical prediction, a row is typical when each
// pixel whose 3 x 3 reference neighbourhood is uniform has that colour; its
// flag is coded in the context with only the centre reference pixel set,
// and a typical row codes only its other pixels.
inline void encode_refinement(MqEncoder& enc, std::vector<MqContext>& cx, const Jbig2Bitmap& b,
                              const Jbig2Bitmap& ref, unsigned t, int ox, int oy,
                              const std::vector<AtPixel>& at, bool tpgron = false) {
  const auto context = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t ctx = 0;
    for (const RefinementTemplatePixel& p : refinement_template(t)) {
      const int v =
          p.reference ? pixel_or_zero(ref, std::int64_t{x} + ox + p.dx, std::int64_t{y} + oy + p.dy)
                      : pixel_or_zero(b, std::int64_t{x} + p.dx, std::int64_t{y} + p.dy);
      ctx |= static_cast<std::uint32_t>(v) << p.bit;
    }
    if (t == 0) {
      ctx |= static_cast<std::uint32_t>(
                 pixel_or_zero(b, std::int64_t{x} + at[0].x, std::int64_t{y} + at[0].y))
             << 3;
      ctx |= static_cast<std::uint32_t>(
                 pixel_or_zero(ref, std::int64_t{x} + ox + at[1].x, std::int64_t{y} + oy + at[1].y))
             << 12;
    }
    return ctx;
  };
  // -1 when the neighbourhood of reference pixel (rx, ry) is mixed, else its colour.
  const auto uniform = [&](std::int64_t rx, std::int64_t ry) {
    int sum = 0;
    for (int j = -1; j <= 1; ++j) {
      for (int i = -1; i <= 1; ++i) sum += pixel_or_zero(ref, rx + i, ry + j);
    }
    return sum == 0 ? 0 : sum == 9 ? 1 : -1;
  };
  const std::uint32_t sltp_context = t == 0 ? 0x100 : 0x80;
  int ltp = 0;
  for (std::uint32_t y = 0; y < b.height; ++y) {
    bool typical = false;
    if (tpgron) {
      typical = true;
      for (std::uint32_t x = 0; x < b.width && typical; ++x) {
        const int u = uniform(std::int64_t{x} + ox, std::int64_t{y} + oy);
        typical = u < 0 || u == pixel_or_zero(b, x, y);
      }
      enc.encode((typical ? 1 : 0) ^ ltp, cx[sltp_context]);
      ltp = typical ? 1 : 0;
    }
    for (std::uint32_t x = 0; x < b.width; ++x) {
      if (typical && uniform(std::int64_t{x} + ox, std::int64_t{y} + oy) >= 0) continue;
      enc.encode(pixel_or_zero(b, x, y), cx[context(x, y)]);
    }
  }
}

// T.88 template tables: (dx, dy, bit) of every fixed pixel, then the bits
// of the AT pixels in order.
struct TemplatePixel {
  int dx;
  int dy;
  unsigned bit;
};

inline std::vector<TemplatePixel> fixed_template(unsigned t) {
  switch (t) {
    case 0:
      return {{-1, -2, 14}, {0, -2, 13}, {1, -2, 12}, {-2, -1, 9}, {-1, -1, 8}, {0, -1, 7},
              {1, -1, 6},   {2, -1, 5},  {-4, 0, 3},  {-3, 0, 2},  {-2, 0, 1},  {-1, 0, 0}};
    case 1:
      return {{-1, -2, 12}, {0, -2, 11}, {1, -2, 10}, {2, -2, 9}, {-2, -1, 8}, {-1, -1, 7},
              {0, -1, 6},   {1, -1, 5},  {2, -1, 4},  {-3, 0, 2}, {-2, 0, 1},  {-1, 0, 0}};
    case 2:
      return {{-1, -2, 9}, {0, -2, 8}, {1, -2, 7}, {-2, -1, 6}, {-1, -1, 5},
              {0, -1, 4},  {1, -1, 3}, {-2, 0, 1}, {-1, 0, 0}};
    default:
      return {{-3, -1, 9}, {-2, -1, 8}, {-1, -1, 7}, {0, -1, 6}, {1, -1, 5},
              {-4, 0, 3},  {-3, 0, 2},  {-2, 0, 1},  {-1, 0, 0}};
  }
}

inline std::vector<unsigned> at_bits(unsigned t) {
  if (t == 0) return {4, 10, 11, 15};
  if (t == 1) return {3};
  if (t == 2) return {2};
  return {4};
}

inline constexpr std::uint32_t kSltpContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

inline std::uint32_t generic_context(const Jbig2Bitmap& b, std::uint32_t x, std::uint32_t y,
                                     unsigned t, const std::vector<AtPixel>& at) {
  std::uint32_t ctx = 0;
  for (const TemplatePixel& p : fixed_template(t)) {
    ctx |=
        static_cast<std::uint32_t>(pixel_or_zero(b, std::int64_t{x} + p.dx, std::int64_t{y} + p.dy))
        << p.bit;
  }
  const auto bits = at_bits(t);
  for (std::size_t i = 0; i < at.size() && i < bits.size(); ++i) {
    // A pixel on or after the current one in decoding order is not known yet.
    if (at[i].y > 0 || (at[i].y == 0 && at[i].x >= 0)) continue;
    ctx |= static_cast<std::uint32_t>(
               pixel_or_zero(b, std::int64_t{x} + at[i].x, std::int64_t{y} + at[i].y))
           << bits[i];
  }
  return ctx;
}

// Arithmetic coding of a bitmap as a generic region on the caller's
// encoder and contexts (as a dictionary codes symbol after symbol).
inline void encode_generic_into(MqEncoder& enc, std::vector<MqContext>& cx, const Jbig2Bitmap& b,
                                unsigned t, bool tpgdon, const std::vector<AtPixel>& at) {
  int ltp = 0;
  for (std::uint32_t y = 0; y < b.height; ++y) {
    if (tpgdon) {
      bool same = true;
      for (std::uint32_t x = 0; x < b.width && same; ++x) {
        same = pixel_or_zero(b, x, y) == pixel_or_zero(b, x, std::int64_t{y} - 1);
      }
      const int now = same ? 1 : 0;
      enc.encode(now ^ ltp, cx[kSltpContext[t]]);
      ltp = now;
      if (ltp) continue;
    }
    for (std::uint32_t x = 0; x < b.width; ++x) {
      enc.encode(pixel_or_zero(b, x, y), cx[generic_context(b, x, y, t, at)]);
    }
  }
}

// Arithmetic coding of a whole bitmap as a generic region.
inline std::vector<std::uint8_t> encode_generic(const Jbig2Bitmap& b, unsigned t, bool tpgdon,
                                                const std::vector<AtPixel>& at) {
  MqEncoder enc;
  std::vector<MqContext> cx(ofd::codecs::jbig2::generic_context_count(t));
  encode_generic_into(enc, cx, b, t, tpgdon, at);
  return enc.finish();
}

// A bitmap of random pixels with a given black density, plus some repeated
// rows so that typical prediction has rows to skip.
inline Jbig2Bitmap random_bitmap(std::uint32_t w, std::uint32_t h, unsigned seed,
                                 double density = 0.3) {
  Jbig2Bitmap b = ofd::codecs::jbig2::make_bitmap(w, h, 0);
  std::mt19937 rng(seed);
  std::bernoulli_distribution black(density);
  std::bernoulli_distribution repeat(0.25);
  for (std::uint32_t y = 0; y < h; ++y) {
    if (y > 0 && repeat(rng)) {
      for (std::uint32_t x = 0; x < w; ++x) {
        ofd::codecs::jbig2::set_pixel(b, x, y, ofd::codecs::jbig2::pixel_at(b, x, y - 1));
      }
      continue;
    }
    for (std::uint32_t x = 0; x < w; ++x) ofd::codecs::jbig2::set_pixel(b, x, y, black(rng));
  }
  return b;
}

// Writes bits most significant first; "0110 1" style strings, spaces ignored.
class BitWriter {
 public:
  BitWriter& bits(std::string_view s) {
    for (char ch : s) {
      if (ch == '0' || ch == '1') put(ch == '1');
    }
    return *this;
  }
  void put(bool bit) {
    if (count_ % 8 == 0) out_.push_back(0);
    if (bit) out_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
    ++count_;
  }
  // The low n bits of v, most significant first.
  BitWriter& value(std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) put(((v >> i) & 1) != 0);
    return *this;
  }
  // Pads to a byte boundary with 0 bits.
  BitWriter& align() {
    while (count_ % 8 != 0) put(false);
    return *this;
  }
  std::vector<std::uint8_t> bytes() const { return out_; }

 private:
  std::vector<std::uint8_t> out_;
  std::size_t count_ = 0;
};

inline void put_u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

// One segment: header (short referred-to form, 1-byte page association)
// then data. `declared` overrides the data length field.
inline std::vector<std::uint8_t> segment(std::uint32_t number, std::uint8_t type,
                                         const std::vector<std::uint8_t>& data,
                                         std::optional<std::uint32_t> declared = std::nullopt) {
  std::vector<std::uint8_t> v;
  put_u32(v, number);
  v.push_back(type);
  v.push_back(0x00);  // no referred-to segments
  v.push_back(0x01);  // page 1
  put_u32(v, declared.value_or(static_cast<std::uint32_t>(data.size())));
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// A segment referring to `referred` (at most 4, short form; segment
// numbers up to 256, so 1-byte references).
inline std::vector<std::uint8_t> segment_referring(std::uint32_t number, std::uint8_t type,
                                                   const std::vector<std::uint8_t>& referred,
                                                   const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> v;
  put_u32(v, number);
  v.push_back(type);
  v.push_back(static_cast<std::uint8_t>(referred.size() << 5));
  v.insert(v.end(), referred.begin(), referred.end());
  v.push_back(0x01);  // page 1
  put_u32(v, static_cast<std::uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

inline std::vector<std::uint8_t> page_info_data(std::uint32_t w, std::uint32_t h,
                                                std::uint8_t flags = 0) {
  std::vector<std::uint8_t> v;
  put_u32(v, w);
  put_u32(v, h);
  put_u32(v, 0);  // X resolution
  put_u32(v, 0);  // Y resolution
  v.push_back(flags);
  v.push_back(0);  // striping
  v.push_back(0);
  return v;
}

inline std::vector<std::uint8_t> region_info_data(std::uint32_t w, std::uint32_t h, std::uint32_t x,
                                                  std::uint32_t y, std::uint8_t op) {
  std::vector<std::uint8_t> v;
  put_u32(v, w);
  put_u32(v, h);
  put_u32(v, x);
  put_u32(v, y);
  v.push_back(op);
  return v;
}

// Generic region segment data coding `b` arithmetically (template 0,
// nominal AT pixels unless given) or with the MMR bytes given.
inline std::vector<std::uint8_t> generic_region_data(const Jbig2Bitmap& b, std::uint32_t x,
                                                     std::uint32_t y, std::uint8_t op,
                                                     unsigned t = 0, bool tpgdon = false) {
  auto v = region_info_data(b.width, b.height, x, y, op);
  v.push_back(static_cast<std::uint8_t>((t << 1) | (tpgdon ? 8 : 0)));
  const auto at = ofd::codecs::jbig2::nominal_at_pixels(t);
  for (const AtPixel& p : at) {
    v.push_back(static_cast<std::uint8_t>(p.x));
    v.push_back(static_cast<std::uint8_t>(p.y));
  }
  const auto coded = encode_generic(b, t, tpgdon, at);
  v.insert(v.end(), coded.begin(), coded.end());
  return v;
}

// Huffman symbol dictionary data: one class of height 2 with widths 3 and 5
// in an uncompressed collective bitmap 8 x 2 (rows `row0` and `row1`),
// exporting both. `flags` low byte: SDHUFF with tables B.4, B.2 and B.1.
inline std::vector<std::uint8_t> huffman_dictionary(std::uint8_t row0, std::uint8_t row1,
                                                    std::uint16_t flags = 0x0001) {
  std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(flags >> 8),
                                 static_cast<std::uint8_t>(flags)};
  put_u32(d, 2);
  put_u32(d, 2);
  BitWriter w;
  w.bits("10");        // HCDH 2 (B.4)
  w.bits("1110 000");  // DW 3 (B.2)
  w.bits("110");       // DW 2 (B.2): width 5
  w.bits("111111");    // OOB
  w.bits("0 0000");    // BMSIZE 0 (B.1): uncompressed
  w.align().value(row0, 8).value(row1, 8);
  w.bits("0 0000 0 0010");  // export runs 0 and 2 (B.1)
  const auto coded = w.bytes();
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

// Text region data up to the coded data: region information (at 0, 0, OR),
// the flags, the Huffman flags when given, and the instance count.
inline std::vector<std::uint8_t> text_header(std::uint32_t w, std::uint32_t h, std::uint16_t flags,
                                             std::optional<std::uint16_t> huffman_flags,
                                             std::uint32_t instances) {
  auto d = region_info_data(w, h, 0, 0, 0);
  d.push_back(static_cast<std::uint8_t>(flags >> 8));
  d.push_back(static_cast<std::uint8_t>(flags));
  if (huffman_flags) {
    d.push_back(static_cast<std::uint8_t>(*huffman_flags >> 8));
    d.push_back(static_cast<std::uint8_t>(*huffman_flags));
  }
  put_u32(d, instances);
  return d;
}

// Huffman text region data, 24 x 24, drawing the two symbols of a
// two-symbol dictionary (huffman_dictionary): symbol ID lengths 1 and 1
// (run code 1 has length 1), DT B.11, FS B.6, DS B.8; one strip at T 10,
// symbol 0 at S 5, then symbol 1 after IDS 1. `flags` as the region's
// flags field (default: SBHUFF, REFCORNER TOPLEFT).
inline std::vector<std::uint8_t> huffman_text(std::uint16_t flags = 0x0011) {
  BitWriter w;
  w.value(0, 4).value(1, 4);
  for (int i = 2; i < 35; ++i) w.value(0, 4);
  w.bits("0 0").align();
  w.bits("0");           // DT 1: STRIPT -1
  w.bits("11101 10");    // DT 11: STRIPT 10
  w.bits("00 0000101");  // DFS 5
  w.bits("0");           // symbol 0
  w.bits("00 1");        // IDS 1
  w.bits("1");           // symbol 1
  w.bits("01");          // OOB
  auto text = text_header(24, 24, flags, 0x0000, 2);
  const auto coded = w.bytes();
  text.insert(text.end(), coded.begin(), coded.end());
  return text;
}

// GRAYMAX + 1 patterns of 4 x 2: pattern g has its top row black from
// column 0 to g - 1 and its bottom row black at column g % 4.
inline Jbig2Bitmap collective_of(unsigned count) {
  Jbig2Bitmap b = ofd::codecs::jbig2::make_bitmap(4 * count, 2, 0);
  for (unsigned g = 0; g < count; ++g) {
    for (unsigned x = 0; x < g % 5 && x < 4; ++x) ofd::codecs::jbig2::set_pixel(b, 4 * g + x, 0, 1);
    ofd::codecs::jbig2::set_pixel(b, 4 * g + g % 4, 1, 1);
  }
  return b;
}

inline std::vector<std::uint8_t> pattern_dict_data(unsigned count, std::uint8_t width = 4) {
  std::vector<std::uint8_t> d = {0x00, width, 2};
  put_u32(d, count - 1);
  const Jbig2Bitmap c = collective_of(count);
  const std::vector<AtPixel> at = {
      {static_cast<std::int8_t>(-static_cast<int>(width)), 0}, {-3, -1}, {2, -2}, {-2, -2}};
  const auto coded = encode_generic(c, 0, false, at);
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

// A halftone grid: HGW x HGH cells from (HGX, HGY) with the vector (HRX,
// HRY), both in 1/256 pixel.
struct HalftoneGrid {
  std::uint32_t gw, gh;
  std::int32_t gx, gy;
  std::uint16_t rx, ry;
};

// Halftone data over the gray values `gray` (row-major, gw x gh), planes
// Gray coded and arithmetic coded (template 0) most significant first.
inline std::vector<std::uint8_t> halftone_data(std::uint32_t w, std::uint32_t h, std::uint8_t flags,
                                               const HalftoneGrid& g,
                                               const std::vector<unsigned>& gray, unsigned bpp) {
  std::vector<std::uint8_t> d = region_info_data(w, h, 0, 0, 0);
  d.push_back(flags);
  put_u32(d, g.gw);
  put_u32(d, g.gh);
  put_u32(d, static_cast<std::uint32_t>(g.gx));
  put_u32(d, static_cast<std::uint32_t>(g.gy));
  d.push_back(static_cast<std::uint8_t>(g.rx >> 8));
  d.push_back(static_cast<std::uint8_t>(g.rx));
  d.push_back(static_cast<std::uint8_t>(g.ry >> 8));
  d.push_back(static_cast<std::uint8_t>(g.ry));
  MqEncoder enc;
  std::vector<MqContext> cx(65536);
  const std::vector<AtPixel> at = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  for (unsigned j = bpp; j-- > 0;) {
    Jbig2Bitmap plane = ofd::codecs::jbig2::make_bitmap(g.gw, g.gh, 0);
    for (std::uint32_t y = 0; y < g.gh; ++y) {
      for (std::uint32_t x = 0; x < g.gw; ++x) {
        const unsigned v = gray[y * g.gw + x];
        ofd::codecs::jbig2::set_pixel(plane, x, y, static_cast<int>(((v ^ (v >> 1)) >> j) & 1));
      }
    }
    encode_generic_into(enc, cx, plane, 0, false, at);
  }
  const auto coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

inline bool same_pixels(const Jbig2Bitmap& a, const Jbig2Bitmap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::uint32_t x = 0; x < a.width; ++x) {
      if (ofd::codecs::jbig2::pixel_at(a, x, y) != ofd::codecs::jbig2::pixel_at(b, x, y)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace jbig2_test
