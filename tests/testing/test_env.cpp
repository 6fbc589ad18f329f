/*
 * Builds fixed_time(), the local time at which a TestEnv's clock starts.
 */
#include "testing/test_env.h"

#include <ctime>

namespace vexra::testing {

std::chrono::system_clock::time_point fixed_time() {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  // tm_mon counts from zero and tm_year from 1900; tm_isdst -1 lets mktime decide whether daylight
  // saving applies.
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace vexra::testing
