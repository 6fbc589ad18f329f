// Clock readings in local time: as stored dates, and in the text forms the logs and files use.
#pragma once

#include <chrono>
#include <string>

#include "platform/db/value.h"

namespace vexra::core {

// The local time of a clock reading at second precision, as stored.
platform::db::DateTime local_datetime(std::chrono::system_clock::time_point tp);

// strftime-style format applied to the local time of tp.
std::string format_local(std::chrono::system_clock::time_point tp, const char* fmt);

inline std::string hhnnss(std::chrono::system_clock::time_point tp) { return format_local(tp, "%H:%M:%S"); }
// "dd/mm/yyyy hh:nn:ss"
inline std::string long_stamp(std::chrono::system_clock::time_point tp) {
  return format_local(tp, "%d/%m/%Y %H:%M:%S");
}
// "dd/mm/yy hh:nn:ss"
inline std::string short_stamp(std::chrono::system_clock::time_point tp) {
  return format_local(tp, "%d/%m/%y %H:%M:%S");
}

// The same forms of a stored date.
// "dd/mm/yyyy", with `separator` between the parts.
std::string day_month_year(const platform::db::DateTime& d, char separator = '/');
// "hh:nn:ss"
std::string hhnnss(long hours, long minutes, long seconds);
// "dd/mm/yyyy hh:nn:ss"
std::string long_stamp(const platform::db::DateTime& d);
// The general form: "dd/mm/yyyy", followed by " hh:nn:ss" unless the time is midnight.
std::string general_date(const platform::db::DateTime& d);

}  // namespace vexra::core
