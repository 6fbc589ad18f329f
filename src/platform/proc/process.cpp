/*
 * Runs a Command as a child process and reports how it ended. PosixRunner::run checks argv, opens
 * any output files and builds the spawn setup. That setup gives the child its own process group,
 * an empty signal mask and default handling for common signals. It then merges the environment and
 * calls posix_spawnp. wait_for polls a pidfd, or sleeps in short steps, until the child ends; it
 * calls pump between waits and kills the whole group when the deadline passes. find_program
 * separately searches PATH.
 */
#include "platform/proc/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace vexra::platform::proc {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string errno_text(int err) { return std::strerror(err); }

// Owns one descriptor and closes it when destroyed; -1 means none. Copying is deleted, so exactly
// one object closes each descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

Result<int> open_output(const std::filesystem::path& p) {
  // O_CLOEXEC keeps the parent's copy out of the child; the child still gets the file through the
  // dup2 file action, since dup2 clears close-on-exec on the new descriptor. The 0644 mode is then
  // narrowed by the umask.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error(Errc::io, "cannot open output file " + p.string() + ": " + errno_text(errno));
  return fd;
}

// An exit sets only code and a signal sets only signal; the other field stays 0.
ExitStatus decode(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) s.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}

// Without WNOHANG, waitpid returns only the pid or -1, so the loop repeats only after EINTR.
Result<ExitStatus> reap_blocking(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return decode(status);
    if (r < 0 && errno != EINTR) return Error(Errc::io, "waiting for process failed: " + errno_text(errno));
  }
}

// Returns -1 when the build has no pidfd_open or the call fails; wait_for then falls back to timed
// sleeps.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits for the child; the pidfd makes poll() wake the moment it ends, so the loop only
// turns when a pump is due or the deadline comes.
Result<ExitStatus> wait_for(pid_t pid, const Command& cmd) {
  const auto start = Clock::now();
  Fd pidfd(open_pidfd(pid));
  for (;;) {
    int status = 0;
    // Checked before every wait, so a child that has already ended is reaped without waiting
    // again, including right after poll wakes.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return decode(status);
    if (r < 0 && errno != EINTR) return Error(Errc::io, "waiting for process failed: " + errno_text(errno));

    std::optional<milliseconds> wait;
    // The interval is clamped to at least 1 ms, because a poll timeout of 0 returns at once and
    // the loop would spin.
    if (cmd.pump) wait = std::max(cmd.pump_interval, milliseconds(1));
    if (cmd.deadline) {
      // For example, with a 500 ms deadline and 480 ms elapsed, left is 20, so the wait becomes
      // min(100, 20) = 20 ms.
      auto left = *cmd.deadline - std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      if (left <= milliseconds(0)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ignore_failure(reap_blocking(pid), "reaped only so that no zombie is left; the timeout goes back");
        return Error(Errc::timeout, cmd.argv.front() + " did not end within " +
                                        std::to_string(cmd.deadline->count()) +
                                        " ms; its process group was killed");
      }
      wait = wait ? std::min(*wait, left) : left;
    }

    if (pidfd.get() >= 0) {
      pollfd p{pidfd.get(), POLLIN, 0};
      // A timeout of -1 blocks until the pidfd becomes readable, which happens when the child
      // ends. A return of 0 (timeout) or EINTR falls through to the pump and another waitpid.
      int rc = ::poll(&p, 1, wait ? static_cast<int>(wait->count()) : -1);
      if (rc < 0 && errno != EINTR) return Error(Errc::io, "waiting for process failed: " + errno_text(errno));
    } else if (!wait) {
      // There is no pidfd, no pump and no deadline, so a plain blocking wait is all that is
      // needed.
      return reap_blocking(pid);
    } else {
      // Kernels without pidfd: short sleeps are the only way to honour pump and deadline.
      std::this_thread::sleep_for(std::min(*wait, milliseconds(20)));
    }
    // pump can run once more after the child ends, because the exit is only noticed by the next
    // waitpid.
    if (cmd.pump) cmd.pump();
  }
}

}  // namespace

