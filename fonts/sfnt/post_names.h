// Glyph names from the post table.
//
// Version 1 names the 258 glyphs of the standard Macintosh order; version 2
// gives every glyph an index, below 258 into that order and from 258 on
// into the Pascal strings that follow the index array; versions 2.5, 3 and
// others name nothing here. The standard order is generated data
// (scripts/gen_pdf_font_tables.py, post_standard_names.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::fonts {

extern const std::array<std::string_view, 258> kMacStandardGlyphNames;

// One entry per glyph from 0 to glyph_count - 1: the glyph's name, or none
// when the table does not name it (an index past the strings, a string cut
// short, a name that is empty). Empty for a table too short for its
// header, for a version that names nothing, or for a version 2 table whose
// index array does not fit. Bounded by the table: strings are read once,
// in order, and an index array longer than the glyph count is cut there.
std::vector<std::optional<std::string>> read_post_glyph_names(std::span<const std::uint8_t> post,
                                                              std::uint16_t glyph_count);

}  // namespace ofd::fonts
