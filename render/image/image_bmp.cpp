// BMP, our own decoder: the Windows bitmap file header, then an OS/2 core
// header (12 bytes) or a Windows info header (40 bytes and its 52, 56, 108
// and 124 byte successors). Uncompressed 1, 4 and 8 bit palette images,
// 16 and 32 bit images with or without bit fields (BI_RGB, BI_BITFIELDS,
// BI_ALPHABITFIELDS) and 24 bit images; rows bottom-up unless the height is
// negative. Run-length compressed files are refused. A 32-bit BI_RGB image
// whose fourth bytes are all zero is opaque (the byte is padding there).
#include <array>
#include <bit>
#include <optional>

#include "render/image/image_decode.h"

namespace ofd::render::detail {

namespace {

// Reads little-endian integers at absolute file offsets. A field that would run past the end comes
// back as none, so decode_bmp can fetch a group of fields and test them together before using any.
struct Le {
  std::span<const std::uint8_t> b;
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (at + 4 > b.size()) return std::nullopt;
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (at + 2 > b.size()) return std::nullopt;
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
  }
};

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  // The shift is the number of clear bits below the mask and max the largest value the channel can
  // hold: 0x7C00 gives 10 and 31. A zero mask leaves max at 0, so take must not reach its
  // division.
  explicit Field(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint8_t take(std::uint32_t v) const {
    // A channel without a mask reads as full, which is what makes pixels opaque when no alpha mask
    // was set.
    if (!mask) return 255;
    // Under mask 0x7C00 a stored 31 becomes 255 and a stored 16 becomes 16 * 255 / 31 = 131.
    return static_cast<std::uint8_t>(((v & mask) >> shift) * 255 / max);
  }
};

constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

}  // namespace

