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
};

// Runs `binary` with RUDDISK=root, USERNAME=scheduler and `args`, its output sent to
// `output_file` so that the terminal does not slow it.
Result<ChildRun> run_child(const std::filesystem::path& binary, const std::filesystem::path& root,
                           const std::vector<std::string>& args, const std::filesystem::path& output_file);

}  // namespace vexra::bench
