// Conversions of tokens: text, names, integers, and the fixed-width fields
// of cross-reference stream rows.
//
// Integer texts are read digit by digit with overflow checks (no atoi, no
// locale): the first failure met from the left decides the error, so a text
// that overflows before a stray byte reports the overflow.
#include <limits>

#include "pdf/core/lexer.h"
#include "pdf/core/text.h"

namespace ofd::pdf {

namespace {

// Decimal text to a signed 64-bit value, with an optional sign.
std::expected<std::int64_t, NumberParseFailure> parse_i64(std::string_view s) {
  if (s.empty()) return std::unexpected(NumberParseFailure::IntEmpty);
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty()) return std::unexpected(NumberParseFailure::IntInvalidDigit);
  }
  std::int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::unexpected(NumberParseFailure::IntInvalidDigit);
    const int digit = c - '0';
    if (negative) {
      if (v < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
        return std::unexpected(NumberParseFailure::IntNegOverflow);
      }
      v = v * 10 - digit;
    } else {
      if (v > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
        return std::unexpected(NumberParseFailure::IntPosOverflow);
      }
      v = v * 10 + digit;
    }
  }
  return v;
}

bool fits_i32(std::string_view s, std::int32_t& out) {
  const auto v = parse_i64(s);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(*v);
  return true;
}

}  // namespace

std::string lexeme_to_string(const Substr& token) {
  return utf8_lossy(token.slice);
}

Name name_from_bytes(std::span<const std::uint8_t> bytes) {
  return Name(utf8_lossy(bytes));
}

PdfResult<std::int32_t> lexeme_to_i32(const Substr& token) {
  if (auto bad = check_utf8(token.slice)) return pdf_fail(error_from_utf8(*bad));
  const std::string_view text = token.as_chars();
  std::int32_t small = 0;
  if (fits_i32(text, small)) return small;
  // Out of the 32-bit range: keep the low 32 bits of the 64-bit value, as
  // a wrapping conversion would.
  const auto wide = parse_i64(text);
  if (!wide) return pdf_fail(error_from_parse_int(wide.error()));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*wide)));
}

PdfResult<std::uint64_t> lexeme_to_u64(const Substr& token) {
  if (auto bad = check_utf8(token.slice)) return pdf_fail(error_from_utf8(*bad));
  std::string_view s = token.as_chars();
  if (s.empty()) return pdf_fail(error_from_parse_int(NumberParseFailure::IntEmpty));
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty()) return pdf_fail(error_from_parse_int(NumberParseFailure::IntInvalidDigit));
  }
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9')
      return pdf_fail(error_from_parse_int(NumberParseFailure::IntInvalidDigit));
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return pdf_fail(error_from_parse_int(NumberParseFailure::IntPosOverflow));
    }
    v = v * 10 + digit;
  }
  return v;
}

PdfResult<std::uint64_t> read_xref_field(std::size_t width, std::span<const std::uint8_t>& row) {
  if (width > 8) {
    return pdf_fail(
        PdfReadError::Other{fmt::format("xref stream entry has invalid width {}", width)});
  }
  if (width > row.size()) {
    return pdf_fail(PdfReadError::Other{fmt::format(
        "xref stream entry has width {} but only {} bytes left to read", width, row.size())});
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | row[i];
  row = row.subspan(width);
  return v;
}

}  // namespace ofd::pdf
