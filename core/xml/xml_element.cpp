// Attribute and child accessors of XmlElement, and the attribute writers.
//
// The numeric readers check the whole value against their grammar first and
// only then convert, so "1 " or "0x10" never half-parse. attr_number hands
// the checked text to std::from_chars (locale independent, correctly
// rounded); a value too large for a double reads as an infinity and one too
// small as zero, as any decimal-to-binary conversion would round it.
#include "core/xml/xml_element.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/xml/detail/utf8.h"
#include "core/xml/number_format.h"

namespace ofd {

namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal digits, optionally after one "+"; none on anything else, an empty
// digit run or an overflow of 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

bool equals_nocase(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// The number grammar of attribute values:
//   [+-]? ( digits ("." digits?)? | "." digits ) ([eE] [+-]? digits)?
//   [+-]? ( inf | infinity | nan )            (any letter case)
std::optional<double> parse_number(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (body.starts_with('+') || body.starts_with('-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_nocase(body, "nan")) {
    return negative ? -std::numeric_limits<double>::quiet_NaN()
                    : std::numeric_limits<double>::quiet_NaN();
  }

  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  std::size_t int_digits = 0;
  std::size_t first_nonzero = std::string_view::npos;  // index in body
  std::size_t point = std::string_view::npos;
  while (i < body.size() && is_digit(body[i])) {
    if (body[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
    ++i;
    ++int_digits;
  }
  mantissa_digits = int_digits;
  if (i < body.size() && body[i] == '.') {
    point = i;
    ++i;
    while (i < body.size() && is_digit(body[i])) {
      if (body[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
      ++i;
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_negative = body[i] == '-';
      ++i;
    }
    const std::size_t exp_start = i;
    while (i < body.size() && is_digit(body[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');  // saturates
      ++i;
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Decimal exponent of the leading nonzero digit decides the direction.
    const std::size_t int_end = point == std::string_view::npos ? int_digits : point;
    const long long lead = first_nonzero < int_end
                               ? static_cast<long long>(int_end - first_nonzero) - 1
                               : -static_cast<long long>(first_nonzero - int_end);
    value = (lead + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

XmlAttribute* find_attr(XmlElement& element, std::string_view name) {
  for (auto& a : element.attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string_view> attr_text(const XmlElement& element, std::string_view name) {
  for (const auto& a : element.attributes) {
    if (a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> attr_u64(const XmlElement& element, std::string_view name) {
  const auto text = attr_text(element, name);
  if (!text) return std::nullopt;
  return parse_unsigned(*text);
}

OfdResult<std::optional<double>> attr_number(const XmlElement& element, std::string_view name) {
  const auto text = attr_text(element, name);
  if (!text) return std::optional<double>{};
  if (auto v = parse_number(*text)) return std::optional<double>{*v};
  return ofd_fail(ofd_error(OfdErrorKind::Parse, "元素 <{}> 属性 '{}' 不是数字: '{}'", element.name,
                            name, *text));
}

OfdResult<std::optional<std::uint64_t>> attr_positive_int(const XmlElement& element,
                                                          std::string_view name) {
  const auto text = attr_text(element, name);
  if (!text) return std::optional<std::uint64_t>{};
  if (auto v = parse_unsigned(*text)) return std::optional<std::uint64_t>{*v};
  return ofd_fail(ofd_error(OfdErrorKind::Parse, "元素 <{}> 属性 '{}' 不是正整数: '{}'",
                            element.name, name, *text));
}

OfdResult<std::optional<bool>> attr_bool(const XmlElement& element, std::string_view name) {
  const auto text = attr_text(element, name);
  if (!text) return std::optional<bool>{};
  if (*text == "true") return std::optional<bool>{true};
  if (*text == "false") return std::optional<bool>{false};
  return ofd_fail(ofd_error(OfdErrorKind::Parse, "元素 <{}> 属性 '{}' 不是布尔值: '{}'",
                            element.name, name, *text));
}

const XmlElement* find_child(const XmlElement& element, std::string_view name) {
  for (const auto& c : element.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::optional<std::string_view> child_text(const XmlElement& element, std::string_view name) {
  const XmlElement* child = find_child(element, name);
  if (child == nullptr) return std::nullopt;
  return detail::trim_unicode_space(child->text);
}

XmlElement with_attr(XmlElement element, std::string_view name, std::string_view value) {
  element.attributes.push_back({std::string(name), std::string(value)});
  return element;
}

XmlElement with_attr_u64(XmlElement element, std::string_view name, std::uint64_t value) {
  element.attributes.push_back({std::string(name), format_u64(value)});
  return element;
}

void set_attr(XmlElement& element, std::string_view name, std::string_view value) {
  if (XmlAttribute* a = find_attr(element, name)) {
    a->value.assign(value);
  } else {
    element.attributes.push_back({std::string(name), std::string(value)});
  }
}

void set_attr_bool(XmlElement& element, std::string_view name, bool value) {
  set_attr(element, name, value ? "true" : "false");
}

void set_attr_u32(XmlElement& element, std::string_view name, std::uint32_t value) {
  set_attr(element, name, format_u64(value));
}

void set_attr_u64(XmlElement& element, std::string_view name, std::uint64_t value) {
  set_attr(element, name, format_u64(value));
}

}  // namespace ofd
