/*
 * Checks the text forms built from stored dates, including padding and the midnight rule, and
 * checks that a clock reading converted to a stored date formats the same as the reading formatted
 * directly.
 */
#include "core/time_text.h"

#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace vexra::core {
namespace {

using platform::db::DateTime;

TEST(TimeText, StoredDateForms) {
  const DateTime afternoon{2024, 3, 5, 14, 7, 9};
  const DateTime midnight{2024, 12, 31, 0, 0, 0};
  EXPECT_EQ(day_month_year(afternoon), "05/03/2024");
  EXPECT_EQ(day_month_year(afternoon, '-'), "05-03-2024");
  EXPECT_EQ(long_stamp(afternoon), "05/03/2024 14:07:09");
  EXPECT_EQ(long_stamp(midnight), "31/12/2024 00:00:00");
  EXPECT_EQ(general_date(afternoon), "05/03/2024 14:07:09");
  EXPECT_EQ(general_date(midnight), "31/12/2024");  // midnight is a date alone
  EXPECT_EQ(general_date(DateTime{2024, 1, 1, 0, 0, 1}), "01/01/2024 00:00:01");
  // A three-digit year is padded to four digits.
  EXPECT_EQ(general_date(DateTime{987, 1, 2, 0, 0, 0}), "02/01/0987");
  EXPECT_EQ(hhnnss(0, 5, 9), "00:05:09");
}

TEST(TimeText, LocalDateTimeReadsTheLocalClock) {
  // The added 999 ms must not carry into the next second: the expected value keeps the seconds of
  // the fixture's time.
  const auto tp = testing::fixed_time() + std::chrono::milliseconds(999);
  EXPECT_EQ(local_datetime(tp), (DateTime{2026, 3, 4, 5, 6, 7}));  // seconds are not rounded up
  // Both routes to the long stamp must agree for the same reading.
  EXPECT_EQ(long_stamp(local_datetime(tp)), long_stamp(tp));
}

}  // namespace
}  // namespace vexra::core
