#include "support/run_vexra.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vexra::testing {

pid_t spawn_vexra(const std::filesystem::path& root, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  setenv("RUDDISK", root.c_str(), 1);
  setenv("USERNAME", "scheduler", 1);
  std::vector<char*> argv{const_cast<char*>(VEXRA_BIN)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(VEXRA_BIN, argv.data());
  _exit(127);
}

int wait_vexra(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_vexra(const std::filesystem::path& root, const std::vector<std::string>& args) {
  pid_t pid = spawn_vexra(root, args);
  return pid < 0 ? -1 : wait_vexra(pid);
}

}  // namespace vexra::testing
