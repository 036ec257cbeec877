/*
 * Turns a post table into one optional name per glyph; version 2 first gathers the Pascal strings
 * as views into the table, then resolves each glyph's index and copies the chosen text, so the
 * result owns its names.
 */
#include "fonts/sfnt/post_names.h"

#include "base/byte_order.h"

namespace ofd::fonts {

std::vector<std::optional<std::string>> read_post_glyph_names(std::span<const std::uint8_t> post,
                                                              std::uint16_t glyph_count) {
  std::vector<std::optional<std::string>> names;
  const auto version = base::read_u32(post, 0);
  if (!version || post.size() < 32) return names;
  if (*version == 0x00010000) {
    names.resize(glyph_count);
    for (std::size_t g = 0; g < glyph_count && g < kMacStandardGlyphNames.size(); ++g)
      names[g] = std::string(kMacStandardGlyphNames[g]);
    return names;
  }
  if (*version != 0x00020000) return names;
  const auto count = base::read_u16(post, 32);
  if (!count || post.size() < 34 + std::size_t{*count} * 2) return names;
  // The Pascal strings after the index array, in order.
  std::vector<std::string_view> strings;
  for (std::size_t at = 34 + std::size_t{*count} * 2; at < post.size();) {
    const std::size_t length = post[at];
    // A string cut short ends the list; indexes pointing at it or beyond stay unnamed.
    if (at + 1 + length > post.size()) break;
    strings.emplace_back(reinterpret_cast<const char*>(post.data() + at + 1), length);
    at += 1 + length;
  }
  names.resize(glyph_count);
  for (std::size_t g = 0; g < glyph_count && g < *count; ++g) {
    // The size check above covers the index entry of every g below count.
    const std::uint32_t index = base::load_be16(post, 34 + g * 2);
    std::string_view name;
    if (index < kMacStandardGlyphNames.size()) {
      name = kMacStandardGlyphNames[index];
    } else if (index - kMacStandardGlyphNames.size() < strings.size()) {
      // The first branch took the indexes below 258, so the subtraction cannot wrap: 260 picks
      // strings[2].
      name = strings[index - kMacStandardGlyphNames.size()];
    }
    if (!name.empty()) names[g] = std::string(name);
  }
  return names;
}

}  // namespace ofd::fonts
