// Text forms of times as the logs and files use them (local time).
#pragma once

#include <chrono>
#include <string>

namespace vexra::core {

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

}  // namespace vexra::core
