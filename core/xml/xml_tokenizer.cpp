// The XML tokenizer: markup recognition and the reference syntaxes.
//
// Recognition after "<" goes by the next byte: "?" a processing instruction
// (the XML declaration is one), "!" a comment, CDATA section or DOCTYPE,
// "/" an end tag, anything else a start or empty-element tag. Each construct
// is closed by searching forward for its terminator once, so the whole scan
// is linear in the input. A start tag ends at the first ">" outside quotes,
// so ">" may stand in attribute values. A truncated "<!-", "<![CDA" or
// "<!DOC" at the end of the input is reported as the construct it begins
// (the usual result of a cut-off part) rather than as unknown markup.
//
// Deliberately absent: name validation (but for quotes in attribute names),
// character validation, attribute value
// normalization, DTD processing of any kind. The tree builder decides what
// is kept; this file only says what the bytes are.
#include "core/xml/detail/xml_tokenizer.h"

#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.h"
#include "core/xml/xml_reader.h"

namespace ofd::detail {

namespace {

constexpr bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Quotes in an attribute name: the writer puts names out as they stand,
// and a quote there would open a literal that swallows the rest of the
// written tag, so the part would not read back. (Element names are checked
// by the tree builder, after the attributes.)
constexpr std::string_view kNotInAttributeName = "\"'";

std::unexpected<std::string> syntax_error(std::string_view what) {
  return std::unexpected(fmt::format("syntax error: {}", what));
}

std::unexpected<std::string> ill_formed(std::string what) {
  return std::unexpected(fmt::format("ill-formed document: {}", what));
}

constexpr std::string_view kPiNotClosed =
    "processing instruction or xml declaration not closed: `?>` not found before end of input";
constexpr std::string_view kCommentNotClosed =
    "comment not closed: `-->` not found before end of input";
constexpr std::string_view kDoctypeNotClosed =
    "DOCTYPE not closed: `>` not found before end of input";
constexpr std::string_view kCdataNotClosed =
    "CDATA not closed: `]]>` not found before end of input";
constexpr std::string_view kTagNotClosed = "tag not closed: `>` not found before end of input";
constexpr std::string_view kUnknownMarkup = "unknown or missed symbol in markup";
constexpr std::string_view kReferenceNotClosed =
    "entity or character reference not closed: `;` not found before end of input";

// ASCII case-insensitive prefix test (no locale).
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != prefix[i]) return false;
  }
  return true;
}

// True when the input ran out inside the keyword: `text` is a non-empty,
// proper beginning of `word` (compared without ASCII case when nocase).
bool is_cut_prefix(std::string_view text, std::string_view word, bool nocase) {
  if (text.empty() || text.size() >= word.size()) return false;
  const std::string_view head = word.substr(0, text.size());
  return nocase ? starts_with_nocase(text, head) : text == head;
}

// Follows quoted literals during a scan for the end of a construct: a
// quoted ">" or "[" is no markup.
class QuoteTracker {
 public:
  // True when `d` is inside a literal or opens or closes one.
  bool quoted(char d) {
    if (open_ != 0) {
      if (d == open_) open_ = 0;
      return true;
    }
    if (d == '"' || d == '\'') {
      open_ = d;
      return true;
    }
    return false;
  }

 private:
  char open_ = 0;
};

std::optional<char32_t> parse_code_point(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) return std::nullopt;  // must fit in 32 bits
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

std::optional<char> predefined_entity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  return std::nullopt;
}

}  // namespace

