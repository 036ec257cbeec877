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

#include "base/utf8.h"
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
  if (auto v = number_from_text(*text)) return std::optional<double>{*v};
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
  return base::trim_unicode_space(child->text);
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
