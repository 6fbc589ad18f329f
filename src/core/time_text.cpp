/*
 * Converts system-clock readings to local broken-down time with localtime_r, then either packs
 * them into stored date values or formats them with strftime. The stored-date text forms are built
 * by zero-padding each field, and general_date picks between the date-only and full forms.
 */
#include "core/time_text.h"

#include <ctime>

#include "platform/text/zero_pad.h"

namespace vexra::core {
namespace {

std::tm local_tm(std::chrono::system_clock::time_point tp) {
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  // localtime_r writes into the caller's tm rather than a shared static buffer.
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

platform::db::DateTime local_datetime(std::chrono::system_clock::time_point tp) {
  const std::tm tm = local_tm(tp);
  // tm counts years from 1900 and months from 0, so both are shifted to calendar values.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string format_local(std::chrono::system_clock::time_point tp, const char* fmt) {
  const std::tm tm = local_tm(tp);
  char buf[128];
  // strftime returns 0 when the result does not fit in 128 bytes, and that gives an empty string.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

std::string day_month_year(const platform::db::DateTime& d, char separator) {
  using platform::text::zero_pad;
  // Each field is padded to a fixed width, so day 5 becomes '05' and year 987 becomes '0987'.
  return zero_pad(d.day, 2) + separator + zero_pad(d.month, 2) + separator + zero_pad(d.year, 4);
}

std::string hhnnss(long hours, long minutes, long seconds) {
  using platform::text::zero_pad;
  return zero_pad(hours, 2) + ":" + zero_pad(minutes, 2) + ":" + zero_pad(seconds, 2);
}

std::string long_stamp(const platform::db::DateTime& d) {
  return day_month_year(d) + " " + hhnnss(d.hour, d.minute, d.second);
}

std::string general_date(const platform::db::DateTime& d) {
  // Only an exact 00:00:00 drops the time; one second past midnight keeps the full stamp.
  if (d.hour == 0 && d.minute == 0 && d.second == 0) return day_month_year(d);
  return long_stamp(d);
}

}  // namespace vexra::core
