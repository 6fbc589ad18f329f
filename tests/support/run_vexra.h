// Runs the built server binary on an installation, as the scheduler would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexra::testing {

// Runs the binary with RUDDISK=root and USERNAME=scheduler and the arguments given; returns
// its exit status, or -1 when it did not exit normally.
int run_vexra(const std::filesystem::path& root, const std::vector<std::string>& args);

}  // namespace vexra::testing
