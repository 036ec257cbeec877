// Charset formats 0, 1 and 2 (TN5176, "Charsets").
//
// The output never grows past glyph_count - 1 values, and every range is
// read from the data, so a damaged charset costs at most the glyph count.
#include "fonts/cff/cff_charset.h"

#include "base/byte_order.h"

namespace ofd::fonts {

// Turns two tables of a CFF program into plain lists: charset values, where entry i belongs to
// glyph i + 1, and the (code, glyph) pairs of a built-in encoding. The two readers share no state;
// each reads a format byte first and then walks the layout it selects. Data that ends too early
// gives nullopt, not a partial list.
std::optional<std::vector<std::uint16_t>> read_charset(std::span<const std::uint8_t> data,
                                                       std::uint64_t offset,
                                                       std::uint32_t glyph_count) {
  auto format = base::read_u8(data, offset);
  if (!format) return std::nullopt;
  // With glyph_count 0 the unsigned subtraction would wrap to 4294967295, so 0 and 1 both want no
  // values.
  const std::uint64_t want = glyph_count > 0 ? glyph_count - 1u : 0u;
  std::vector<std::uint16_t> out;
  std::uint64_t pos = offset + 1;
  if (*format == 0) {
    out.reserve(want);
    for (std::uint64_t i = 0; i < want; ++i) {
      auto v = base::read_u16(data, pos + 2 * i);
      if (!v) return std::nullopt;
      out.push_back(*v);
    }
    return out;
  }
  // An empty list is not a failure here; build_cid_font rejects formats above 2 beforehand, since
  // its permutation check would pass an empty list.
  if (*format != 1 && *format != 2) return out;
  const unsigned left_size = *format == 1 ? 1 : 2;
  while (out.size() < want) {
    auto first = base::read_u16(data, pos);
    auto left = base::read_uint_n(data, pos + 2, left_size);
    if (!first || !left) return std::nullopt;
    pos += 2 + left_size;
    // With glyph_count 4, a range of first 10 and left 5 yields 10, 11, 12 and the rest is
    // dropped. Each range adds at least one value, so the outer loop ends.
    for (std::uint64_t k = 0; k <= *left && out.size() < want; ++k) {
      const std::uint64_t v = std::uint64_t{*first} + k;
      if (v > 0xFFFF) return std::nullopt;
      out.push_back(static_cast<std::uint16_t>(v));
    }
  }
  return out;
}

std::optional<std::vector<std::pair<std::uint8_t, std::uint16_t>>> read_cff_encoding(
    std::span<const std::uint8_t> data, std::uint64_t offset, std::uint32_t glyph_count) {
  auto format = base::read_u8(data, offset);
  auto count = base::read_u8(data, offset + 1);
  if (!format || !count) return std::nullopt;
  std::vector<std::pair<std::uint8_t, std::uint16_t>> out;
  std::uint32_t glyph = 1;
  // The glyph number advances even when a pair is dropped, so later codes keep their glyphs. A
  // range can reach code 510, which the cast would otherwise wrap.
  const auto add = [&](unsigned code) {
    if (glyph < glyph_count && code < 256) out.emplace_back(static_cast<std::uint8_t>(code), glyph);
    ++glyph;
  };
  const std::uint64_t pos = offset + 2;
  // Format byte 0x81 is read as format 1.
  switch (*format & 0x7F) {
    case 0:
      for (unsigned i = 0; i < *count; ++i) {
        auto code = base::read_u8(data, pos + i);
        if (!code) return std::nullopt;
        add(*code);
      }
      break;
    case 1:
      for (unsigned i = 0; i < *count; ++i) {
        auto first = base::read_u8(data, pos + 2 * i);
        auto left = base::read_u8(data, pos + 2 * i + 1);
        if (!first || !left) return std::nullopt;
        // Ranges (65, 2) and (97, 0) map 65, 66, 67 to glyphs 1, 2, 3 and 97 to glyph 4.
        for (unsigned k = 0; k <= *left; ++k) add(unsigned{*first} + k);
      }
      break;
    default:
      return std::nullopt;
  }
  return out;
}

}  // namespace ofd::fonts
