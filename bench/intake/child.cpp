/*
 * Launches the server binary as a child process and measures it from outside. The environment,
 * argument vectors and output file are all built before fork, so the child only redirects its
 * stdout and stderr into that file and execs, either directly or under perf stat. The parent reaps
 * the child with wait4 to get its resource usage. Afterwards it reads perf's output for the
 * syscall count and scans the child's output file for the statement and round-trip line.
 */
#include "child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace vexra::bench {

Result<ChildRun> run_child(const std::filesystem::path& binary, const std::filesystem::path& root,
                           const std::vector<std::string>& args, const std::filesystem::path& output_file,
                           bool count_syscalls) {
  // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
  std::vector<std::string> env_strings{"RUDDISK=" + root.string(), "USERNAME=scheduler",
                                       "VEXRA_COUNT_STATEMENTS=1"};
  // The parent's environment is copied except RUDDISK and USERNAME, so the values set above are
  // the only ones the child sees.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "RUDDISK=", 8) != 0 && std::strncmp(*e, "USERNAME=", 9) != 0) env_strings.emplace_back(*e);
  }
  std::vector<char*> envp;
  // These pointers point into env_strings, which stays unchanged and alive until after execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = binary.string();
  const std::string perf_file = output_file.string() + ".perf";
  std::vector<std::string> arg_strings{bin};
  if (count_syscalls) {
    // Under perf, the real binary follows "--". perf writes comma-separated counts to perf_file,
    // and the path actually exec'd becomes /usr/bin/perf.
    arg_strings = {"perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-o", perf_file, "--", binary.string()};
    bin = "/usr/bin/perf";
  }
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // O_CLOEXEC closes this descriptor at exec. The dup2 copies on 1 and 2 do not carry the flag, so
  // the child keeps only those.
  int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return Error{Errc::io, "cannot open " + output_file.string() + ": " + std::strerror(errno)};

  // Timing starts before fork, so wall time includes fork and exec.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    ::close(out);
    return Error{Errc::io, std::string("cannot fork: ") + std::strerror(errno)};
  }
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(bin.c_str(), argv.data(), envp.data());
    // Reached only if execve failed, giving exit status 127. _exit skips flushing the stdio
    // buffers copied from the parent.
    _exit(127);
  }
  ::close(out);
  int status = 0;
  struct rusage usage {};
  pid_t got;
  // Retried when a signal interrupts the wait.
  do {
    got = wait4(pid, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Error{Errc::io, std::string("cannot wait for the server: ") + std::strerror(errno)};
  ChildRun run;
  run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child killed by a signal records -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_rss_kb = usage.ru_maxrss;
  run.user_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
  run.system_seconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  run.minor_faults = usage.ru_minflt;
  run.major_faults = usage.ru_majflt;
  std::string line;
  if (count_syscalls) {
    std::ifstream perf(perf_file);
    while (std::getline(perf, line))
      if (line.find("raw_syscalls:sys_enter") != std::string::npos) run.syscalls = std::atol(line.c_str());
  }
  std::ifstream out_text(output_file);
  while (std::getline(out_text, line)) {
    long long s = 0, r = 0;
    // If the line appears more than once, the last one wins.
    if (std::sscanf(line.c_str(), "statements %lld round trips %lld", &s, &r) == 2) {
      run.statements = s;
      run.round_trips = r;
    }
  }
  return run;
}

}  // namespace vexra::bench
