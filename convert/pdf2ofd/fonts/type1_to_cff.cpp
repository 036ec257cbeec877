/*
 * Turns a Type 1 font program into a bare CFF font held in memory. The conversion splits and
 * parses the program, brings the glyph list into CFF order, rewrites each charstring as Type 2 and
 * hands names and charstrings, matched by index, to the assembler. The assembler writes the Top
 * DICT with blank offset slots, measures the parts, then patches the slots and joins the parts in
 * the order the offsets assume. The first failure in parsing or in a glyph ends the conversion and
 * is returned as the error.
 */
#include "convert/pdf2ofd/fonts/type1_to_cff.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "convert/pdf2ofd/fonts/type1_charstring.h"
#include "fonts/cff/cff_cid.h"
#include "fonts/cff/cff_index.h"
#include "fonts/cff/cff_strings.h"

namespace ofd::pdf2ofd {
namespace {

std::vector<std::uint8_t> cff_bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

void cff_put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Room for a five-byte integer operand filled in later; its position.
std::size_t cff_int32_slot(std::vector<std::uint8_t>& dict) {
  const std::size_t at = dict.size();
  // Five bytes are reserved whatever the number will be, so filling the slot later changes neither
  // the DICT's length nor the positions of other slots.
  dict.insert(dict.end(), 5, 0);
  return at;
}

}  // namespace

// Each character of the decimal text becomes one nibble, two to a byte. For 0.0005 the nibbles are
// 0 A 0 0 0 5 F, padded with another F, which gives the bytes 1E 0A 00 05 FF.
void write_cff_real(std::vector<std::uint8_t>& out, double value) {
  // The shortest text that reads back as the value, in fixed notation:
  // 1e-308 needs some 310 characters.
  std::array<char, 512> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
  // Zeros are dropped only when there is a decimal point; otherwise 100 would shrink to 1.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  std::vector<std::uint8_t> nibbles;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      nibbles.push_back(static_cast<std::uint8_t>(c - '0'));
    } else if (c == '.') {
      nibbles.push_back(0xA);
    } else if (c == '-') {
      nibbles.push_back(0xE);
    }
  }
  // F ends the number; a second one fills the last byte when the count is odd, which the pairwise
  // loop below relies on.
  nibbles.push_back(0xF);
  if (nibbles.size() % 2 != 0) nibbles.push_back(0xF);
  out.push_back(30);
  for (std::size_t i = 0; i < nibbles.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  }
}

