// Signing times and certificate dates on the UTC calendar of base/.
#include "sign/common/sign_time.h"

#include "base/civil_time.h"

namespace ofd::sign {

namespace {

int two_digits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

}  // namespace

std::string take_digits(std::string_view text, std::size_t n) {
  std::string out;
  for (char c : text) {
    if (out.size() >= n) break;
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::optional<std::int64_t> parse_sign_time(std::string_view text) {
  const std::string d = take_digits(text, 14);
  if (d.size() < 14) return std::nullopt;
  const std::int64_t year = two_digits(d, 0) * 100 + two_digits(d, 2);
  const int month = two_digits(d, 4);
  const int day = two_digits(d, 6);
  const int hour = two_digits(d, 8);
  const int minute = two_digits(d, 10);
  const int second = two_digits(d, 12);
  if (month < 1 || month > 12 || day < 1 || day > base::days_in_month(year, month)) return std::nullopt;
  // A leap second (:60) is as impossible here as "%S" makes it elsewhere.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return base::seconds_from_civil(year, month, day, hour, minute, second);
}

std::string format_cert_date(std::int64_t seconds) { return base::iso_date_text(seconds); }

}  // namespace ofd::sign
