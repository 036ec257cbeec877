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
#include <cmath>
#include <system_error>

namespace ofd {

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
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

}  // namespace ofd
