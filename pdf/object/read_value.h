// Value types that records name as field types: Matrix, Color and Date,
// with their readers, and the name and primitive readers the optional
// fields wrap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// Six numbers in array order.
struct Matrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// A colour by its component count: 1 Gray, 3 Rgb, 4 Cmyk; any other count
// keeps the elements unchecked (also the operands of the colour operators
// that name a colour space).
struct Color {
  struct Gray {
    float v;
    friend bool operator==(const Gray&, const Gray&) = default;
  };
  struct Rgb {
    float r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  struct Cmyk {
    float c, m, y, k;
    friend bool operator==(const Cmyk&, const Cmyk&) = default;
  };
  struct Other {
    std::vector<Primitive> elements;
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<Gray, Rgb, Cmyk, Other> value;  // Gray() is zero
  friend bool operator==(const Color&, const Color&) = default;
};

enum class ZoneRelation : std::uint8_t { Behind = 0, Ahead = 1, Utc = 2 };

// A PDF date (ISO 32000-1 7.9.4). No field is range-checked: a month of 13
// is kept as written.
struct Date {
  std::uint16_t year = 0;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t zone_hours = 0;
  std::uint8_t zone_minutes = 0;
  ZoneRelation zone_relation = ZoneRelation::Utc;
  friend bool operator==(const Date&, const Date&) = default;
};

// An Array (not resolved) whose first six elements are numbers, each a
// reference to a number resolved once; a shorter array fails with NoOpArg
// at the first missing element; more are ignored.
PdfResult<Matrix> read_matrix(Primitive value, ObjectResolver& resolver);
// An Array (not resolved) sorted by its length as above.
PdfResult<Color> read_color(Primitive value);
// "D:YYYYMMDDHHmmSS" with an optional zone ("+08'00'", "-05'30'", "Z");
// everything after the year is lenient (a bad field takes its default).
// Errors: UnexpectedPrimitive "String", Encoding, Other "Failed parsing
// date", Other "Missing obligatory year in date", Parse for a bad year.
PdfResult<Date> read_date(Primitive value, ObjectResolver& resolver);
// text[start, end) as a number 0..255 with an optional "+"; any failure
// (out of range, not on character boundaries, empty, not digits, too big)
// gives `fallback`.
std::uint8_t parse_date_field(std::string_view text, std::size_t start, std::size_t end,
                              std::uint8_t fallback);

// A reference resolved once, then a Name, or a String as text.
PdfResult<Name> read_name(Primitive value, ObjectResolver& resolver);
// The value as found (never fails).
PdfResult<Primitive> read_primitive(Primitive value, ObjectResolver& resolver);

// A typed reference: only a Reference, kept unresolved.
template <class T>
PdfResult<Ref<T>> read_ref(Primitive value, ObjectResolver&) {
  if (const auto* r = value.get_if<PlainRef>()) return Ref<T>{*r};
  return pdf_fail(unexpected_primitive("Reference", value));
}

}  // namespace ofd::pdf
