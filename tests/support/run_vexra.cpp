/*
 * Starts the server binary as a child process with a fixed environment, and can capture what it
 * writes. spawn_with forks; the child points its standard output and error at the descriptors
 * given, sets RUDDISK and USERNAME, and replaces itself with VEXRA_BIN. run_vexra waits for the
 * child at once, spawn_vexra leaves the waiting to the caller, and run_vexra_captured sends both
 * streams to two temporary files that it reads back once the child has exited. wait_vexra turns
 * everything except a normal exit into -1.
 */
#include "support/run_vexra.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vexra::testing {

namespace {

// Forks the binary; the child's standard output and error go to the descriptors given (when
// not negative).
pid_t spawn_with(const std::filesystem::path& root, const std::vector<std::string>& args, int out_fd, int err_fd) {
  pid_t pid = fork();
  // Only the parent returns here, with the child's pid, or with -1 when fork failed.
  if (pid != 0) return pid < 0 ? -1 : pid;
  if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
  if (err_fd >= 0) dup2(err_fd, STDERR_FILENO);
  // The child changes only its own environment, so the test process keeps its own settings.
  setenv("RUDDISK", root.c_str(), 1);
  setenv("USERNAME", "scheduler", 1);
  // argv[0] is the binary's path; the const_casts only satisfy execv's signature, and execv does
  // not write through them.
  std::vector<char*> argv{const_cast<char*>(VEXRA_BIN)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(VEXRA_BIN, argv.data());
  // This line runs only when execv failed; _exit skips the atexit handlers and stdio buffers
  // copied from the parent.
  _exit(127);
}

std::string read_all(int fd) {
  std::string text;
  // The child wrote through the same open file, so the offset sits at its end; without this rewind
  // nothing would be read.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

}  // namespace

pid_t spawn_vexra(const std::filesystem::path& root, const std::vector<std::string>& args) {
  return spawn_with(root, args, -1, -1);
}

VexraRun run_vexra_captured(const std::filesystem::path& root, const std::vector<std::string>& args) {
  VexraRun run;
  char out_name[] = "/tmp/vexra-out.XXXXXX";
  char err_name[] = "/tmp/vexra-err.XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  // When either file cannot be made, the run keeps status -1 and empty output.
  if (out_fd >= 0 && err_fd >= 0) {
    pid_t pid = spawn_with(root, args, out_fd, err_fd);
    // Waiting first means the child has finished writing before the files are read.
    run.status = pid < 0 ? -1 : wait_vexra(pid);
    run.out = read_all(out_fd);
    run.err = read_all(err_fd);
  }
  for (auto [fd, name] : {std::pair{out_fd, out_name}, std::pair{err_fd, err_name}}) {
    if (fd >= 0) close(fd);
    unlink(name);
  }
  return run;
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
