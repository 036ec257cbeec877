// Arithmetic generic region decoding.
//
// The context of each pixel is built from rolling windows rather than
// afresh: for each of the rows y - 2, y - 1 and y, the template's fixed
// pixels of that row form one run of columns, held in a small integer that
// shifts left by one pixel per step and takes the next column in at its low
// end. The AT pixels are fetched one by one at their own bits. Pixels
// outside the bitmap, and AT pixels on or after the current pixel, read 0.
//
// Per template, the fixed runs and their bit positions (dx relative to x):
//   template 0: row -2 dx -1..1 bits 14..12, row -1 dx -2..2 bits 9..5,
//               row 0 dx -4..-1 bits 3..0; AT bits 4, 10, 11, 15
//   template 1: row -2 dx -1..2 bits 12..9, row -1 dx -2..2 bits 8..4,
//               row 0 dx -3..-1 bits 2..0; AT bit 3
//   template 2: row -2 dx -1..1 bits 9..7, row -1 dx -2..1 bits 6..3,
//               row 0 dx -2..-1 bits 1..0; AT bit 2
//   template 3: row -1 dx -3..1 bits 9..5, row 0 dx -4..-1 bits 3..0;
//               AT bit 4
#include "codecs/jbig2/detail/generic_region.h"

#include <algorithm>
#include <cstring>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/decoder_context.h"

namespace ofd::codecs::jbig2 {

namespace {

struct TemplateLayout {
  unsigned n2;  // fixed pixels on row y - 2
  int lo2;      // their leftmost dx
  unsigned s2;  // bit of their rightmost pixel
  unsigned n1;  // fixed pixels on row y - 1
  int lo1;
  unsigned s1;
  unsigned n0;  // fixed pixels on row y: dx -n0 .. -1, bits n0 - 1 .. 0
  unsigned at_bits[4];
  std::uint32_t sltp;  // typical prediction context
  std::size_t contexts;
};

// Entries 0 to 3: the fixed pixels of each template, AT pixels fetched one
// by one. Entries 4 to 7: the same templates with their AT pixels at the
// nominal positions, where each AT pixel extends a fixed run at its own bit
// (template 0: A4 and A3 around row -2, A2 and A1 around row -1), so the
// runs alone make the whole context.
constexpr TemplateLayout kLayouts[8] = {
    {3, -1, 12, 5, -2, 5, 4, {4, 10, 11, 15}, 0x9B25, 65536},
    {4, -1, 9, 5, -2, 4, 3, {3, 0, 0, 0}, 0x0795, 8192},
    {3, -1, 7, 4, -2, 3, 2, {2, 0, 0, 0}, 0x00E5, 1024},
    {0, 0, 0, 5, -3, 5, 4, {4, 0, 0, 0}, 0x0195, 1024},
    {5, -2, 11, 7, -3, 4, 4, {}, 0x9B25, 65536},
    {4, -1, 9, 6, -2, 3, 3, {}, 0x0795, 8192},
    {3, -1, 7, 5, -2, 2, 2, {}, 0x00E5, 1024},
    {0, 0, 0, 6, -3, 4, 4, {}, 0x0195, 1024},
};

inline std::uint32_t pixel_or_zero(const std::uint8_t* row, std::int64_t x, std::uint32_t width) {
  if (row == nullptr || x < 0 || x >= static_cast<std::int64_t>(width)) return 0;
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// Window of n pixels of `row` starting at column `from`, leftmost highest.
inline std::uint32_t load_window(const std::uint8_t* row, std::int64_t from, unsigned n,
                                 std::uint32_t width) {
  std::uint32_t w = 0;
  for (unsigned i = 0; i < n; ++i) w = (w << 1) | pixel_or_zero(row, from + i, width);
  return w;
}

struct AtFetch {
  int dx;
  int dy;
  unsigned bit;
};

template <unsigned T>
OFD_JBIG2_DECODING_LOOP void decode_rows(MqDecoder& decoder_ref, MqContexts& contexts,
                                         Jbig2Bitmap& out, bool tpgdon, const AtFetch* at,
                                         unsigned used_at, WorkBudget* budget) {
  // A fixed number of AT slots lets the compiler unroll the fetches; slots
  // beyond the pixels in use read the white row and add nothing.
  constexpr unsigned kAtSlots = T >= 4 ? 0 : (T == 0 ? 4 : 1);
  constexpr TemplateLayout L = kLayouts[T];
  constexpr std::uint32_t m2 = (1u << L.n2) - 1;
  constexpr std::uint32_t m1 = (1u << L.n1) - 1;
  constexpr std::uint32_t m0 = (1u << L.n0) - 1;
  constexpr int hi2 = L.lo2 + static_cast<int>(L.n2) - 1;
  constexpr int hi1 = L.lo1 + static_cast<int>(L.n1) - 1;
  static_assert(hi1 >= 0 && (L.n2 == 0 || hi2 >= 0), "windows feed from the right");
  MqDecoder d = decoder_ref;  // local copy: the registers stay in registers
  MqContext* cx = contexts.data();
  const std::uint32_t width = out.width;
  const std::size_t stride = out.stride;
  const std::uint32_t sltp_index = L.sltp & static_cast<std::uint32_t>(contexts.size() - 1);
  const std::uint8_t* at_rows[4] = {};
  // Rows above the region read from an all-white row, so that feeding a
  // window only has to test the right edge.
  const std::vector<std::uint8_t> white_row(stride, 0);
  const auto feed = [width](const std::uint8_t* r, std::uint32_t x) -> std::uint32_t {
    return x < width ? (r[x >> 3] >> (7 - (x & 7))) & 1u : 0u;
  };
  int ltp = 0;
  std::uint64_t charged_bytes_in = d.bytes_in;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    if (budget != nullptr) {
      // The rows so far, at what their coded data made them cost.
      if (!budget->charge(kByteInWork * (d.bytes_in - charged_bytes_in))) break;
      charged_bytes_in = d.bytes_in;
    }
    std::uint8_t* row = out.data.data() + y * stride;
    if (tpgdon) {
      ltp ^= mq_decode_bit(d, cx[sltp_index]);
      if (ltp) {
        if (y > 0 && stride > 0) std::memcpy(row, row - stride, stride);
        continue;
      }
    }
    const std::uint8_t* r1 = y >= 1 ? row - stride : white_row.data();
    const std::uint8_t* r2 = y >= 2 ? row - 2 * stride : white_row.data();
    for (unsigned i = 0; i < kAtSlots; ++i) {
      // Slots past the pixels in use fetch from the white row.
      const std::int64_t ay = i < used_at ? std::int64_t{y} + at[i].dy : -1;
      at_rows[i] = ay >= 0 ? out.data.data() + ay * stride : white_row.data();
    }
    std::uint32_t w2 = L.n2 ? load_window(r2, L.lo2, L.n2, width) : 0;
    std::uint32_t w1 = load_window(r1, L.lo1, L.n1, width);
    std::uint32_t w0 = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t ctx = (w2 << L.s2) | (w1 << L.s1) | w0;
      for (unsigned i = 0; i < kAtSlots; ++i) {
        // One unsigned test covers both edges of the row.
        const auto ax = static_cast<std::uint64_t>(std::int64_t{x} + at[i].dx);
        if (ax < width) ctx |= ((at_rows[i][ax >> 3] >> (7 - (ax & 7))) & 1u) << at[i].bit;
      }
      const int bit = mq_decode_bit(d, cx[ctx]);
      if (bit) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
      w0 = ((w0 << 1) | static_cast<std::uint32_t>(bit)) & m0;
      w1 = ((w1 << 1) | feed(r1, x + hi1 + 1)) & m1;
      if constexpr (L.n2 != 0) w2 = ((w2 << 1) | feed(r2, x + hi2 + 1)) & m2;
    }
  }
  if (budget != nullptr) (void)budget->charge(kByteInWork * (d.bytes_in - charged_bytes_in));
  decoder_ref = d;
}

}  // namespace

