// Token cutting and the number grammars of the text value forms.
//
// The grammar is checked here by hand before std::from_chars converts the
// literal: from_chars alone would accept hexadecimal floats in some modes,
// stop silently at the first foreign character and refuse a leading "+".
// Converting only after a full-token match keeps "1e", "0x10" and "1,5"
// out, and from_chars keeps the conversion locale independent.
#include "core/model/detail/value_tokens.h"

#include "core/xml/detail/utf8.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ofd::detail {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Decimal exponent of the leading significant digit of a literal that has
// already passed the grammar check, used only to tell an overflow from an
// underflow when from_chars reports the value out of range.
bool literal_is_large(std::string_view unsigned_literal) {
  std::size_t i = 0;
  std::int64_t magnitude = 0;
  bool seen_point = false;
  bool seen_significant = false;
  std::int64_t integer_digits = 0;  // significant digits before the point
  std::int64_t fraction_zeros = 0;  // zeros after the point before the first significant digit
  for (; i < unsigned_literal.size(); ++i) {
    char c = unsigned_literal[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (!seen_significant && c == '0') {
      if (seen_point) ++fraction_zeros;
      continue;
    }
    seen_significant = true;
    if (!seen_point) ++integer_digits;
  }
  if (!seen_significant) return false;
  magnitude = integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1);
  std::int64_t exponent = 0;
  if (i < unsigned_literal.size()) {  // at 'e' or 'E'
    ++i;
    bool negative = false;
    if (i < unsigned_literal.size() && (unsigned_literal[i] == '+' || unsigned_literal[i] == '-')) {
      negative = unsigned_literal[i] == '-';
      ++i;
    }
    for (; i < unsigned_literal.size(); ++i) {
      // Saturate: any exponent beyond a few thousand decides the answer.
      if (exponent < 1'000'000) exponent = exponent * 10 + (unsigned_literal[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

bool matches_decimal_literal(std::string_view s) {
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i])) {
    ++i;
    ++mantissa_digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      ++i;
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_digit(s[i])) {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::size_t whitespace_length_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  DecodedChar c = decode_utf8(text, pos);
  return is_unicode_space(c.code) ? c.size : 0;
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
  std::string_view body = token;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (equals_ignoring_ascii_case(body, "nan")) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    return negative ? -nan : nan;
  }
  if (!matches_decimal_literal(body)) return std::nullopt;
  double value = 0.0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = literal_is_large(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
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
