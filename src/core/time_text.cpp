#include "core/time_text.h"

#include <ctime>

namespace vexra::core {
namespace {

std::tm local_tm(std::chrono::system_clock::time_point tp) {
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

platform::db::DateTime local_datetime(std::chrono::system_clock::time_point tp) {
  const std::tm tm = local_tm(tp);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string format_local(std::chrono::system_clock::time_point tp, const char* fmt) {
  const std::tm tm = local_tm(tp);
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace vexra::core
