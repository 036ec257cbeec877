// XmlElement: the in-memory tree of one XML part, and its accessors.
//
// Every XML part is read into this tree before any model type looks at it,
// and every written part is built as such a tree first. The tree keeps only
// elements, their attributes and their character data; comments, processing
// instructions, the XML declaration and a DOCTYPE are not represented.
//
// Element names are local names (the prefix up to the first colon removed);
// attribute names are kept as written, prefix included. All text is UTF-8.
//
// Readers: attr_text, attr_u64, attr_number, attr_positive_int, attr_bool,
// find_child and child_text. Name comparisons are exact and case-sensitive,
// the first match wins and children are never searched recursively.
// Writers: with_attr, with_attr_u64, set_attr, set_attr_bool, set_attr_u32,
// set_attr_u64. The attribute order of the tree is the written order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/ofd_error.h"

namespace ofd {

// One attribute as stored: name exactly as written (prefix included), value
// with its references replaced.
struct XmlAttribute {
  std::string name;
  std::string value;

  friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;
};

struct XmlElement {
  // Local name: "ofd:Page" is stored as "Page", "a:b:c" as "b:c". Writers
  // set it without a prefix; the serializer adds "ofd:".
  std::string name;
  // In document order. After parsing the names are unique and no namespace
  // declaration (xmlns, xmlns:*) is among them; with_attr may add duplicates.
  std::vector<XmlAttribute> attributes;
  // Child elements in document order.
  std::vector<XmlElement> children;
  // All character data directly inside the element, concatenated in order.
  // After parsing: empty when the element has children and only whitespace
  // text; trailing whitespace removed when it has children and other text;
  // kept exactly when it has no children.
  std::string text;

  friend bool operator==(const XmlElement&, const XmlElement&) = default;
};

// ---- Reading -------------------------------------------------------------

// The value of the first attribute named exactly `name`, untrimmed; none when
// absent. The view borrows from the element.
std::optional<std::string_view> attr_text(const XmlElement& element, std::string_view name);

// An unsigned 64-bit integer: optional "+" then decimal digits only, at most
// 18446744073709551615. None when absent, empty, or anything else (a "-",
// spaces, a fraction, an overflow). Never an error.
std::optional<std::uint64_t> attr_u64(const XmlElement& element, std::string_view name);

// A double: optional sign, then digits with optional "." and fraction (at
// least one digit; "5." and ".5" allowed) and optional exponent, or one of
// inf, infinity, nan in any case. Nothing may surround it. None when absent;
// otherwise Parse "元素 <{}> 属性 '{}' 不是数字: '{}'" (element name,
// attribute name, value).
OfdResult<std::optional<double>> attr_number(const XmlElement& element, std::string_view name);

// Optional "+" then at least one decimal digit, at most 18446744073709551615
// (zero accepted). None when absent; otherwise Parse
// "元素 <{}> 属性 '{}' 不是正整数: '{}'".
OfdResult<std::optional<std::uint64_t>> attr_positive_int(const XmlElement& element,
                                                          std::string_view name);

// Exactly "true" or "false". None when absent; otherwise Parse
// "元素 <{}> 属性 '{}' 不是布尔值: '{}'".
OfdResult<std::optional<bool>> attr_bool(const XmlElement& element, std::string_view name);

// The first direct child whose name equals `name` exactly, or nullptr.
const XmlElement* find_child(const XmlElement& element, std::string_view name);

// The text of the first direct child named `name` with Unicode White_Space
// removed at both ends (empty for a whitespace-only child), or none when
// there is no such child. The view borrows from the element.
std::optional<std::string_view> child_text(const XmlElement& element, std::string_view name);

// ---- Writing -------------------------------------------------------------

// Appends (name, value) after the existing attributes, without looking for
// an attribute of the same name; returns the element for chaining:
//   auto e = with_attr(with_attr(XmlElement{"Page"}, "ID", "1"), "BaseLoc", loc);
XmlElement with_attr(XmlElement element, std::string_view name, std::string_view value);

// As with_attr, the value in decimal.
XmlElement with_attr_u64(XmlElement element, std::string_view name, std::uint64_t value);

// Replaces the value of the first attribute named `name` in place (it keeps
// its position), or appends (name, value) when there is none.
void set_attr(XmlElement& element, std::string_view name, std::string_view value);

// As set_attr, the value "true" or "false".
void set_attr_bool(XmlElement& element, std::string_view name, bool value);

// As set_attr, the value in decimal.
void set_attr_u32(XmlElement& element, std::string_view name, std::uint32_t value);
void set_attr_u64(XmlElement& element, std::string_view name, std::uint64_t value);

}  // namespace ofd
