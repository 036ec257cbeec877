// MMR region decoding: T.6 two-dimensional rows over a reference line that
// starts all white, with the JBIG2 end-of-block rule (two EOL codes,
// 0x001001 in 24 bits, end the region).
//
// Notation as in T.4: a0 is the position on the coding line (-1 before its
// first pixel), b1 the first changing element of the reference line right
// of a0 whose colour is opposite to the current colour, b2 the next changing
// element after b1. A changing element is a pixel whose colour differs from
// the pixel on its left (the left edge counts as white). Positions are held
// inside [max(a0, 0), width], so no code can move a row backwards or paint
// outside it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "codecs/jbig2/detail/bitmap_ops.h"
#include "codecs/jbig2/detail/mmr.h"

namespace ofd::codecs::jbig2 {

namespace {

enum class Mode { Pass, Horizontal, Vertical, None };

struct ModeCode {
  Mode mode;
  int delta;        // vertical modes: a1 - b1
  unsigned length;  // code bits
};

// The mode code that the next 7 bits begin with.
ModeCode mode_from_bits(std::uint32_t b7) {
  if (b7 & 0x40) return {Mode::Vertical, 0, 1};
  switch (b7 >> 4) {
    case 0x3:
      return {Mode::Vertical, 1, 3};  // 011
    case 0x2:
      return {Mode::Vertical, -1, 3};  // 010
    case 0x1:
      return {Mode::Horizontal, 0, 3};  // 001
    default:
      break;
  }
  if ((b7 >> 3) == 0x1) return {Mode::Pass, 0, 4};  // 0001
  switch (b7 >> 1) {
    case 0x3:
      return {Mode::Vertical, 2, 6};  // 000011
    case 0x2:
      return {Mode::Vertical, -2, 6};  // 000010
    default:
      break;
  }
  if (b7 == 0x03) return {Mode::Vertical, 3, 7};   // 0000011
  if (b7 == 0x02) return {Mode::Vertical, -3, 7};  // 0000010
  return {Mode::None, 0, 0};
}

constexpr std::uint32_t kEndOfBlock = 0x001001;

inline unsigned line_pixel(const std::uint8_t* line, std::uint32_t x) {
  return (line[x >> 3] >> (7 - (x & 7))) & 1u;
}

// First changing element at or after `from`, or `width`.
std::uint32_t find_change(const std::uint8_t* line, std::uint32_t width, std::uint32_t from) {
  if (from >= width) return width;
  const std::uint8_t pattern = (from > 0 && line_pixel(line, from - 1)) ? 0xFF : 0x00;
  const std::uint32_t bytes = (width + 7) / 8;
  std::uint32_t k = from >> 3;
  std::uint8_t diff = static_cast<std::uint8_t>((line[k] ^ pattern) & (0xFFu >> (from & 7)));
  while (diff == 0) {
    if (++k >= bytes) return width;
    diff = static_cast<std::uint8_t>(line[k] ^ pattern);
  }
  const std::uint32_t p = k * 8 + static_cast<std::uint32_t>(std::countl_zero(diff));
  return std::min(p, width);
}

}  // namespace

Jbig2Bitmap mmr_decode_region(MmrBitReader& reader, std::uint32_t width, std::uint32_t height,
                              Jbig2Bitmap white) {
  Jbig2Bitmap out = white_bitmap_from(std::move(white), width, height);
  width = out.width;
  height = out.height;
  const std::size_t stride = out.stride;
  std::vector<std::uint8_t> reference(stride, 0);
  std::vector<std::uint8_t> current(stride, 0);
  const std::size_t mode_limit = reader.data.size() + 8;
  // A region of no columns has nothing to decode in its rows.
  bool end_of_block = width == 0;

  for (std::uint32_t y = 0; y < height && !end_of_block; ++y) {
    std::fill(current.begin(), current.end(), std::uint8_t{0});
    std::uint8_t* line = current.data();
    const std::uint8_t* ref = reference.data();
    std::int64_t a0 = -1;
    int colour = 0;
    unsigned stall = 0;
    for (;;) {
      const ModeCode code = mode_from_bits(reader.peek(7));
      if (code.mode == Mode::None) {
        if (reader.peek(24) == kEndOfBlock) {
          end_of_block = true;
          break;
        }
        reader.consume(1);
        if (reader.position > mode_limit) break;
        continue;
      }
      reader.consume(code.length);
      const std::uint32_t a0p = a0 < 0 ? 0u : static_cast<std::uint32_t>(a0);
      const std::int64_t before = a0;
      // b1: the first changing element right of a0 of the opposite colour;
      // changing elements alternate in colour, so skip one of ours.
      std::uint32_t b1 = find_change(ref, width, static_cast<std::uint32_t>(a0 + 1));
      if (b1 < width && static_cast<int>(line_pixel(ref, b1)) == colour) {
        b1 = find_change(ref, width, b1 + 1);
      }
      switch (code.mode) {
        case Mode::Vertical: {
          const std::int64_t target = std::int64_t{b1} + code.delta;
          const std::uint32_t a1 =
              static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, a0p, width));
          if (colour) fill_row_span(line, a0p, a1);
          colour ^= 1;
          a0 = a1;
          break;
        }
        case Mode::Horizontal: {
          const std::uint64_t run1 = mmr_read_run(reader, colour);
          const std::uint64_t run2 = mmr_read_run(reader, colour ^ 1);
          const std::uint32_t a1 =
              static_cast<std::uint32_t>(std::min<std::uint64_t>(a0p + run1, width));
          const std::uint32_t a2 =
              static_cast<std::uint32_t>(std::min<std::uint64_t>(a1 + run2, width));
          if (colour) {
            fill_row_span(line, a0p, a1);
          } else {
            fill_row_span(line, a1, a2);
          }
          a0 = a2;
          break;
        }
        case Mode::Pass: {
          const std::uint32_t b2 = b1 < width ? find_change(ref, width, b1 + 1) : width;
          const std::uint32_t next = std::clamp<std::uint32_t>(b2, a0p, width);
          if (colour) fill_row_span(line, a0p, next);
          a0 = next;
          break;
        }
        case Mode::None:
          break;
      }
      if (a0 >= static_cast<std::int64_t>(width)) break;
      stall = a0 > before ? 0 : stall + 1;
      if (stall > 8) break;
    }
    std::memcpy(out.data.data() + y * stride, line, stride);
    reference.swap(current);
  }
  if (reader.peek(24) == kEndOfBlock) reader.consume(24);
  return out;
}

}  // namespace ofd::codecs::jbig2
