// Runs the built server binary on an installation, as the scheduler would.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexra::testing {

// Runs the binary with RUDDISK=root and USERNAME=scheduler and the arguments given; returns
// its exit status, or -1 when it did not exit normally.
int run_vexra(const std::filesystem::path& root, const std::vector<std::string>& args);

// A run with what it wrote on its standard output and standard error.
struct VexraRun {
  int status = -1;
  std::string out, err;
};

// run_vexra with the output of the run kept.
VexraRun run_vexra_captured(const std::filesystem::path& root, const std::vector<std::string>& args);

// Starts the binary as run_vexra does without waiting for it: its pid, or -1.
pid_t spawn_vexra(const std::filesystem::path& root, const std::vector<std::string>& args);

// Waits for a child started by spawn_vexra: its exit status, -1 when it did not exit
// normally (killed by a signal).
int wait_vexra(pid_t pid);

}  // namespace vexra::testing
