// The UTC calendar: dates and times of instants on both sides of the
// epoch, leap days, and the way back from a calendar date.
#include "base/civil_time.h"

#include <gtest/gtest.h>

namespace ofd::base::civil_time_test {
namespace {

TEST(CivilTime, InstantsToIsoTextsAndBack) {
  struct Row {
    std::int64_t seconds;
    const char* text;
  };
  const Row rows[] = {
      {0, "1970-01-01T00:00:00"},
      {-1, "1969-12-31T23:59:59"},
      {951782400, "2000-02-29T00:00:00"},        // a leap day of a year divisible by 400
      {4107542399, "2100-02-28T23:59:59"},       // 2100 has none
      {1704164645, "2024-01-02T03:04:05"},
      {253402300799, "9999-12-31T23:59:59"},
      {253402300800, "10000-01-01T00:00:00"},    // all the digits of a long year
      {-62135596800, "0001-01-01T00:00:00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(iso_date_time_text(row.seconds), row.text) << row.seconds;
    EXPECT_EQ(iso_date_text(row.seconds), std::string(row.text).substr(0, std::string(row.text).find('T')));
    const CivilTime t = civil_from_seconds(row.seconds);
    EXPECT_EQ(seconds_from_civil(t.year, t.month, t.day, t.hour, t.minute, t.second), row.seconds) << row.text;
  }
}

TEST(CivilTime, MonthLengths) {
  struct Row {
    std::int64_t year;
    int month;
    int days;
  };
  const Row rows[] = {
      {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2023, 4, 30}, {2023, 12, 31}, {2023, 1, 31},
  };
  for (const Row& row : rows) EXPECT_EQ(days_in_month(row.year, row.month), row.days) << row.year << "-" << row.month;
}

}  // namespace
}  // namespace ofd::base::civil_time_test
