// Private to this folder: runs a program from an argv (no shell) in its own process group
// and kills the whole group when it overruns. Meant to be folded into platform::proc.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::sheet::detail {

struct RunSpec {
  std::vector<std::string> argv;                 // argv[0] is a path or a name on PATH
  std::vector<std::string> env_overrides;        // "NAME=value", over the current environment
  std::filesystem::path output;                  // stdout and stderr go here ("" = /dev/null)
  std::chrono::milliseconds timeout{120000};
};

// The exit status (0..255). Errc::timeout when the deadline passed (the group is killed),
// Errc::unsupported when the program cannot be started.
Result<int> run_with_deadline(const RunSpec& spec);

// The program's path when argv0 names one on PATH (or is a path to an executable).
std::filesystem::path find_program(const std::string& argv0);

}  // namespace vexra::platform::sheet::detail
