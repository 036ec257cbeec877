// The proleptic Gregorian calendar in UTC, and the ISO 8601 texts of an
// instant. Done here rather than through timegm/gmtime, so that results do
// not depend on the C library's range of time_t or on the process's time
// zone. Instants are signed 64-bit seconds since 1970-01-01T00:00:00 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace ofd::base {

bool is_leap_year(std::int64_t year);

// The days of `month` (1 to 12) in `year`.
int days_in_month(std::int64_t year, int month);

// Whether year, month and day name a day of the calendar from 0001-01-01
// on: month 1 to 12, day 1 to its month's days. Year 0 is none, as the
// XML Schema date types have none.
bool is_calendar_date(std::int64_t year, int month, int day);

// Days from 1970-01-01 to a calendar date; the fields are taken as given
// (the caller checks their ranges).
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// Seconds since the epoch of a UTC calendar date and time, the fields taken
// as given.
std::int64_t seconds_from_civil(std::int64_t year, int month, int day, int hour, int minute, int second);

struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The UTC calendar date and time of an instant.
CivilTime civil_from_seconds(std::int64_t seconds);

// "YYYY-MM-DD" and "YYYY-MM-DDThh:mm:ss" of an instant in UTC (no zone
// letter); years beyond 9999 print with all their digits.
std::string iso_date_text(std::int64_t seconds);
std::string iso_date_time_text(std::int64_t seconds);

}  // namespace ofd::base
