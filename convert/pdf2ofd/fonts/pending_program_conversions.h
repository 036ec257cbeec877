// STAND-IN until the Type 1 -> CFF conversion and the Type 3 glyph
// conversion land in this folder (their own files): both give no result,
// so a Type 1 program is treated as unreadable and a Type 3 font as having
// no usable glyph procedure. Font loading includes this header at one
// place only (font_loading.cpp); when the real entry points land, that
// include becomes theirs and this file goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/resources/font_info.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

inline std::optional<std::vector<std::uint8_t>> convert_type1_font(std::span<const std::uint8_t>) {
  return std::nullopt;
}

inline std::optional<Type3Glyphs> convert_type3_font(const pdf::Dictionary&, pdf::ObjectResolver&) {
  return std::nullopt;
}

}  // namespace ofd::pdf2ofd
