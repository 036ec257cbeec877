// Civil-calendar arithmetic in the proleptic Gregorian calendar, done here
// rather than through timegm/gmtime so that results do not depend on the C
// library's range of time_t or on the process's time zone.
#include "sign/common/sign_time.h"

#include <fmt/format.h>

namespace ofd::sign {

namespace {

// Days from 1970-01-01 to the given date (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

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

std::int64_t seconds_from_utc(std::int64_t year, int month, int day, int hour, int minute,
                              int second) {
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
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
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  // A leap second (:60) is as impossible here as "%S" makes it elsewhere.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return seconds_from_utc(year, month, day, hour, minute, second);
}

std::string format_cert_date(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  if (seconds % 86400 < 0) --days;
  // civil_from_days (H. Hinnant).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

}  // namespace ofd::sign