XmlTokenizer::XmlTokenizer(std::string_view document) : doc_(document) {
  if (doc_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

std::expected<XmlEvent, std::string> XmlTokenizer::next() {
  if (pos_ >= doc_.size()) return XmlEvent{};
  const char c = doc_[pos_];
  if (c == '<') {
    auto ev = markup();
    if (!ev) pos_ = doc_.size();
    return ev;
  }
  if (c == '&') {
    const std::size_t stop = doc_.find_first_of("&;<", pos_ + 1);
    if (stop == std::string_view::npos || doc_[stop] != ';') {
      pos_ = doc_.size();
      return ill_formed(std::string(kReferenceNotClosed));
    }
    XmlEvent ev{XmlEventKind::Reference, doc_.substr(pos_ + 1, stop - pos_ - 1), {}, 0};
    pos_ = stop + 1;
    return ev;
  }
  std::size_t stop = doc_.find_first_of("<&", pos_);
  if (stop == std::string_view::npos) stop = doc_.size();
  XmlEvent ev{XmlEventKind::Text, {}, doc_.substr(pos_, stop - pos_), 0};
  pos_ = stop;
  return ev;
}

std::expected<XmlEvent, std::string> XmlTokenizer::markup() {
  // doc_[pos_] == '<'
  if (pos_ + 1 >= doc_.size()) return syntax_error(kTagNotClosed);
  const char c = doc_[pos_ + 1];
  if (c == '?') {
    const std::size_t end = doc_.find("?>", pos_ + 2);
    if (end == std::string_view::npos) return syntax_error(kPiNotClosed);
    XmlEvent ev{XmlEventKind::ProcessingInstruction, {}, doc_.substr(pos_ + 2, end - pos_ - 2), 0};
    pos_ = end + 2;
    return ev;
  }
  if (c == '!') return bang_markup();
  if (c == '/') return end_tag();
  return start_tag();
}

std::expected<XmlEvent, std::string> XmlTokenizer::bang_markup() {
  const std::string_view rest = doc_.substr(pos_ + 2);  // after "<!"
  if (rest.starts_with("--") || is_cut_prefix(rest, "--", false)) {
    const std::size_t from = pos_ + 4;
    const std::size_t end = from <= doc_.size() ? doc_.find("-->", from) : std::string_view::npos;
    if (end == std::string_view::npos) return syntax_error(kCommentNotClosed);
    XmlEvent ev{XmlEventKind::Comment, {}, doc_.substr(from, end - from), 0};
    pos_ = end + 3;
    return ev;
  }
  if (rest.starts_with("[CDATA[") || is_cut_prefix(rest, "[CDATA[", false)) {
    const std::size_t from = pos_ + 9;
    const std::size_t end = from <= doc_.size() ? doc_.find("]]>", from) : std::string_view::npos;
    if (end == std::string_view::npos) return syntax_error(kCdataNotClosed);
    XmlEvent ev{XmlEventKind::CData, {}, doc_.substr(from, end - from), 0};
    pos_ = end + 3;
    return ev;
  }
  if (starts_with_nocase(rest, "DOCTYPE") || is_cut_prefix(rest, "DOCTYPE", true)) {
    // Skip to the ">" that closes the declaration: outside quoted literals,
    // outside the internal subset's brackets, and past comments inside it.
    std::size_t i = pos_ + 2 + std::min<std::size_t>(rest.size(), 7);
    int depth = 0;
    QuoteTracker quotes;
    for (; i < doc_.size(); ++i) {
      const char d = doc_[i];
      if (quotes.quoted(d)) continue;
      if (d == '[') {
        ++depth;
      } else if (d == ']') {
        if (depth > 0) --depth;
      } else if (d == '<' && depth > 0 && doc_.substr(i).starts_with("<!--")) {
        const std::size_t end = doc_.find("-->", i + 4);
        if (end == std::string_view::npos) break;
        i = end + 2;
      } else if (d == '>' && depth == 0) {
        XmlEvent ev{XmlEventKind::DocType, {}, doc_.substr(pos_ + 9, i - (pos_ + 9)), 0};
        pos_ = i + 1;
        return ev;
      }
    }
    return syntax_error(kDoctypeNotClosed);
  }
  return syntax_error(kUnknownMarkup);
}

std::expected<XmlEvent, std::string> XmlTokenizer::end_tag() {
  const std::size_t from = pos_ + 2;
  const std::size_t end = doc_.find('>', from);
  if (end == std::string_view::npos) return syntax_error(kTagNotClosed);
  std::string_view name = doc_.substr(from, end - from);
  while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
  if (open_.empty()) {
    return ill_formed(fmt::format("close tag `</{}>` does not match any open tag", name));
  }
  if (open_.back() != name) {
    return ill_formed(fmt::format("expected `</{}>`, but `</{}>` was found", open_.back(), name));
  }
  open_.pop_back();
  pos_ = end + 1;
  return XmlEvent{XmlEventKind::EndTag, name, doc_.substr(from, end - from), 0};
}

std::expected<XmlEvent, std::string> XmlTokenizer::start_tag() {
  const std::size_t from = pos_ + 1;
  std::size_t i = from;
  QuoteTracker quotes;
  while (i < doc_.size() && (quotes.quoted(doc_[i]) || doc_[i] != '>')) ++i;
  if (i >= doc_.size()) return syntax_error(kTagNotClosed);
  std::string_view tag = doc_.substr(from, i - from);
  const bool empty = tag.ends_with('/');
  if (empty) tag.remove_suffix(1);
  std::size_t name_end = 0;
  while (name_end < tag.size() && !is_xml_space(tag[name_end])) ++name_end;
  if (name_end == 0) return syntax_error("tag name missing after `<`");
  const std::string_view name = tag.substr(0, name_end);
  pos_ = i + 1;
  XmlEvent ev{empty ? XmlEventKind::EmptyTag : XmlEventKind::StartTag, name, tag, name_end};
  if (!empty) open_.push_back(ev.name);
  return ev;
}

std::expected<std::vector<RawAttribute>, std::string> list_attributes(std::string_view tag,
                                                                      std::size_t from) {
  std::vector<RawAttribute> out;
  // Most tags have a few attributes: one allocation instead of regrowth.
  out.reserve(8);
  // An attribute's position in the tag: its name views the tag's bytes.
  const auto position_of = [&tag](const RawAttribute& a) {
    return static_cast<std::size_t>(a.name.data() - tag.data());
  };
  // Beyond a handful of attributes the duplicate test switches from a scan
  // to a hash map, so a tag with very many attributes stays linear.
  constexpr std::size_t kLinearScan = 16;
  std::unordered_map<std::string_view, std::size_t> seen;

  const std::size_t n = tag.size();
  std::size_t i = from;
  for (;;) {
    while (i < n && is_xml_space(tag[i])) ++i;
    if (i >= n) break;
    const std::size_t key_at = i;
    while (i < n && !is_xml_space(tag[i]) && tag[i] != '=') ++i;
    const std::string_view key = tag.substr(key_at, i - key_at);
    if (const std::size_t bad = key.find_first_of(kNotInAttributeName);
        bad != std::string_view::npos) {
      return std::unexpected(fmt::format("position {}: invalid character `{}` in attribute key",
                                         key_at + bad, key[bad]));
    }

    std::optional<std::size_t> previous;
    if (out.size() < kLinearScan) {
      for (std::size_t k = 0; k < out.size(); ++k) {
        if (out[k].name == key) {
          previous = position_of(out[k]);
          break;
        }
      }
    } else {
      if (seen.empty()) {
        for (const RawAttribute& a : out) seen.emplace(a.name, position_of(a));
      }
      if (auto it = seen.find(key); it != seen.end()) previous = it->second;
    }
    if (previous) {
      return std::unexpected(
          fmt::format("position {}: duplicated attribute, previous declaration at position {}",
                      key_at, *previous));
    }

    while (i < n && is_xml_space(tag[i])) ++i;
    if (i >= n || tag[i] != '=') {
      return std::unexpected(
          fmt::format("position {}: attribute key must be directly followed by `=` or space", i));
    }
    ++i;  // '='
    while (i < n && is_xml_space(tag[i])) ++i;
    if (i >= n) {
      return std::unexpected(
          fmt::format("position {}: `=` must be followed by an attribute value", i));
    }
    const char quote = tag[i];
    if (quote != '"' && quote != '\'') {
      return std::unexpected(
          fmt::format("position {}: attribute value must be enclosed in `\"` or `'`", i));
    }
    const std::size_t close = tag.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return std::unexpected(
          fmt::format("position {}: missing closing quote `{}` in attribute value", n, quote));
    }
    out.push_back({key, tag.substr(i + 1, close - i - 1)});
    if (!seen.empty()) seen.emplace(key, key_at);
    i = close + 1;
  }
  return out;
}

std::optional<std::string> unescape_attribute_value(std::string_view raw) {
  std::size_t amp = raw.find('&');
  if (amp == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (amp != std::string_view::npos) {
    out.append(raw, i, amp - i);
    const std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (auto ch = predefined_entity(name)) {
      out += *ch;
    } else if (name.starts_with("#x")) {
      auto cp = parse_code_point(name.substr(2), 16);
      if (!cp || *cp == 0) return std::nullopt;
      ofd::base::append_utf8(out, *cp);
    } else if (name.starts_with('#')) {
      auto cp = parse_code_point(name.substr(1), 10);
      if (!cp || *cp == 0) return std::nullopt;
      ofd::base::append_utf8(out, *cp);
    } else {
      return std::nullopt;
    }
    i = semi + 1;
    amp = raw.find('&', i);
  }
  out.append(raw, i);
  return out;
}

void resolve_text_reference(std::string_view name, std::string& out) {
  // An undeclared entity or an invalid character reference is dropped.
  if (auto ch = text_reference_char(name)) ofd::base::append_utf8(out, *ch);
}

}  // namespace ofd::detail

namespace ofd {

std::optional<char32_t> text_reference_char(std::string_view name) {
  if (auto ch = detail::predefined_entity(name)) return static_cast<char32_t>(*ch);
  if (!name.starts_with('#')) return std::nullopt;
  std::string_view digits = name.substr(1);
  int base = 10;
  if (digits.starts_with('x') || digits.starts_with('X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.starts_with('+')) digits.remove_prefix(1);
  return detail::parse_code_point(digits, base);
}

}  // namespace ofd
