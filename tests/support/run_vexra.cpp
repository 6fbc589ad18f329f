#include "support/run_vexra.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vexra::testing {

int run_vexra(const std::filesystem::path& root, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("RUDDISK", root.c_str(), 1);
    setenv("USERNAME", "scheduler", 1);
    std::vector<char*> argv{const_cast<char*>(VEXRA_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VEXRA_BIN, argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vexra::testing
