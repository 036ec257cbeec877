// Optional attributes read into record fields, for readers that go through
// many of them in a fixed order and stop at the first error:
//
//   if (auto r = number_attr_into(e, "Size", obj.size); !r) return ofd_fail(std::move(r.error()));
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd::detail {

// attr_number into `field`: none when absent, its error when not a number.
inline OfdResult<void> number_attr_into(const XmlElement& element, std::string_view name,
                                        std::optional<double>& field) {
  auto value = attr_number(element, name);
  if (!value) return ofd_fail(std::move(value.error()));
  field = *value;
  return {};
}

// attr_bool into `field`: none when absent, its error when not "true"/"false".
inline OfdResult<void> bool_attr_into(const XmlElement& element, std::string_view name,
                                      std::optional<bool>& field) {
  auto value = attr_bool(element, name);
  if (!value) return ofd_fail(std::move(value.error()));
  field = *value;
  return {};
}

// attr_positive_int into a 32-bit `field`: none when absent; a value that
// is not an unsigned number or exceeds 4294967295 fails with Parse
// "元素 <{}> 属性 '{}' 不是正整数: '{}'".
inline OfdResult<void> u32_attr_into(const XmlElement& element, std::string_view name,
                                     std::optional<std::uint32_t>& field) {
  auto value = attr_positive_int(element, name);
  if (!value) return ofd_fail(std::move(value.error()));
  if (!*value) return {};
  if (**value > std::numeric_limits<std::uint32_t>::max()) {
    return ofd_fail(ofd_error(OfdErrorKind::Parse, "元素 <{}> 属性 '{}' 不是正整数: '{}'",
                              element.name, name, *attr_text(element, name)));
  }
  field = static_cast<std::uint32_t>(**value);
  return {};
}

}  // namespace ofd::detail
