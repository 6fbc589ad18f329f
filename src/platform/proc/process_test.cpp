/*
 * Runs real programs through PosixRunner and checks how they end. The tests cover exit codes and
 * signals, each start failure's error code, and deadline kills that reach a grandchild. They also
 * cover shared and split output files, the working folder, and pumping during a wait.
 * split_command_line is checked against a table of lines.
 */
#include "platform/proc/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "support/services.h"

namespace vexra::platform::proc {
namespace {

using std::chrono::milliseconds;
using vexra::testing::read_file;
using vexra::testing::TempDir;

// The runner never uses a shell, so scripts are passed to /bin/sh -c explicitly.
Command sh(const std::string& script) { return Command({"/bin/sh", "-c", script}); }

TEST(PosixRunner, ReturnsExitCodeOrSignal) {
  struct Case {
    std::string script;
    int code;
    int signal;
  } cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 3, 0},
      {"kill -TERM $$", 0, SIGTERM},
  };
  PosixRunner runner;
  // "kill -TERM $$" makes the shell signal itself, so the result has signal SIGTERM and code 0.
  for (const auto& c : cases) {
    auto r = runner.run(sh(c.script));
    ASSERT_TRUE(r.ok()) << c.script << ": " << r.error().message;
    EXPECT_EQ(r->code, c.code) << c.script;
    EXPECT_EQ(r->signal, c.signal) << c.script;
  }
}

TEST(PosixRunner, StartFailuresAreErrors) {
  PosixRunner runner;
  auto missing = runner.run(Command({"vexra-no-such-program-xyz"}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::not_found);
  EXPECT_NE(missing.error().message.find("vexra-no-such-program-xyz"), std::string::npos);

  auto empty = runner.run(Command{});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().code, Errc::invalid_argument);

  TempDir dir;
  // "true" is found through PATH; the missing working folder must be reported before any spawn.
  Command in_missing_dir{{"true"}};
  in_missing_dir.working_dir = dir / "absent";
  auto nodir = runner.run(in_missing_dir);
  ASSERT_FALSE(nodir.ok());
  EXPECT_EQ(nodir.error().code, Errc::not_found);

  Command bad_output{{"true"}};
  // The output file's folder does not exist, so opening it fails and the error is io.
  bad_output.stdout_file = dir / "absent" / "out.txt";
  auto noout = runner.run(bad_output);
  ASSERT_FALSE(noout.ok());
  EXPECT_EQ(noout.error().code, Errc::io);
}

// Reads the state field that follows ") " in /proc/<pid>/stat. rfind is used because the command
// name may itself contain ')'. For example, "1234 (sleep) Z" has close = 11, and line[13] is 'Z'.
// A missing file means the process is gone.
bool gone_or_zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(PosixRunner, DeadlineKillsChildAndGrandchild) {
  TempDir dir;
  auto pidfile = dir / "grandchild.pid";
  // sleep runs in the background while the shell waits on it, so the shell outlives the 500 ms
  // deadline and records the grandchild's pid in the file.
  Command cmd = sh("sleep 30 & echo $! > '" + pidfile.string() + "'; wait");
  cmd.deadline = milliseconds(500);
  auto started = std::chrono::steady_clock::now();
  auto r = PosixRunner().run(cmd);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, Errc::timeout);
  // Far below the 30 s sleep, so passing shows the deadline ended the run.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  pid_t grandchild = std::stoi(read_file(pidfile));
  bool dead = false;
  // A zombie also counts, since the grandchild may be dead but not yet reaped; the loop polls for
  // up to about 100 × 20 ms.
  for (int i = 0; i < 100 && !dead; ++i) {
    dead = gone_or_zombie(grandchild);
    if (!dead) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(dead) << "grandchild " << grandchild << " survived the deadline";
  if (!dead) ::kill(grandchild, SIGKILL);
}

TEST(PosixRunner, CapturesOutputAndUsesWorkingFolder) {
  TempDir dir;
  PosixRunner runner;

  // The expected "out\nerr\n" relies on both streams sharing one descriptor and therefore one
  // offset.
  Command both = sh("echo out; echo err >&2");
  both.stdout_file = dir / "both.txt";
  both.stderr_file = dir / "both.txt";
  ASSERT_TRUE(runner.run(both).ok());
  EXPECT_EQ(read_file(dir / "both.txt"), "out\nerr\n");

  Command split = sh("echo out; echo err >&2");
  split.stdout_file = dir / "out.txt";
  split.stderr_file = dir / "err.txt";
  ASSERT_TRUE(runner.run(split).ok());
  EXPECT_EQ(read_file(dir / "out.txt"), "out\n");
  EXPECT_EQ(read_file(dir / "err.txt"), "err\n");

  // pwd -P prints the physical path, so it is compared with the canonical form of the temporary
  // folder.
  Command pwd{{"pwd", "-P"}};
  pwd.working_dir = dir.path();
  pwd.stdout_file = dir / "pwd.txt";
  ASSERT_TRUE(runner.run(pwd).ok());
  EXPECT_EQ(read_file(dir / "pwd.txt"), std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(PosixRunner, PumpsWhileWaitingAndReturnsWhenChildEnds) {
  int pumps = 0;
  Command cmd = sh("sleep 0.3");
  cmd.pump = [&] { ++pumps; };
  // A 0.3 s child with 20 ms waits gives roughly 15 pumps; the bounds only check that pump ran
  // repeatedly without spinning.
  cmd.pump_interval = milliseconds(20);
  cmd.deadline = milliseconds(20000);
  auto r = PosixRunner().run(cmd);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(r->success());
  EXPECT_GE(pumps, 3);
  EXPECT_LT(pumps, 200);  // bounded waits, not a spin
}

TEST(SplitCommandLine, QuotesGroupWords) {
  struct Case {
    std::string line;
    std::vector<std::string> argv;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  -a\tb ", {"prog", "-a", "b"}},
      {"\"/opt/my tools/run\" --name 'two words'", {"/opt/my tools/run", "--name", "two words"}},
      {"pre\"quoted part\"post", {"prequoted partpost"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog 'it\"s' \"it's\"", {"prog", "it\"s", "it's"}},
      {"prog a|b > c; $HOME", {"prog", "a|b", ">", "c;", "$HOME"}},
  };
  for (const auto& c : cases) {
    auto r = split_command_line(c.line);
    ASSERT_TRUE(r.ok()) << c.line;
    EXPECT_EQ(*r, c.argv) << c.line;
  }
  // An open double quote and an open single quote must both fail as parse errors.
  for (const char* bad : {"prog \"open", "prog 'open"}) {
    auto r = split_command_line(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().code, Errc::parse);
  }
}

}  // namespace
}  // namespace vexra::platform::proc
