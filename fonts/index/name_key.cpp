// Folding, style suffixes and aliases of font names.
//
// Lower-casing goes through ICU one code point at a time: the full mapping
// of a lone character is what the key rule wants (U+0130 becomes "i" and
// U+0307), and a lone capital sigma has no letter before it, so ICU's
// final-sigma context can never apply. ASCII, which nearly every name is,
// takes a fast path that never reaches ICU.
#include "fonts/index/name_key.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/utf8.h"

namespace ofd::fonts {
namespace {

void append_lower(std::string& out, char32_t c) {
  UChar in[2];
  int32_t in_len = 0;
  UBool error = false;
  U16_APPEND(in, in_len, 2, c, error);
  if (error) {
    base::append_utf8(out, c);
    return;
  }
  // Full mappings are at most three UTF-16 units; the buffer leaves room.
  UChar lower[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(lower, 8, in, in_len, "", &status);
  if (U_FAILURE(status) || n > 8) {
    base::append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 u;
    U16_NEXT(lower, i, n, u);
    base::append_utf8(out, static_cast<std::uint32_t>(u));
  }
}

bool is_tag_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A leading "XXXXXX+" of a subset font, only when the name goes on after it.
std::string_view without_subset_tag(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return name;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!is_tag_char(name[i])) return name;
  }
  return name.substr(7);
}

constexpr std::array<std::string_view, 5> kStyleSuffixes = {"bold", "italic", "oblique", "regular",
                                                            "psmt"};

struct AliasRow {
  std::string_view key;
  std::string_view canonical;
};

// Rows sorted by key length at compile time, so that a lookup compares only
// the handful of keys of its own length.
constexpr auto kAliases = [] {
  std::array<AliasRow, 33> rows = {{
      {"宋体", "simsun"},
      {"simsun", "simsun"},
      {"小标宋体", "simsun"},
      {"方正小标宋", "simsun"},
      {"方正小标宋简体", "simsun"},
      {"fzxiaobiaosong", "simsun"},
      {"fzxiaobiaosongb05", "simsun"},
      {"新宋体", "nsimsun"},
      {"nsimsun", "nsimsun"},
      {"黑体", "simhei"},
      {"simhei", "simhei"},
      {"fzheib01", "simhei"},
      {"楷体", "kaiti"},
      {"kaiti", "kaiti"},
      {"kaitigb2312", "kaiti"},
      {"楷体gb2312", "kaiti"},
      {"fzkaiz03", "kaiti"},
      {"仿宋", "fangsong"},
      {"fangsong", "fangsong"},
      {"仿宋gb2312", "fangsong"},
      {"fangsonggb2312", "fangsong"},
      {"fzfsjw", "fangsong"},
      {"fzfsjwgb10", "fangsong"},
      {"fzfangsongz02", "fangsong"},
      {"微软雅黑", "microsoftyahei"},
      {"microsoftyahei", "microsoftyahei"},
      {"arialbold", "arial"},
      {"helvetica", "arial"},
      {"couriernewpsmt", "couriernew"},
      {"timesnewromanpsmt", "timesnewroman"},
      {"calibri", "calibri"},
      {"tahoma", "tahoma"},
      {"wingdings", "wingdings"},
  }};
  std::ranges::sort(rows, {}, [](const AliasRow& r) { return r.key.size(); });
  return rows;
}();

const std::string_view* lookup_alias(std::string_view key) {
  auto [first, last] = std::ranges::equal_range(kAliases, key.size(), {},
                                                [](const AliasRow& r) { return r.key.size(); });
  for (auto it = first; it != last; ++it) {
    if (it->key == key) return &it->canonical;
  }
  return nullptr;
}

void push_unique(std::vector<std::string>& keys, std::string_view key) {
  if (std::ranges::find(keys, key) == keys.end()) keys.emplace_back(key);
}

}  // namespace

std::string fold_name_chars(std::string_view name) {
  std::string valid;
  if (!base::is_valid_utf8(name)) {
    valid = base::utf8_lossy(name);
    name = valid;
  }
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const base::DecodedChar d = base::decode_utf8(name, pos);  // `name` is well-formed by now
    pos += d.size;
    const char32_t c = d.code;
    if (base::is_unicode_space(c) || c == ',' || c == '-' || c == '.' || c == '_') continue;
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    } else {
      append_lower(out, c);
    }
  }
  return out;
}

std::vector<std::string> normalize_font_name(std::string_view name) {
  std::vector<std::string> keys;
  std::string first = fold_name_chars(without_subset_tag(name));
  if (first.empty()) return keys;
  keys.push_back(first);

  std::string_view current = keys.front();
  std::string stripped = first;  // owns the shrinking key while `keys` grows
  while (current.size() >= 4) {
    const auto suffix = std::ranges::find_if(kStyleSuffixes, [&](std::string_view s) {
      return current.size() > s.size() && current.ends_with(s);
    });
    if (suffix == kStyleSuffixes.end()) break;
    stripped.resize(current.size() - suffix->size());
    current = stripped;
    push_unique(keys, current);
  }

  const std::size_t before_aliases = keys.size();
  for (std::size_t i = 0; i < before_aliases; ++i) {
    if (const std::string_view* canonical = lookup_alias(keys[i])) push_unique(keys, *canonical);
  }
  return keys;
}

}  // namespace ofd::fonts