std::expected<ImageData, std::string> decode_bmp(std::span<const std::uint8_t> bytes) {
  const Le le{bytes};
  const auto data_offset = le.u32(10);
  const auto header_size = le.u32(14);
  if (!data_offset || !header_size) return std::unexpected(decode_failure("BMP 文件头不完整"));
  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = kBiRgb, colors_used = 0;
  std::size_t palette_at = 14 + *header_size;
  unsigned palette_entry = 4;
  // The core header has 16-bit unsigned sizes, so such a file is never top-down, and its palette
  // entries are three bytes with no fourth byte to skip.
  if (*header_size == 12) {
    const auto w = le.u16(18), h = le.u16(20), b = le.u16(24);
    if (!w || !h || !b) return std::unexpected(decode_failure("BMP 信息头不完整"));
    width = *w;
    height = *h;
    bpp = *b;
    palette_entry = 3;
  } else if (*header_size >= 40 && *header_size <= 124) {
    const auto w = le.u32(18), h = le.u32(22), c = le.u32(30), used = le.u32(46);
    const auto b = le.u16(28);
    if (!w || !h || !b || !c || !used) return std::unexpected(decode_failure("BMP 信息头不完整"));
    // Going through a signed 32-bit type keeps the sign: a stored height of 0xFFFFFFF6 becomes
    // -10, meaning ten rows stored top first.
    width = static_cast<std::int32_t>(*w);
    height = static_cast<std::int32_t>(*h);
    bpp = *b;
    compression = *c;
    colors_used = *used;
  } else {
    return std::unexpected(decode_failure("BMP 信息头长度不受支持"));
  }
  const bool top_down = height < 0;
  // Height is held in 64 bits, so even the most negative 32-bit value can be negated.
  if (top_down) height = -height;
  if (width <= 0) return std::unexpected(decode_failure("BMP 宽度非法"));
  // This also refuses a height of 0, and it has to come before the pixel buffer is sized from
  // width and height.
  if (auto ok = check_decode_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)); !ok)
    return std::unexpected(ok.error());

  // Bit fields: in the info header from 52 bytes on, else right after a
  // 40-byte header.
  Field red, green, blue, alpha;
  const bool fields = compression == kBiBitfields || compression == kBiAlphaBitfields;
  if (compression != kBiRgb && !fields) return std::unexpected(decode_failure("BMP 压缩方式不受支持"));
  if (fields) {
    if (bpp != 16 && bpp != 32) return std::unexpected(decode_failure("BMP 位域与位深不符"));
    // One set of offsets serves both layouts: masks that follow a 40-byte header start at 14 + 40
    // = 54, which is also where the longer headers hold them.
    const auto r = le.u32(54), g = le.u32(58), b = le.u32(62);
    if (!r || !g || !b) return std::unexpected(decode_failure("BMP 位域不完整"));
    red = Field(*r);
    green = Field(*g);
    blue = Field(*b);
    // Without this condition the four bytes at 66 may belong to something else, so alpha keeps its
    // zero mask and the image is opaque.
    const bool has_alpha_mask = *header_size >= 56 || compression == kBiAlphaBitfields;
    if (has_alpha_mask) {
      if (auto a = le.u32(66)) alpha = Field(*a);
    }
    if (*header_size == 40) palette_at += compression == kBiAlphaBitfields ? 16 : 12;
  } else if (bpp == 16) {
    red = Field(0x7C00);
    green = Field(0x03E0);
    blue = Field(0x001F);
  }

  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp == 1 || bpp == 4 || bpp == 8) {
    // A colour count of 0, or one larger than the depth can index, means the full table: 256
    // entries at 8 bits.
    const std::uint32_t count = colors_used && colors_used <= (1u << bpp) ? colors_used : (1u << bpp);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = palette_at + std::size_t(i) * palette_entry;
      // A table cut off by the end of the file is kept as far as it goes; only one without a
      // single entry is refused.
      if (at + 3 > bytes.size()) break;
      palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});
    }
    if (palette.empty()) return std::unexpected(decode_failure("BMP 缺少调色板"));
  } else if (bpp != 16 && bpp != 24 && bpp != 32) {
    return std::unexpected(decode_failure("BMP 位深不受支持"));
  }

  const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 words, so 12 bytes.
  const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
  // The offset is compared first because the subtraction after it would wrap for an offset past
  // the end. The last row needs its padding too.
  if (*data_offset > bytes.size() || stride * h > bytes.size() - *data_offset)
    return std::unexpected(decode_failure("BMP 像素数据不完整"));
  std::vector<std::uint8_t> px(w * h * 4);
  bool any_alpha = false;
  for (std::uint64_t row = 0; row < h; ++row) {
    const std::uint8_t* s = bytes.data() + *data_offset + row * stride;
    const std::uint64_t y = top_down ? row : h - 1 - row;
    std::uint8_t* o = px.data() + y * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, o += 4) {
      if (bpp <= 8) {
        const unsigned per_byte = 8 / bpp;
        const unsigned byte = s[x / per_byte];
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const unsigned shift = 8 - bpp * (x % per_byte + 1);
        const unsigned index = (byte >> shift) & ((1u << bpp) - 1);
        // An index beyond a short palette falls back to entry 0, which exists because an empty
        // palette was refused.
        const auto& c = palette[index < palette.size() ? index : 0];
        o[0] = c[0];
        o[1] = c[1];
        o[2] = c[2];
        o[3] = 255;
      } else if (bpp == 24) {
        o[0] = s[x * 3 + 2];
        o[1] = s[x * 3 + 1];
        o[2] = s[x * 3];
        o[3] = 255;
      } else if (bpp == 16) {
        const std::uint32_t v = s[x * 2] | s[x * 2 + 1] << 8;
        o[0] = red.take(v);
        o[1] = green.take(v);
        o[2] = blue.take(v);
        o[3] = alpha.take(v);
      } else if (fields) {
        const std::uint32_t v = std::uint32_t(s[x * 4]) | std::uint32_t(s[x * 4 + 1]) << 8 |
                                std::uint32_t(s[x * 4 + 2]) << 16 | std::uint32_t(s[x * 4 + 3]) << 24;
        o[0] = red.take(v);
        o[1] = green.take(v);
        o[2] = blue.take(v);
        o[3] = alpha.take(v);
      } else {
        o[0] = s[x * 4 + 2];
        o[1] = s[x * 4 + 1];
        o[2] = s[x * 4];
        o[3] = s[x * 4 + 3];
        any_alpha = any_alpha || o[3] != 0;
      }
    }
  }
  // Whether the fourth byte is alpha or padding is known only after the last pixel; a single
  // non-zero one keeps all of them as stored.
  if (bpp == 32 && !fields && !any_alpha)
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return new_image_data(std::move(px), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
}

}  // namespace ofd::render::detail