std::vector<std::uint8_t> assemble_cff_font(
    const std::vector<std::string>& glyph_names,
    const std::vector<std::vector<std::uint8_t>>& charstrings, double font_matrix_scale,
    const std::optional<std::vector<std::pair<std::uint8_t, std::string>>>& encoding) {
  // SIDs: standard strings keep theirs, the others follow 390 in glyph order.
  std::vector<std::vector<std::uint8_t>> strings;
  std::vector<std::uint16_t> sids;
  // Starts at 1 because a CFF charset leaves out glyph 0, so sids[g - 1] belongs to glyph g.
  for (std::size_t g = 1; g < glyph_names.size(); ++g) {
    if (const auto sid = fonts::standard_sid(glyph_names[g])) {
      sids.push_back(*sid);
    } else {
      // The SID is taken before the push, so it equals the string's place in the String INDEX: the
      // first non-standard name gets 391, the next 392.
      sids.push_back(static_cast<std::uint16_t>(fonts::kCffStandardStringCount + strings.size()));
      strings.push_back(cff_bytes_of(glyph_names[g]));
    }
  }

  std::vector<std::uint8_t> charset{0};
  for (std::uint16_t sid : sids) cff_put_u16(charset, sid);

  std::vector<std::uint8_t> encoding_data;
  if (encoding) {
    // Format 0 holds one code per glyph, so of several codes for a name the lowest is kept: 200
    // and 65 for the same glyph give 65.
    std::map<std::string, std::uint8_t> smallest;
    for (const auto& [code, name] : *encoding) {
      auto [it, added] = smallest.emplace(name, code);
      if (!added && code < it->second) it->second = code;
    }
    // The count is stored in one byte. With 300 glyphs, glyphs 1 to 255 get an entry and the rest
    // get none.
    const std::size_t n = std::min<std::size_t>(glyph_names.size() - 1, 255);
    encoding_data.push_back(0);
    encoding_data.push_back(static_cast<std::uint8_t>(n));
    for (std::size_t g = 1; g <= n; ++g) {
      const auto it = smallest.find(glyph_names[g]);
      // A byte is written even for a glyph without a code, since an entry's position alone tells
      // which glyph it is for.
      encoding_data.push_back(it == smallest.end() ? 0 : it->second);
    }
  }

  std::vector<std::uint8_t> top;
  // 0.001 is the CFF default scale, so the entry can be left out; the tolerance absorbs rounding
  // in the parsed number.
  if (std::abs(font_matrix_scale - 0.001) > 2.220446049250313e-16) {
    for (double v : {font_matrix_scale, 0.0, 0.0, font_matrix_scale, 0.0, 0.0}) {
      write_cff_real(top, v);
    }
    top.push_back(12);
    top.push_back(7);
  }
  const std::size_t charset_slot = cff_int32_slot(top);
  top.push_back(15);
  std::optional<std::size_t> encoding_slot;
  if (encoding) {
    encoding_slot = cff_int32_slot(top);
    top.push_back(16);
  }
  const std::size_t charstrings_slot = cff_int32_slot(top);
  top.push_back(17);
  // Private takes two operands before its operator, the size first and then the offset.
  const std::size_t private_size_slot = cff_int32_slot(top);
  const std::size_t private_offset_slot = cff_int32_slot(top);
  top.push_back(18);

  const std::vector<std::uint8_t> private_dict{0x8B, 0x14, 0x8B, 0x15};
  const std::vector<std::uint8_t> name_index = fonts::write_cff_index({cff_bytes_of("Type1C")});
  const std::vector<std::uint8_t> string_index = fonts::write_cff_index(strings);
  const std::vector<std::uint8_t> global_subrs = fonts::write_cff_index({});
  const std::vector<std::uint8_t> charstrings_index = fonts::write_cff_index(charstrings);

  // The Top DICT's length is fixed before the offsets are known, so every
  // part's place follows from the sizes.
  const std::size_t top_index_size = fonts::write_cff_index({top}).size();
  // Offsets count from the first byte of the font, and 4 is the header's length. The sums must
  // follow the order in which the parts are joined below. With charset_at 200, three glyphs and an
  // encoding, the charset takes 5 bytes and the encoding 4, so the encoding starts at 205 and the
  // charstrings at 209.
  const std::size_t charset_at = 4 + name_index.size() + top_index_size + string_index.size() +
                                 global_subrs.size();
  const std::size_t encoding_at = charset_at + charset.size();
  const std::size_t charstrings_at = encoding_at + encoding_data.size();
  const std::size_t private_at = charstrings_at + charstrings_index.size();
  fonts::put_cff_int32(top, charset_slot, static_cast<std::int32_t>(charset_at));
  if (encoding_slot) fonts::put_cff_int32(top, *encoding_slot, static_cast<std::int32_t>(encoding_at));
  fonts::put_cff_int32(top, charstrings_slot, static_cast<std::int32_t>(charstrings_at));
  fonts::put_cff_int32(top, private_size_slot, static_cast<std::int32_t>(private_dict.size()));
  fonts::put_cff_int32(top, private_offset_slot, static_cast<std::int32_t>(private_at));

  std::vector<std::uint8_t> out{1, 0, 4, 2};
  // Built again because the earlier INDEX served only for its size and still held zeros in the
  // slots.
  const std::vector<std::uint8_t> top_index = fonts::write_cff_index({top});
  for (const std::vector<std::uint8_t>* part : std::initializer_list<const std::vector<std::uint8_t>*>{
           &name_index, &top_index, &string_index, &global_subrs, &charset, &encoding_data,
        &charstrings_index, &private_dict}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

Type1Result<std::vector<std::uint8_t>> convert_type1_font(std::span<const std::uint8_t> program) {
  auto sections = split_type1_program(program);
  if (!sections) return std::unexpected(std::move(sections.error()));
  const Type1Header header = parse_type1_header(sections->clear_text);
  auto priv = parse_type1_private(sections->private_section);
  if (!priv) return std::unexpected(std::move(priv.error()));

  auto& glyphs = priv->char_strings;
  const auto notdef = std::find_if(glyphs.begin(), glyphs.end(),
                                   [](const auto& g) { return g.first == ".notdef"; });
  // Moving glyphs is harmless to the encoding, which refers to them by name. The swap turns A, B,
  // .notdef into .notdef, B, A.
  if (notdef == glyphs.end()) {
    glyphs.insert(glyphs.begin(), {".notdef", {}});
  } else {
    std::iter_swap(glyphs.begin(), notdef);
  }

  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> charstrings;
  names.reserve(glyphs.size());
  charstrings.reserve(glyphs.size());
  for (auto& [name, data] : glyphs) {
    // A new writer for each glyph keeps one glyph's state out of the next.
    Type2CharStringWriter writer;
    writer.subrs = priv->subrs;
    writer.len_iv = priv->len_iv;
    auto done = convert_charstring(writer, data);
    Type1Result<std::vector<std::uint8_t>> type2 =
        done ? finish_charstring(writer) : std::unexpected(std::move(done.error()));
    if (!type2) {
      Type1Error error = std::move(type2.error());
      // The name is put in the message so the error tells which glyph stopped the font; it is
      // moved from only after this check.
      error.message = fmt::format("字形 {} 转换失败: {}", name, error.message);
      return std::unexpected(std::move(error));
    }
    names.push_back(std::move(name));
    charstrings.push_back(std::move(*type2));
  }
  return assemble_cff_font(names, charstrings, header.font_matrix_scale, header.encoding);
}

}  // namespace ofd::pdf2ofd
