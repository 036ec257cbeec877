// Embedded encoding CMaps: a byte scan for three sections, each cut into
// hex and decimal tokens. Everything that is not a token vanishes, so the
// begin keyword, names and operators inside a section are ignored, and a
// damaged number counts as 0 instead of failing the font.
#include <algorithm>
#include <string>
#include <string_view>

#include "pdf/cmap/cmap_parser.h"
#include "pdf/core/text.h"

namespace ofd::pdf {

namespace {

// The text is a view into the string being scanned, so a token must not outlive that string.
struct CmapToken {
  std::string_view text;
  bool hex = false;
};

bool is_separator(char c) {
  // Without the cast, bytes above 0x7F would be negative where char is signed and would count as
  // separators.
  return static_cast<unsigned char>(c) <= 0x20;
}

// Hex tokens ("<...>", brackets dropped) and all-digit words.
std::vector<CmapToken> parse_cmap_code_list(std::string_view s) {
  std::vector<CmapToken> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      const std::size_t close = s.find('>', i + 1);
      // An unclosed "<" ends the list; the tokens before it are kept.
      if (close == std::string_view::npos) break;
      out.push_back({s.substr(i + 1, close - i - 1), true});
      i = close + 1;
      continue;
    }
    if (is_separator(s[i])) {
      ++i;
      continue;
    }
    // The character here is neither a separator nor "<", so the word has at least one character
    // and the loop moves on. A "<" also ends a word: "12<0041>" gives 12 and then hex 0041.
    const std::size_t start = i;
    while (i < s.size() && !is_separator(s[i]) && s[i] != '<') ++i;
    const auto word = s.substr(start, i - start);
    if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      out.push_back({word, false});
    }
  }
  return out;
}

// A token's value in the given base; 0 for anything that does not read.
std::uint32_t token_value(std::string_view t, unsigned base) {
  if (base == 16) {
    while (!t.empty() && is_separator(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_separator(t.back())) t.remove_suffix(1);
  }
  // Only a bracketed token can bring a "+" here, since bare words are kept only when all digits.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  std::uint64_t v = 0;
  for (const char c : t) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return 0;
    v = v * base + static_cast<unsigned>(d);
    // Checked after each digit, so v stays within 32 bits before the next step and the 64-bit
    // product cannot wrap.
    if (v > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(v);
}

struct Section {
  std::string_view begin;
  std::string_view end;
};
// parse_cid_cmap tells the sections apart by the addresses of these three objects. No begin
// keyword is a prefix of another, so the order of trying them does not matter.
constexpr Section kCodespace{"begincodespacerange", "endcodespacerange"};
constexpr Section kCidRange{"begincidrange", "endcidrange"};
constexpr Section kCidChar{"begincidchar", "endcidchar"};

// The number after the first "/WMode" key, read as the CMap program
// writes it ("/WMode 1 def"); none without one.
std::optional<std::uint32_t> program_wmode(std::string_view s) {
  constexpr std::string_view kKey = "/WMode";
  for (std::size_t at = s.find(kKey); at != std::string_view::npos; at = s.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    if (i < s.size() && !is_separator(s[i])) continue;  // a longer name
    while (i < s.size() && is_separator(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // The first whole "/WMode" key decides: with no digit after it the search ends, and later keys
    // are not tried.
    if (i == start) return std::nullopt;
    return token_value(s.substr(start, i - start), 10);
  }
  return std::nullopt;
}

}  // namespace

std::optional<CMap> parse_cid_cmap(std::span<const std::uint8_t> bytes) {
  // Owns the text that all the views below point into; the returned CMap holds numbers only.
  const std::string text = utf8_lossy(bytes);
  const std::string_view s = text;
  CMap cmap;
  bool seen = false;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Section* section = nullptr;
    for (const Section* candidate : {&kCodespace, &kCidRange, &kCidChar}) {
      if (s.substr(pos).starts_with(candidate->begin)) {
        section = candidate;
        break;
      }
    }
    if (section == nullptr) {
      ++pos;
      continue;
    }
    seen = true;
    const std::size_t end = s.find(section->end, pos + section->begin.size());
    // The body starts at the begin keyword, so the entry count written before it never becomes a
    // token.
    const auto body = s.substr(pos, end == std::string_view::npos ? s.size() - pos : end - pos);
    pos = end == std::string_view::npos ? s.size() : end + section->end.size();
    const auto tokens = parse_cmap_code_list(body);
    if (section == &kCodespace) {
      // Judged by the first token's digits: "<00>" gives 1 byte, "<0000>" gives 2. A later
      // codespace section with tokens overwrites it.
      if (!tokens.empty()) cmap.code_width = tokens.front().text.size() < 4 ? 1 : 2;
      for (std::size_t i = 0; i + 2 <= tokens.size(); i += 2) {
        const std::size_t digits = tokens[i].text.size();
        // Both ends need the same even number of digits; at most 8 digits, or 4 bytes, fit the
        // 32-bit value. A bad pair is skipped alone.
        if (!tokens[i].hex || !tokens[i + 1].hex || digits % 2 != 0 || digits < 2 || digits > 8 ||
            tokens[i + 1].text.size() != digits)
          continue;
        cmap.codespace.push_back({static_cast<unsigned>(digits / 2), token_value(tokens[i].text, 16),
                                  token_value(tokens[i + 1].text, 16)});
      }
    } else if (section == &kCidRange) {
      for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
        // "<0020> <007E> 1" maps codes 0x20 to 0x7E to CIDs from 1 up: codes are read as hex, the
        // CID as decimal.
        cmap.cid_ranges.push_back({token_value(tokens[i].text, 16),
                                   token_value(tokens[i + 1].text, 16),
                                   token_value(tokens[i + 2].text, 10)});
      }
    } else {
      for (std::size_t i = 0; i + 2 <= tokens.size(); i += 2) {
        cmap.cid_chars.push_back(
            {token_value(tokens[i].text, 16), token_value(tokens[i + 1].text, 10)});
      }
    }
  }
  // A section without entries still counts, giving a CMap with the default code width of 2.
  if (!seen) return std::nullopt;
  cmap.vertical = program_wmode(s) == 1u;
  return cmap;
}

}  // namespace ofd::pdf