Result<ExitStatus> PosixRunner::run(const Command& cmd) {
  // This is checked before any file is opened, so an empty command leaves nothing behind.
  if (cmd.argv.empty() || cmd.argv.front().empty())
    return Error(Errc::invalid_argument, "no program named to start");
  const std::string& prog = cmd.argv.front();

  SpawnSetup setup;
  // The parent's copies must stay open until posix_spawnp has run the dup2 actions; they close
  // when run returns.
  std::optional<Fd> out, err;
  if (!cmd.stdout_file.empty()) {
    auto fd = open_output(cmd.stdout_file);
    VEXRA_TRY(fd);
    out.emplace(*fd);
    posix_spawn_file_actions_adddup2(&setup.actions, out->get(), STDOUT_FILENO);
  }
  if (!cmd.stderr_file.empty()) {
    // One descriptor is used for both streams so they share one file offset. Two separate O_TRUNC
    // opens would give two offsets, and the streams would overwrite each other.
    if (out && cmd.stderr_file == cmd.stdout_file) {
      posix_spawn_file_actions_adddup2(&setup.actions, out->get(), STDERR_FILENO);
    } else {
      auto fd = open_output(cmd.stderr_file);
      VEXRA_TRY(fd);
      err.emplace(*fd);
      posix_spawn_file_actions_adddup2(&setup.actions, err->get(), STDERR_FILENO);
    }
  }
  if (!cmd.working_dir.empty()) {
    std::error_code ec;
    // A missing folder, or any error while checking it, gives not_found here instead of a less
    // specific spawn failure.
    if (!std::filesystem::is_directory(cmd.working_dir, ec))
      return Error(Errc::not_found, "cannot start " + prog + ": working folder " +
                                        cmd.working_dir.string() + " does not exist");
    posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.working_dir.c_str());
  }

  // Own process group (so a deadline reaches grandchildren too), clean signal state.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Signals the parent ignores would otherwise stay ignored in the child across exec; SETSIGDEF
  // restores default handling for these.
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);

  std::vector<char*> argv;
  argv.reserve(cmd.argv.size() + 1);
  // These pointers refer to cmd's strings, which live until the spawn call returns.
  for (const auto& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    // The key includes the '=': "PATH=/bin" gives "PATH=", which matches the override "PATH=/x"
    // but not "PATHX=1". An entry without '=' gives an empty key, which every override matches.
    std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& o : cmd.env) replaced = replaced || o.compare(0, key.size(), key) == 0;
    if (!replaced) env_store.push_back(std::move(entry));
  }
  // Overrides are appended after the inherited entries they did not replace.
  for (const auto& o : cmd.env) env_store.push_back(o);
  std::vector<char*> envp;
  envp.reserve(env_store.size() + 1);
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH when prog has no '/'. Its result is an error number, not a value
  // left in errno.
  int rc = ::posix_spawnp(&pid, prog.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) {
    Errc code = (rc == ENOENT || rc == ENOTDIR) ? Errc::not_found : Errc::io;
    return Error(code, "cannot start " + prog + ": " + errno_text(rc));
  }
  return wait_for(pid, cmd);
}

// Empty elements of PATH are skipped. The loop condition start <= size also visits the element
// after a trailing ':'.
std::filesystem::path find_program(const std::string& argv0) {
  namespace fs = std::filesystem;
  if (argv0.empty()) return {};
  // Anything containing a '/' is checked as given, with no PATH search.
  if (argv0.find('/') != std::string::npos) return ::access(argv0.c_str(), X_OK) == 0 ? fs::path(argv0) : fs::path();
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path dir = p.substr(start, end - start);
    if (!dir.empty()) {
      fs::path cand = dir / argv0;
      std::error_code ec;
      // A searchable folder also passes the X_OK check, hence the is_directory test.
      if (::access(cand.c_str(), X_OK) == 0 && !fs::is_directory(cand, ec)) return cand;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace vexra::platform::proc
