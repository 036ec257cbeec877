/*
 * Turns the bytes of a Type 1 font into its clear-text settings and its still-encrypted
 * subroutines and glyph strings. split_type1_program cuts the unwrapped bytes at "eexec" and
 * decrypts what follows; parse_type1_header then takes the clear half and parse_type1_private the
 * decrypted one. The helpers share a text view and a cursor `pos` that each reader moves forward,
 * so the order of reads within an entry matters. Missing header entries fall back to defaults,
 * while an unusable section or a cut-off string comes back as a Type1Error.
 */
#include "convert/pdf2ofd/fonts/type1_program.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.h"

namespace ofd::pdf2ofd {
namespace {

bool t1_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Says only which characters may stand in a number token. A run such as "1-2" or "e" passes here
// and is refused later, when read_ps_number parses it.
bool t1_is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

bool t1_is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

bool t1_is_hex(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller checks t1_is_hex first: any character outside the first two ranges is taken as an
// upper-case letter. 'b' gives 11.
int t1_hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

void t1_skip_space_and_comments(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    if (t1_is_space(text[pos])) {
      ++pos;
    } else if (text[pos] == '%') {
      while (pos < text.size() && text[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
}

// The name token at `pos` (no skipping); `pos` moves past it.
std::string_view t1_read_name(std::string_view text, std::size_t& pos) {
  // The result is empty, and `pos` stays put, when the cursor is at whitespace, a delimiter or the
  // end of the text.
  const std::size_t start = pos;
  while (pos < text.size() && !t1_is_space(text[pos]) && !t1_is_delimiter(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// The view does not own the bytes, so whatever must outlive them has to be copied out.
std::string_view t1_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Type1Error t1_error(Type1Refusal kind, std::string message) { return {kind, std::move(message)}; }

// The operator a font defines to read its binary strings: the name of the
// procedure around the first "readstring" ("/RD{string currentfile exch
// readstring pop}executeonly def", "/-| {...}"); "RD" when it cannot be
// found. Whitespace between the name and the brace is allowed: fonts write
// both forms.
std::string t1_read_operator(std::string_view text) {
  const std::size_t rs = text.find("readstring");
  if (rs == std::string_view::npos) return "RD";
  const std::size_t brace = text.rfind('{', rs);
  if (brace == std::string_view::npos) return "RD";
  std::size_t end = brace;
  while (end > 0 && t1_is_space(text[end - 1])) --end;
  std::size_t start = end;
  auto is_name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '|' || c == '-';
  };
  while (start > 0 && is_name_char(text[start - 1])) --start;
  const std::size_t length = end - start;
  // The name must follow a slash directly and have one to four characters, as "-|" does; otherwise
  // the brace found belongs to something else and the default is used.
  if (length < 1 || length > 4 || start == 0 || text[start - 1] != '/') return "RD";
  return std::string(text.substr(start, length));
}

// How reading one binary-string entry ended.
enum class T1Entry : std::uint8_t { Read, End, Truncated, TooLong };

// After the entry's key: the length, the read operator, one optional
// whitespace byte and the data. The data ends up in `data`; `pos` after it.
T1Entry t1_read_binary_string(std::string_view text, std::size_t& pos, const std::string& rd,
                              std::vector<std::uint8_t>& data) {
  const auto length = read_ps_number(text, pos);
  // A failed read leaves `pos` after the whitespace. At the end of the text the entry was cut off;
  // at any other token the table is simply over.
  if (!length) return pos >= text.size() ? T1Entry::Truncated : T1Entry::End;
  if (!(*length >= 1)) return T1Entry::End;
  // Checked before the cast to std::size_t further down, since converting a double too large for
  // the integer type is undefined.
  if (*length > static_cast<double>(kMaxType1StringLength)) return T1Entry::TooLong;
  t1_skip_space_and_comments(text, pos);
  if (pos >= text.size()) return T1Entry::Truncated;
  // A mismatch counts as truncation only when fewer characters remain than the operator has;
  // otherwise other program text has been reached and the table ends.
  if (text.compare(pos, rd.size(), rd) != 0) {
    return text.size() - pos < rd.size() ? T1Entry::Truncated : T1Entry::End;
  }
  pos += rd.size();
  // Only one whitespace byte is skipped. The data is binary and may itself begin with a space or
  // line feed, so skipping more would shift the whole string.
  if (pos < text.size() && t1_is_space(text[pos])) ++pos;
  const auto n = static_cast<std::size_t>(*length);
  if (text.size() - pos < n) return T1Entry::Truncated;
  data.assign(text.begin() + static_cast<std::ptrdiff_t>(pos),
              text.begin() + static_cast<std::ptrdiff_t>(pos + n));
  // Jumping by the declared length keeps the callers' searches for "dup " and '/' from matching
  // bytes inside the binary data.
  pos += n;
  return T1Entry::Read;
}

// For TooLong and Truncated only; the callers deal with Read and End before they come here.
Type1Error t1_entry_error(T1Entry how, std::string_view what) {
  if (how == T1Entry::TooLong) {
    return t1_error(Type1Refusal::StringTooLong,
                    fmt::format("{} 的字形程序长度超过 {} 字节", what, kMaxType1StringLength));
  }
  return t1_error(Type1Refusal::TruncatedEexec, fmt::format("eexec 段被截断: {} 的数据越过末尾", what));
}

// lenIV: -1 (not encrypted) to 16; 4 when absent or not a number.
Type1Result<int> t1_len_iv(std::string_view text) {
  const std::size_t at = text.find("/lenIV");
  if (at == std::string_view::npos) return 4;
  std::size_t pos = at + 6;
  const auto value = read_ps_number(text, pos);
  if (!value) return 4;
  // The fraction is dropped before the range check, so 16.9 passes as 16 and -1.5 as -1. The
  // message shows the number as written.
  const double v = std::trunc(*value);
  if (!(v >= -1 && v <= 16)) {
    return std::unexpected(
        t1_error(Type1Refusal::BadLenIV, fmt::format("lenIV {} 不在 -1 到 16 之间", *value)));
  }
  return static_cast<int>(v);
}

Type1Result<std::vector<std::optional<std::vector<std::uint8_t>>>> t1_subrs(std::string_view text,
                                                                            const std::string& rd) {
  std::vector<std::optional<std::vector<std::uint8_t>>> subrs;
  std::size_t pos = text.find("/Subrs");
  if (pos == std::string_view::npos) return subrs;
  pos += 6;
  while (true) {
    // The search skips whatever closes the previous entry. It is not bounded by the end of the
    // array: a later "dup " that is not followed by a number, a length and the read operator ends
    // the loop.
    const std::size_t dup = text.find("dup ", pos);
    if (dup == std::string_view::npos) break;
    // A program that writes a second Subrs array (one for each device
    // resolution, the other thrown away as the program runs) is read with
    // its first, as FreeType reads it: the second's entries would replace
    // the glyphs' subroutines with its own, empty ones.
    if (text.substr(pos, dup - pos).find("/Subrs") != std::string_view::npos) break;
    pos = dup + 4;
    const auto index = read_ps_number(text, pos);
    if (!index) {
      if (pos >= text.size()) return std::unexpected(t1_entry_error(T1Entry::Truncated, "Subrs"));
      break;
    }
    std::vector<std::uint8_t> data;
    const T1Entry how = t1_read_binary_string(text, pos, rd, data);
    if (how == T1Entry::End) break;
    if (how != T1Entry::Read) {
      return std::unexpected(t1_entry_error(how, fmt::format("子程序 {}", *index)));
    }
    // An index out of range ends the table but keeps the entries read so far. The bound also
    // limits the resize below, so a huge index cannot ask for huge memory.
    if (!(*index >= 0 && *index < static_cast<double>(kMaxType1Subrs))) break;
    const auto i = static_cast<std::size_t>(*index);
    // Numbers that were skipped stay empty: entries 0 and 3 alone give a size of 4 with 1 and 2
    // unset. A repeated number replaces the earlier string.
    if (subrs.size() <= i) subrs.resize(i + 1);
    subrs[i] = std::move(data);
  }
  return subrs;
}

Type1Result<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> t1_char_strings(
    std::string_view text, const std::string& rd) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> glyphs;
  const std::size_t key = text.find("/CharStrings");
  if (key == std::string_view::npos) return glyphs;
  // Steps over the dictionary's size and set-up, as in "/CharStrings 229 dict dup begin", so that
  // the next slash starts a glyph name.
  const std::size_t begin = text.find("begin", key);
  if (begin == std::string_view::npos) return glyphs;
  std::size_t pos = begin + 5;
  while (glyphs.size() < kMaxType1Glyphs) {
    const std::size_t slash = text.find('/', pos);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
    const std::string_view name = t1_read_name(text, pos);
    if (name.empty() || !base::is_valid_utf8(name)) break;
    std::vector<std::uint8_t> data;
    const T1Entry how = t1_read_binary_string(text, pos, rd, data);
    // This is also the normal way out: after the last glyph, the next slash usually starts a name
    // with no length and read operator behind it.
    if (how == T1Entry::End) break;
    if (how != T1Entry::Read) {
      return std::unexpected(t1_entry_error(how, fmt::format("字形 {}", name)));
    }
    glyphs.emplace_back(std::string(name), std::move(data));
  }
  return glyphs;
}

}  // namespace

std::vector<std::uint8_t> type1_decrypt(std::span<const std::uint8_t> bytes, std::uint16_t key,
                                        std::size_t skip) {
  std::vector<std::uint8_t> out;
  // Without the test, the unsigned subtraction would wrap for input shorter than `skip` and
  // reserve an enormous size.
  if (bytes.size() > skip) out.reserve(bytes.size() - skip);
  std::uint32_t r = key;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t c = bytes[i];
    const auto plain = static_cast<std::uint8_t>(c ^ (r >> 8));
    // The key advances on the cipher byte, so skipped bytes must run through it too. The largest
    // sum, 255 + 65535, times 52845 plus 22719 is 3,476,695,269, which fits in 32 bits.
    r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
    if (i >= skip) out.push_back(plain);
  }
  return out;
}

std::optional<double> read_ps_number(std::string_view text, std::size_t& pos) {
  t1_skip_space_and_comments(text, pos);
  std::size_t end = pos;
  while (end < text.size() && t1_is_number_char(text[end])) ++end;
  if (end == pos) return std::nullopt;
  std::string_view token = text.substr(pos, end - pos);
  // from_chars takes no leading "+".
  if (token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The whole token must be consumed: "1-2" is refused, not read as 1. An out-of-range value fails
  // too, and `pos` then stays at the start of the token.
  if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
  pos = end;
  return value;
}

std::vector<std::uint8_t> unwrap_pfb(std::span<const std::uint8_t> program) {
  std::vector<std::uint8_t> joined;
  if (program.empty() || program[0] != 0x80) return {program.begin(), program.end()};
  std::size_t pos = 0;
  while (program.size() - pos >= 2) {
    if (program[pos] != 0x80) return {program.begin(), program.end()};
    const std::uint8_t type = program[pos + 1];
    if (type == 3) break;
    if (type != 1 && type != 2) return {program.begin(), program.end()};
    if (program.size() - pos < 6) return {program.begin(), program.end()};
    // The low byte comes first: 10 02 00 00 in hexadecimal is 16 + 2 * 256 = 528 bytes.
    const std::uint32_t length = static_cast<std::uint32_t>(program[pos + 2]) |
                                 static_cast<std::uint32_t>(program[pos + 3]) << 8 |
                                 static_cast<std::uint32_t>(program[pos + 4]) << 16 |
                                 static_cast<std::uint32_t>(program[pos + 5]) << 24;
    // The six header bytes are known to be there, so the subtraction cannot wrap. Passing this
    // test also keeps `pos` within the program for the next round.
    if (program.size() - pos - 6 < length) return {program.begin(), program.end()};
    const auto data = program.subspan(pos + 6, length);
    joined.insert(joined.end(), data.begin(), data.end());
    pos += 6 + static_cast<std::size_t>(length);
  }
  if (joined.empty()) return {program.begin(), program.end()};
  return joined;
}

Type1Header parse_type1_header(std::string_view text) {
  Type1Header header;
  if (const std::size_t at = text.find("/FontMatrix"); at != std::string_view::npos && text.size() >= 11) {
    const std::size_t open = text.find('[', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close != std::string_view::npos) {
      const std::string_view inside = text.substr(open + 1, close - open - 1);
      std::vector<double> numbers;
      std::size_t pos = 0;
      bool abandoned = false;
      while (true) {
        t1_skip_space_and_comments(inside, pos);
        if (pos >= inside.size()) break;
        const auto v = read_ps_number(inside, pos);
        // A failed read does not move past the token, so going on would loop forever. One
        // unreadable entry discards the whole matrix and the default scale stays.
        if (!v) {
          abandoned = true;
          break;
        }
        numbers.push_back(*v);
      }
      if (!abandoned && !numbers.empty() && numbers[0] > 0) header.font_matrix_scale = numbers[0];
    }
  }

  const std::size_t enc = text.find("/Encoding");
  if (enc == std::string_view::npos) return header;
  std::size_t pos = enc + 9;
  t1_skip_space_and_comments(text, pos);
  if (t1_read_name(text, pos) == "StandardEncoding") return header;
  std::vector<std::pair<std::uint8_t, std::string>> list;
  while (list.size() < kMaxEncodingEntries) {
    const std::size_t dup = text.find("dup ", pos);
    if (dup == std::string_view::npos) break;
    pos = dup + 4;
    const auto code = read_ps_number(text, pos);
    if (!code) break;
    t1_skip_space_and_comments(text, pos);
    // An entry whose code is not followed by a name is passed over, and the search goes on at the
    // next "dup ".
    if (pos >= text.size() || text[pos] != '/') continue;
    ++pos;
    const std::string_view name = t1_read_name(text, pos);
    if (name.size() > kMaxEncodingName) break;
    t1_skip_space_and_comments(text, pos);
    // Anything but "put" after the name means this "dup " is not an encoding entry. The list ends
    // there and keeps what it has.
    if (text.compare(pos, 3, "put") != 0) break;
    pos += 3;
    // A code that is fractional or outside 0..255 drops only its own entry. Repeated codes all
    // stay in the list, in file order.
    if (*code >= 0 && *code <= 255 && *code == std::trunc(*code)) {
      list.emplace_back(static_cast<std::uint8_t>(*code), std::string(name));
    }
  }
  if (!list.empty()) header.encoding = std::move(list);
  return header;
}

// The read operator has to be known before either table is read, since both find their binary data
// by it. The strings are copied out still encrypted, with len_iv beside them for whoever decrypts
// them.
Type1Result<Type1Private> parse_type1_private(std::span<const std::uint8_t> section) {
  const std::string_view text = t1_text(section);
  Type1Private out;
  auto len_iv = t1_len_iv(text);
  if (!len_iv) return std::unexpected(std::move(len_iv.error()));
  out.len_iv = *len_iv;
  const std::string rd = t1_read_operator(text);
  auto subrs = t1_subrs(text, rd);
  if (!subrs) return std::unexpected(std::move(subrs.error()));
  out.subrs = std::move(*subrs);
  auto glyphs = t1_char_strings(text, rd);
  if (!glyphs) return std::unexpected(std::move(glyphs.error()));
  // t1_char_strings reports a missing dictionary and one without a readable glyph alike, as an
  // empty list; both become a refusal here.
  if (glyphs->empty()) {
    return std::unexpected(t1_error(Type1Refusal::NoCharStrings, "没有 CharStrings 字形程序"));
  }
  out.char_strings = std::move(*glyphs);
  return out;
}

Type1Result<Type1Sections> split_type1_program(std::span<const std::uint8_t> program) {
  auto not_type1 = [] {
    return std::unexpected(t1_error(Type1Refusal::NotType1, "不是 Type 1 字体程序"));
  };
  if (program.empty()) return not_type1();
  const std::vector<std::uint8_t> data = unwrap_pfb(program);
  if (data.size() < 4) return not_type1();
  // These signatures are tested after unwrapping, so they are also recognised inside PFB segments.
  const bool truetype = data[0] == 0 && data[1] == 1 && data[2] == 0 && data[3] == 0;
  const bool opentype = data[0] == 'O' && data[1] == 'T' && data[2] == 'T' && data[3] == 'O';
  const bool bare_cff = data[0] == 1 && data[1] == 0 && data[2] == 4;
  if (truetype || opentype || bare_cff) return not_type1();

  const std::string_view text = t1_text(data);
  auto no_eexec = [] {
    return std::unexpected(t1_error(Type1Refusal::NoEexec, "没有可用的 eexec 加密段"));
  };
  const std::size_t at = text.find("eexec");
  if (at == std::string_view::npos) return no_eexec();
  std::size_t pos = at + 5;
  while (pos < text.size() && t1_is_space(text[pos])) ++pos;
  // A binary segment header of a PFB file left in front of the section
  // (0x80 0x02 and four length bytes; seen in a ttf2pt1 font that a PDF
  // embedded without unwrapping it) is not part of it.
  if (text.size() - pos >= 6 && data[pos] == 0x80 && data[pos + 1] == 2) pos += 6;
  // Guarantees that the sixteen bytes tested next exist.
  if (text.size() - pos < 16) return no_eexec();

  bool hex = true;
  // Sixteen bytes that are all hex digits or whitespace mark the section as hexadecimal; a single
  // other byte makes it binary.
  for (std::size_t i = pos; i < pos + 16; ++i) {
    if (!t1_is_hex(data[i]) && !t1_is_space(text[i])) hex = false;
  }
  std::vector<std::uint8_t> encrypted;
  if (hex) {
    // The digits end at the first other character: a hexadecimal program
    // is followed by its clear trailer (zeros and "cleartomark"), whose
    // letters are not part of the section.
    int high = -1;
    for (std::size_t i = pos; i < data.size(); ++i) {
      const std::uint8_t c = data[i];
      if (t1_is_space(static_cast<char>(c))) continue;
      if (!t1_is_hex(c)) break;
      if (high < 0) {
        high = t1_hex_value(c);
      } else {
        // Two digits make one byte, '4' then 'F' giving 4 * 16 + 15 = 79. Whitespace may stand
        // between them, and an unpaired last digit is dropped.
        encrypted.push_back(static_cast<std::uint8_t>(high * 16 + t1_hex_value(c)));
        high = -1;
      }
    }
    if (encrypted.empty()) return no_eexec();
  } else {
    // Binary data has no visible end, so everything up to the end of the program is taken,
    // including any trailer.
    encrypted.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
  }
  Type1Sections sections;
  // Copied because `text` views the local `data`, which is gone once the function returns.
  sections.clear_text = std::string(text.substr(0, at));
  sections.private_section = type1_decrypt(encrypted, kEexecKey, 4);
  return sections;
}

}  // namespace ofd::pdf2ofd
