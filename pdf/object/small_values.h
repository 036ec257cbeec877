// Small value types records embed: Rectangle and the name enumerations
// RenderingIntent, Counter (page-label style), Trapped and StructType.
//
// Name enumerations accept only a Name (a reference is not followed) and
// compare it exactly: case matters, no prefixes or abbreviations. An
// unknown name is UnknownVariant {the name, the enumeration's name}, except
// for StructType, which keeps any other name as Custom.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

enum class RenderingIntent : std::uint8_t {
  AbsoluteColorimetric = 0,
  RelativeColorimetric = 1,
  Saturation = 2,
  Perceptual = 3,
};

enum class Counter : std::uint8_t {
  Arabic = 0,      // /D
  RomanLower = 1,  // /r
  RomanUpper = 2,  // /R
  AlphaLower = 3,  // /a
  AlphaUpper = 4,  // /A
};

enum class Trapped : std::uint8_t { True = 0, False = 1, Unknown = 2 };

// Line end and corner styles, numbered as ISO 32000-1 8.4.3.3 and 8.4.3.4.
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

// A structure element type: one of the fifty standard names (numbered in
// the order of ISO 32000-1 14.8.4), or Custom with any other name's text.
struct StructType {
  static constexpr std::uint8_t kCustom = 50;
  std::uint8_t standard = kCustom;  // the standard name's number, or kCustom
  std::string custom;               // the text of a Custom name
  friend bool operator==(const StructType&, const StructType&) = default;
};
// The fifty standard structure type names in number order.
std::span<const std::string_view> standard_struct_type_names();

// An Array of exactly four numbers (a reference to the array, and one to
// each number, resolved once), kept in array order without normalising the
// corners.
// Other length: Other "len != 4 " and the array's debug rendering.
PdfResult<Rectangle> read_rectangle(Primitive value, ObjectResolver& resolver);

PdfResult<RenderingIntent> read_rendering_intent(Primitive value);
PdfResult<Counter> read_counter(Primitive value);
PdfResult<Trapped> read_trapped(Primitive value);
PdfResult<StructType> read_struct_type(Primitive value);
// An Integer 0 to 2, taken directly (a reference is refused like any other
// kind: UnexpectedPrimitive "Integer"); another integer is UnknownVariant
// {"LineCap" or "LineJoin", the integer in decimal}.
PdfResult<LineCap> read_line_cap(Primitive value);
PdfResult<LineJoin> read_line_join(Primitive value);
// The intent named exactly by `text`, if any.
std::optional<RenderingIntent> rendering_intent_from_name(std::string_view text);

// The index of `name` among `members` (compared exactly), or
// UnknownVariant {name, enum_name}; a non-name is UnexpectedPrimitive
// "Name". The one rule every name enumeration follows.
PdfResult<std::size_t> read_name_enum(const Primitive& value,
                                      std::span<const std::string_view> members,
                                      std::string_view enum_name);

}  // namespace ofd::pdf
