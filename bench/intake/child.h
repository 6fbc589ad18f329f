// Runs the server binary as a child on one installation and measures it from outside.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::bench {

struct ChildRun {
  int exit_status = -1;     // -1 when the child did not exit normally
  double wall_seconds = 0;  // fork to reaped
  long peak_rss_kb = 0;     // the child's ru_maxrss
  double user_seconds = 0, system_seconds = 0;
  long minor_faults = 0, major_faults = 0;
  long syscalls = -1;  // counted under perf only; -1 otherwise
  // What the server reports of its databases at exit (VEXRA_COUNT_STATEMENTS); -1 if nothing.
  long long statements = -1, round_trips = -1;
};

// Runs `binary` with RUDDISK=root, USERNAME=scheduler and `args`, its output sent to
// `output_file` so that the terminal does not slow it. With count_syscalls the child runs
// under `perf stat`, which counts its system calls (and slows it a little).
Result<ChildRun> run_child(const std::filesystem::path& binary, const std::filesystem::path& root,
                           const std::vector<std::string>& args, const std::filesystem::path& output_file,
                           bool count_syscalls = false);

}  // namespace vexra::bench
