// Dates are read as leniently as the widespread readers do: only the
// "D:" prefix and the year are obligatory, every later field that cannot
// be read takes its default, so "D:2023" is 1 January 2023, 00:00:00 UTC.
#include "pdf/object/read_value.h"

#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// UTF-8 continuation bytes are not character boundaries.
bool is_char_boundary(std::string_view text, std::size_t at) {
  // The end of the text counts as a boundary and is settled first, since there is no byte to look
  // at there.
  if (at == 0 || at == text.size()) return true;
  if (at > text.size()) return false;
  // For "é" (C3 A9), offset 1 holds A9, and A9 & C0 is 80, so a cut there is refused.
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

PdfResult<Matrix> read_matrix(Primitive value, ObjectResolver& resolver) {
  auto* a = value.get_if<Array>();
  if (a == nullptr) return pdf_fail(unexpected_primitive("Array", value));
  float m[6];
  for (std::size_t i = 0; i < 6; ++i) {
    // Checked per element, not up front, so an earlier bad element reports its own error: [1 /X]
    // fails on the name, [1 2] with NoOpArg at index 2.
    if (i >= a->size()) return pdf_fail(E::NoOpArg{});
    auto n = read_f32(std::move((*a)[i]), resolver);
    if (!n) return pdf_fail(std::move(n.error()));
    m[i] = *n;
  }
  return Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
}

PdfResult<Color> read_color(Primitive value) {
  auto* a = value.get_if<Array>();
  if (a == nullptr) return pdf_fail(unexpected_primitive("Array", value));
  const std::size_t n = a->size();
  // The array is moved whole, so an empty or two-element one succeeds with its references
  // unresolved.
  if (n != 1 && n != 3 && n != 4) {
    Color other;
    other.value.emplace<Color::Other>(std::move(*a));
    return other;
  }
  float c[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    // No resolver here: a reference as a component is refused, unlike in read_matrix.
    auto v = primitive_as_number((*a)[i]);
    if (!v) return pdf_fail(std::move(v.error()));
    c[i] = *v;
  }
  // Built in place: GCC 12's sanitizer build misreads a temporary variant
  // holding a vector as uninitialised.
  Color out;
  if (n == 1) {
    out.value.emplace<Color::Gray>(c[0]);
  } else if (n == 3) {
    out.value.emplace<Color::Rgb>(c[0], c[1], c[2]);
  } else {
    out.value.emplace<Color::Cmyk>(c[0], c[1], c[2], c[3]);
  }
  return out;
}

std::uint8_t parse_date_field(std::string_view text, std::size_t start, std::size_t end,
                              std::uint8_t fallback) {
  // These tests come before substr so that end - start cannot wrap and a cut-off field falls back:
  // month 6..8 of "D:20231" ends past size 7.
  if (start > end || end > text.size() || !is_char_boundary(text, start) ||
      !is_char_boundary(text, end)) {
    return fallback;
  }
  std::string_view s = text.substr(start, end - start);
  // Only one sign is dropped: "+7" gives 7, "++7" and a lone "+" give the fallback.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return fallback;
  unsigned v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return fallback;
    v = v * 10 + static_cast<unsigned>(ch - '0');
    // Tested after each digit, so v stays at most 2559 before the test and cannot overflow however
    // long the field is.
    if (v > 255) return fallback;
  }
  return static_cast<std::uint8_t>(v);
}

PdfResult<Date> read_date(Primitive value, ObjectResolver& resolver) {
  auto resolved = resolve_once(std::move(value), resolver);
  if (!resolved) return pdf_fail(std::move(resolved.error()));
  value = std::move(*resolved);
  const auto* s = value.get_if<PdfString>();
  if (s == nullptr) return pdf_fail(unexpected_primitive("String", value));
  // Must precede the slicing below, whose boundary tests assume valid UTF-8.
  if (auto bad = check_utf8(s->bytes())) return pdf_fail(error_from_utf8(*bad));
  const std::string_view text = s->as_chars();
  if (!text.starts_with("D:")) return pdf_fail(E::Other{"Failed parsing date"});
  if (text.size() < 6 || !is_char_boundary(text, 6)) {
    return pdf_fail(E::Other{"Missing obligatory year in date"});
  }
  std::string_view year_text = text.substr(2, 4);
  if (year_text.front() == '+') year_text.remove_prefix(1);
  std::uint16_t year = 0;
  for (const char ch : year_text) {
    if (ch < '0' || ch > '9') return pdf_fail(error_from_parse_int(NumberParseFailure::IntInvalidDigit));
    // At most four digits remain, so 9999 is the largest year and fits 16 bits.
    year = static_cast<std::uint16_t>(year * 10 + (ch - '0'));
  }
  Date d;
  d.year = year;
  std::string_view time = text;
  std::string_view zone;
  const std::size_t mark = text.find_first_of("+-Z");
  if (mark != std::string_view::npos) {
    // Cutting at the mark keeps the zone out of the time fields: in "D:2023+08'00'" the month
    // would otherwise read "+0" as 0 instead of defaulting to 1.
    time = text.substr(0, mark);
    zone = text.substr(mark + 1);
    d.zone_relation = text[mark] == '+'   ? ZoneRelation::Ahead
                      : text[mark] == '-' ? ZoneRelation::Behind
                                          : ZoneRelation::Utc;
  }
  // Offsets count the "D:" and the four year bytes. Each field stands alone, so a bad month does
  // not stop the day from being read.
  d.month = parse_date_field(time, 6, 8, 1);
  d.day = parse_date_field(time, 8, 10, 1);
  d.hour = parse_date_field(time, 10, 12, 0);
  d.minute = parse_date_field(time, 12, 14, 0);
  d.second = parse_date_field(time, 14, 16, 0);
  // Offset 2 of the zone is the apostrophe between hours and minutes,
  // skipped whatever it holds.
  d.zone_hours = parse_date_field(zone, 0, 2, 0);
  // With "-05'30'" zone is "05'30'", giving 5 and 30; without a mark it is empty, both are 0 and
  // the relation stays Utc.
  d.zone_minutes = parse_date_field(zone, 3, 5, 0);
  return d;
}

PdfResult<Name> read_name(Primitive value, ObjectResolver& resolver) {
  auto resolved = resolve_once(std::move(value), resolver);
  if (!resolved) return pdf_fail(std::move(resolved.error()));
  value = std::move(*resolved);
  // Tried before the text conversion so that a Name is moved out as it is; other kinds are left
  // for primitive_into_text to convert or refuse.
  if (auto* n = value.get_if<Name>()) return std::move(*n);
  auto text = primitive_into_text(std::move(value));
  if (!text) return pdf_fail(std::move(text.error()));
  return Name(std::move(*text));
}

// The resolver is there only to fit the ValueReader shape; a reference comes back unresolved.
PdfResult<Primitive> read_primitive(Primitive value, ObjectResolver&) {
  return value;
}

}  // namespace ofd::pdf
