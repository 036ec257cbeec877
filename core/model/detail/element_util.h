// Small helpers shared by the element readers and writers of the model.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd::detail {

// An owned copy of an optional borrowed text (attr_text, child_text).
inline std::optional<std::string> owned_text(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Exactly "true" or "false"; anything else is no value.
inline std::optional<bool> exact_bool(std::optional<std::string_view> text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// The model's error for a required attribute an element lacks.
inline OfdError missing_attr(std::string_view element, std::string_view attr) {
  return ofd_error(OfdErrorKind::Xml, "元素 <{}> 缺少必填属性 '{}'", element, attr);
}

// A new element with no attributes, children or text.
inline XmlElement element_named(std::string_view name) {
  XmlElement e;
  e.name = std::string(name);
  return e;
}

}  // namespace ofd::detail
