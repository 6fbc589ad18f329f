/*
 * Gives the system clock's current time as PosixEnv's time now.
 */
#include "platform/env/posix_env.h"

namespace vexra::platform {

std::chrono::system_clock::time_point PosixEnv::now() { return std::chrono::system_clock::now(); }

}  // namespace vexra::platform
