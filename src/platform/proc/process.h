// Starting other programs and waiting for them. A program is named by an argv vector and
// started directly (posix_spawn), never through a shell, in a process group of its own so
// that a deadline can end it together with everything it started.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::proc {

struct Command {
  Command() = default;
  explicit Command(std::vector<std::string> args) : argv(std::move(args)) {}

  // argv[0] names the program; without a "/" it is looked up in PATH.
  std::vector<std::string> argv;
  std::filesystem::path working_dir;   // empty: the caller's current folder
  std::filesystem::path stdout_file;   // empty: inherited; else created or truncated
  std::filesystem::path stderr_file;   // empty: inherited; equal to stdout_file: one file for both
  // "NAME=value" entries that replace or add to this process's environment for the child.
  std::vector<std::string> env;
  // No value: wait as long as it takes. Past the deadline the whole process group is killed.
  std::optional<std::chrono::milliseconds> deadline;
  // Called between bounded waits so a host can keep serving events while the child runs.
  std::function<void()> pump;
  std::chrono::milliseconds pump_interval{100};
};

struct ExitStatus {
  int code = 0;     // exit code when the program exited
  int signal = 0;   // the signal that ended it, 0 when it exited
  bool success() const { return signal == 0 && code == 0; }
};

// Starts and waits. Errors: invalid_argument (empty argv), not_found (no such program or
// working folder), io (any other start failure, output file not writable), timeout (the
// deadline passed; the group was killed and reaped).
class Runner {
 public:
  virtual ~Runner() = default;
  virtual Result<ExitStatus> run(const Command& cmd) = 0;
};

// The real one: posix_spawn, pidfd/poll waits (no busy polling).
class PosixRunner : public Runner {
 public:
  Result<ExitStatus> run(const Command& cmd) override;
};

// The program's path when argv0 names one on PATH (or is a path to an executable); empty
// when there is none.
std::filesystem::path find_program(const std::string& argv0);

// Splits a command line held in a setting into argv the way a user expects: blanks separate
// words, double or single quotes group words (the quotes themselves are dropped, and quoted
// and unquoted parts of one word join). No escapes and no other shell syntax: "|", ">", "$"
// are plain characters. An unclosed quote is a parse error.
Result<std::vector<std::string>> split_command_line(std::string_view line);

}  // namespace vexra::platform::proc
