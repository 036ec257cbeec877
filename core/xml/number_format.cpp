// Shortest round-trip decimal text in positional notation.
//
// std::to_chars with chars_format::fixed and no precision gives exactly the
// shortest fixed-notation text that parses back to the same double, which is
// the written form we want: no exponent, no trailing zeros, "-0" for negative
// zero. The longest such text is that of the smallest subnormal (about 330
// characters) or of DBL_MAX (309 digits), so a 512-byte stack buffer is
// always enough.
#include "core/xml/number_format.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <limits>
#include <system_error>

namespace ofd {

namespace {

// Two decimal digits of 0..99, for writing digits in pairs.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` rounded to the nearest integer, ties to even, as std::nearbyint
// does under the default rounding mode, for |value| < 2^51: adding and
// taking away 1.5 * 2^52 leaves no fraction bits (IEEE arithmetic, which
// the compiler keeps as written without fast-math). Inline, where
// nearbyint is a library call on the baseline instruction set.
double round_to_integer(double value) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return (value + kShift) - kShift;
}

// A value under 1e9 in magnitude that is exactly the double nearest some
// n / 10^6 has that decimal, trailing zeros cut, as its shortest form: any
// other decimal of at most six places lies at least 1e-6 away, farther than
// the value's spacing to its neighbours, so none reads back as the value.
// Written here from the integer, which is several times faster than the
// general search; false for every other value.
bool append_micro_decimal(std::string& out, double value) {
  if (!(std::abs(value) < 1e9) || value == 0) return false;  // also -0, which prints "-0"
  const double scaled = round_to_integer(value * 1e6);
  if (scaled / 1e6 != value) return false;
  auto n = static_cast<std::int64_t>(scaled);
  const bool negative = n < 0;
  if (negative) n = -n;
  auto whole = static_cast<std::uint32_t>(n / 1000000);
  const auto fraction = static_cast<std::uint32_t>(n % 1000000);
  // Written backwards from the middle of the buffer: six fraction digits
  // and the point, the integer digits, the sign (at most 17 characters).
  // The buffer runs on so that a copy of a fixed 24 bytes from the first
  // character stays inside it.
  char buf[48];
  char* const end = buf + 24;
  char* stop = end;
  char* p = end;
  if (fraction != 0) {
    std::memcpy(end - 6, kDigitPairs + 2 * (fraction / 10000), 2);
    std::memcpy(end - 4, kDigitPairs + 2 * (fraction / 100 % 100), 2);
    std::memcpy(end - 2, kDigitPairs + 2 * (fraction % 100), 2);
    // Trailing zeros cut, counted without a branch per digit (a nonzero
    // fraction has at most five).
    const int zeros = (fraction % 10 == 0) + (fraction % 100 == 0) + (fraction % 1000 == 0) +
                      (fraction % 10000 == 0) + (fraction % 100000 == 0);
    stop = end - zeros;
    p = end - 7;
    *p = '.';
  }
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (negative) *--p = '-';
  // One fixed-size copy (no call for a few bytes); only the number's own
  // characters become part of the string.
  const std::size_t at = out.size();
  const auto length = static_cast<std::size_t>(stop - p);
  out.resize_and_overwrite(at + 24, [&](char* data, std::size_t) {
    std::memcpy(data + at, p, 24);
    return at + length;
  });
  return true;
}

}  // namespace

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  if (append_micro_decimal(out, value)) return;
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc{}) {
    // Cannot happen with a buffer this size; "0" is still a readable number.
    out += '0';
    return;
  }
  out.append(buf, end);
}

std::string format_number(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string format_number_array(std::span<const double> values) {
  std::string out;
  out.reserve(values.size() * 8);  // most written numbers take a few digits and a space
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ' ';
    append_number(out, values[i]);
  }
  return out;
}

std::string format_box(double x, double y, double width, double height) {
  const double v[] = {x, y, width, height};
  return format_number_array(v);
}

std::string format_matrix(double a, double b, double c, double d, double e, double f) {
  const double v[] = {a, b, c, d, e, f};
  return format_number_array(v);
}

std::string format_u64(std::uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 20 digits always fit
  return std::string(buf, end);
}

namespace {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal texts of this many digits at most are read by a division (below).
constexpr std::size_t kExactDecimalDigits = 15;
constexpr double kExactPowersOfTen[kExactDecimalDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool equals_nocase(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

// The number grammar of attribute values:
//   [+-]? ( digits ("." digits?)? | "." digits ) ([eE] [+-]? digits)?
//   [+-]? ( inf | infinity | nan )            (any letter case)
std::optional<double> number_from_text(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (body.starts_with('+') || body.starts_with('-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_nocase(body, "nan")) {
    return negative ? -std::numeric_limits<double>::quiet_NaN()
                    : std::numeric_limits<double>::quiet_NaN();
  }

  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  std::size_t int_digits = 0;
  std::size_t first_nonzero = std::string_view::npos;  // index in body
  std::size_t point = std::string_view::npos;
  while (i < body.size() && is_ascii_digit(body[i])) {
    if (body[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
    ++i;
    ++int_digits;
  }
  mantissa_digits = int_digits;
  if (i < body.size() && body[i] == '.') {
    point = i;
    ++i;
    while (i < body.size() && is_ascii_digit(body[i])) {
      if (body[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
      ++i;
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  long long exponent = 0;
  const bool has_exponent = i < body.size() && (body[i] == 'e' || body[i] == 'E');
  if (has_exponent) {
    ++i;
    bool exp_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_negative = body[i] == '-';
      ++i;
    }
    const std::size_t exp_start = i;
    while (i < body.size() && is_ascii_digit(body[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');  // saturates
      ++i;
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;

  // Up to 15 digits and no exponent: the digits as an integer below 2^53
  // and a power of ten up to 10^15 are both doubles exactly, so their
  // quotient, rounded once by the division, is the correctly rounded value
  // from_chars gives (Clinger's fast path), without its general machinery.
  if (!has_exponent && mantissa_digits <= kExactDecimalDigits) {
    std::uint64_t digits = 0;
    for (const char c : body)
      if (c != '.') digits = digits * 10 + static_cast<unsigned>(c - '0');
    const double value = static_cast<double>(digits) / kExactPowersOfTen[mantissa_digits - int_digits];
    return negative ? -value : value;
  }

  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Decimal exponent of the leading nonzero digit decides the direction.
    const std::size_t int_end = point == std::string_view::npos ? int_digits : point;
    const long long lead = first_nonzero < int_end
                               ? static_cast<long long>(int_end - first_nonzero) - 1
                               : -static_cast<long long>(first_nonzero - int_end);
    value = (lead + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace ofd
