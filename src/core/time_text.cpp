#include "core/time_text.h"

#include <ctime>

namespace vexra::core {

std::string format_local(std::chrono::system_clock::time_point tp, const char* fmt) {
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace vexra::core