std::size_t generic_context_count(unsigned gb_template) {
  return kLayouts[gb_template & 3].contexts;
}

unsigned generic_at_count(unsigned gb_template) {
  return (gb_template & 3) == 0 ? 4 : 1;
}

std::vector<AtPixel> nominal_at_pixels(unsigned gb_template) {
  if ((gb_template & 3) == 0) return {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  if ((gb_template & 3) == 1) return {{3, -1}};
  return {{2, -1}};
}

Jbig2Bitmap decode_generic_mq(MqDecoder& decoder, MqContexts& contexts,
                              const GenericRegionParams& params, Jbig2Bitmap white,
                              WorkBudget* budget) {
  const unsigned t = params.gb_template & 3;
  Jbig2Bitmap out = white_bitmap_from(std::move(white), params.width, params.height);
  if (contexts.size() < kLayouts[t].contexts) return out;
  // AT pixels that can only read 0 (not given, or on or after the current
  // pixel in decoding order) are left out; their bit stays 0.
  AtFetch at[4] = {};
  unsigned at_count = 0;
  const std::size_t given = std::min<std::size_t>(params.at.size(), generic_at_count(t));
  for (std::size_t i = 0; i < given; ++i) {
    const AtPixel p = params.at[i];
    if (p.y > 0 || (p.y == 0 && p.x >= 0)) continue;
    at[at_count++] = {p.x, p.y, kLayouts[t].at_bits[i]};
  }
  const std::vector<AtPixel> nominal = nominal_at_pixels(t);
  bool is_nominal = given == nominal.size();
  for (std::size_t i = 0; i < given && is_nominal; ++i) {
    is_nominal = params.at[i].x == nominal[i].x && params.at[i].y == nominal[i].y;
  }
  const bool tp = params.tpgdon;
  // clang-format off
  switch (is_nominal ? t + 4 : t) {
    case 0: decode_rows<0>(decoder, contexts, out, tp, at, at_count, budget); break;
    case 1: decode_rows<1>(decoder, contexts, out, tp, at, at_count, budget); break;
    case 2: decode_rows<2>(decoder, contexts, out, tp, at, at_count, budget); break;
    case 3: decode_rows<3>(decoder, contexts, out, tp, at, at_count, budget); break;
    case 4: decode_rows<4>(decoder, contexts, out, tp, at, 0, budget); break;
    case 5: decode_rows<5>(decoder, contexts, out, tp, at, 0, budget); break;
    case 6: decode_rows<6>(decoder, contexts, out, tp, at, 0, budget); break;
    default: decode_rows<7>(decoder, contexts, out, tp, at, 0, budget); break;
  }
  // clang-format on
  return out;
}

Jbig2Bitmap decode_generic_region(std::span<const std::uint8_t> data,
                                  const GenericRegionParams& params, Jbig2Bitmap white,
                                  WorkBudget* budget) {
  MqDecoder decoder = mq_init(data);
  MqContexts contexts(generic_context_count(params.gb_template));
  return decode_generic_mq(decoder, contexts, params, std::move(white), budget);
}

}  // namespace ofd::codecs::jbig2
