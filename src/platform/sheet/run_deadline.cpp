/*
 * Starts a program without a shell, in a new process group, with stdin from /dev/null and stdout
 * and stderr in one file, then polls it with waitpid at growing intervals. At the deadline, or
 * when waiting fails, the whole group is killed and an error is returned. After a normal finish
 * the group is killed too, so helpers left behind go with it. find_program resolves argv[0] before
 * anything is started.
 */
#include "platform/sheet/run_deadline.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vexra::platform::sheet::detail {

namespace fs = std::filesystem;

// A name with a slash is checked as given. A bare name is tried in each PATH directory in order,
// and the first executable that is not a directory wins. An empty result means not found.
fs::path find_program(const std::string& argv0) {
  if (argv0.empty()) return {};
  if (argv0.find('/') != std::string::npos)
    return ::access(argv0.c_str(), X_OK) == 0 ? fs::path(argv0) : fs::path();
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= bound lets the segment after the last colon be tried. Empty segments, as in "/a::/b",
  // are skipped rather than meaning the current folder.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path dir = p.substr(start, end - start);
    if (!dir.empty()) {
      fs::path cand = dir / argv0;
      if (::access(cand.c_str(), X_OK) == 0 && !fs::is_directory(cand)) return cand;
    }
    start = end + 1;
  }
  return {};
}

Result<int> run_with_deadline(const RunSpec& spec) {
  if (spec.argv.empty()) return Error(Errc::invalid_argument, "no program to run");
  fs::path prog = find_program(spec.argv[0]);
  if (prog.empty()) return Error(Errc::unsupported, spec.argv[0] + " is not installed");

  std::vector<char*> argv;
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    // The key keeps its '=', so an override "PATH=..." replaces PATH but not PATHX.
    std::string key = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const auto& o : spec.env_overrides)
      if (o.compare(0, key.size(), key) == 0) overridden = true;
    if (!overridden) env_store.push_back(std::move(entry));
  }
  // Overrides go after the kept entries, so each overridden variable appears once, with its new
  // value.
  for (const auto& o : spec.env_overrides) env_store.push_back(o);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  std::string out = spec.output.empty() ? "/dev/null" : spec.output.string();
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // stderr is duplicated from the stdout just opened, so both write to one file.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // Its own process group, so that helpers it starts die with it at the deadline.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, prog.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error(Errc::unsupported, "cannot start " + prog.string() + ": " + std::strerror(rc));

  auto deadline = std::chrono::steady_clock::now() + spec.timeout;
  auto pause = std::chrono::milliseconds(5);
  int status = 0;
  for (;;) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    // -pid addresses the group, whose id equals the child's pid because of setpgroup 0.
    if (w < 0 && errno != EINTR) {
      ::kill(-pid, SIGKILL);
      return Error(Errc::internal, std::string("waiting for ") + prog.string() + ": " + std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      // Reap the killed child so it does not stay a zombie; retried only when interrupted.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return Error(Errc::timeout, prog.string() + " did not finish within " +
                                      std::to_string(spec.timeout.count()) + " ms and was stopped");
    }
    std::this_thread::sleep_for(pause);
    // The wait between polls doubles up to 100 ms (5, 10, 20, 40, 80, 100, 100 ...), so short runs
    // are seen quickly and long ones cost few wakeups.
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
  // Helpers left behind in its group go too.
  ::kill(-pid, SIGKILL);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Example: a child ended by SIGTERM (15) gives 143.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace vexra::platform::sheet::detail
