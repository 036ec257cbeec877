// A name enumeration read straight into its enum: the member's index in
// `members` is its value (read_name_enum's rule: exact match, a non-name
// is UnexpectedPrimitive "Name", an unknown one UnknownVariant).
#pragma once

#include <span>
#include <string_view>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

template <class E>
PdfResult<E> read_enum_by_name(const Primitive& value, std::span<const std::string_view> members,
                               std::string_view enum_name) {
  auto i = read_name_enum(value, members, enum_name);
  if (!i) return pdf_fail(std::move(i.error()));
  return static_cast<E>(*i);
}

}  // namespace ofd::pdf
