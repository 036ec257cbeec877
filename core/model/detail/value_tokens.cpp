// Token cutting and the number grammars of the text value forms.
//
// A number token reads with the same grammar as a numeric attribute
// (number_from_text of the XML layer), so "1e", "0x10" and "1,5" are out
// and one value has one meaning wherever it is written.
#include "core/model/detail/value_tokens.h"

#include "base/utf8.h"
#include "core/xml/number_format.h"

#include <limits>
#include <system_error>

namespace ofd::detail {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::size_t whitespace_length_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  // Value texts are nearly all ASCII; the white space there is U+0009 to
  // U+000D and U+0020.
  if (const auto b = static_cast<unsigned char>(text[pos]); b < 0x80) return (b >= 0x09 && b <= 0x0D) || b == 0x20;
  base::DecodedChar c = base::decode_utf8(text, pos);
  return base::is_unicode_space(c.code) ? c.size : 0;
}

std::optional<std::string_view> TokenCursor::next() {
  while (pos_ < text_.size()) {
    std::size_t ws = whitespace_length_at(text_, pos_);
    if (ws == 0) break;
    pos_ += ws;
  }
  if (pos_ >= text_.size()) return std::nullopt;
  std::size_t start = pos_;
  while (pos_ < text_.size() && whitespace_length_at(text_, pos_) == 0) ++pos_;
  return text_.substr(start, pos_ - start);
}

std::optional<double> number_from_token(std::string_view token) {
  return number_from_text(token);
}

std::optional<std::uint64_t> unsigned_from_token(std::string_view token) {
  std::string_view digits = token;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace ofd::detail
