// Record numbering on a real server database, both engines, including draws from two
// processes at once.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/databases.h"
#include "core/installation_settings.h"
#include "core/local_config.h"
#include "store/installation_key.h"
#include "store/record_ids.h"
#include "store_site.h"

namespace vexra::store {
namespace {

namespace db = platform::db;
using testing::StoreSite;

class RecordIds : public StoreSite {
 protected:
  // Inserts the single COUNTERS row. counters_row() reads it back, and at(0) throws if there is no
  // row.
  void counters(const Fields& fields) { insert("COUNTERS", fields); }
  db::Row counters_row() { return rows("COUNTERS").rows.at(0); }
};

// Each draw adds one to the kind's counter and returns the trimmed prefix followed by the new
// number. SUBID 41 gives "SUB42" and leaves 42 stored. " TRK " is trimmed to "TRK". An empty
// prefix, or a kind such as TASK with no prefix column, gives the bare number.
TEST_P(RecordIds, EveryKindDrawsPrefixAndNextNumber) {
  counters({{"SUBID", 41},     {"SUBPREFIX", "SUB"},     {"TRACKID", 0},     {"TRACKPREFIX", " TRK "},
            {"ATTACHID", 9},   {"ATTACHPREFIX", "ATT"},  {"RECEIPTID", 5},   {"RECEIPTPREFIX", ""},
            {"TRACKOUTID", 1}, {"TRACKOUTPREFIX", "TO"}, {"ERRORID", 7},     {"ERRORPREFIX", "ERR"},
            {"TASKID", 3},     {"CHASEID", 0},           {"CHASEPREFIX", "CH"}, {"WEBRECID", 2},
            {"WEBRECPREFIX", "WR"}, {"RESULTID", 99},    {"RESULTPREFIX", "RES"}});
  struct Case {
    const char* kind;
    const char* reference;
    const char* prefix;
    int counter_after;
  } cases[] = {
      {"SUB", "SUB42", "SUB", 42},    {"track", "TRK1", "TRK", 1},      {"Attach", "ATT10", "ATT", 10},
      {"RECEIPT", "6", "", 6},        {"TRACKOUT", "TO2", "TO", 2},     {"ERROR", "ERR8", "ERR", 8},
      {"TASK", "4", "", 4},           {"CHASE", "CH1", "CH", 1},        {"WEBREC", "WR3", "WR", 3},
      {"RESULT", "RES100", "RES", 100},
  };
  for (const auto& c : cases) {
    auto id = GetRecID(f.server, c.kind);
    ASSERT_TRUE(id.ok()) << c.kind << ": " << id.error().message;
    EXPECT_EQ(*id, c.reference) << c.kind;
    auto pc = GetVexraPrefix(f.server, c.kind);
    ASSERT_TRUE(pc.ok()) << c.kind;
    // GetVexraPrefix reports the trimmed prefix and the counter as it stands after the draw.
    EXPECT_EQ(pc->prefix, c.prefix) << c.kind;
    EXPECT_EQ(pc->counter, c.counter_after) << c.kind;
  }
  EXPECT_EQ(error_lines("GETRECID"), 0) << f.daily_log();

  // An unknown kind draws nothing and changes nothing.
  auto before = counters_row();
  // An unknown kind fails and logs one GETRECID line. The loop below checks, column by column,
  // that the row is unchanged.
  auto foo = GetRecID(f.server, "FOO");
  EXPECT_FALSE(foo.ok());
  EXPECT_EQ(error_lines("GETRECID:"), 1);
  auto after = counters_row();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before.at(i), after.at(i)) << before.names()[i];
}

// The prefix is stored exactly as given but trimmed when drawn: "  LGP " gives "LGP1". An empty
// prefix counts as success and leaves the stored one alone. A kind with no prefix column is
// refused.
TEST_P(RecordIds, PrefixChangesApplyToLaterDraws) {
  counters({{"SUBID", 0}, {"SUBPREFIX", "SUB"}, {"TASKID", 0}});
  ASSERT_TRUE(SetVexraPrefix(f.server, "sub", "  LGP ").ok());
  EXPECT_EQ(counters_row().text("SUBPREFIX"), "  LGP ") << "stored exactly as given";
  EXPECT_EQ(GetRecID(f.server, "SUB").value_or("?"), "LGP1");
  EXPECT_TRUE(SetVexraPrefix(f.server, "SUB", "").ok());
  EXPECT_EQ(counters_row().text("SUBPREFIX"), "  LGP ") << "an empty prefix changes nothing";
  EXPECT_FALSE(SetVexraPrefix(f.server, "TASK", "T").ok()) << "TASK has no prefix column";
}

TEST_P(RecordIds, BrokenRowsNeverHandOutAReference) {
  // No row at all.
  EXPECT_FALSE(GetRecID(f.server, "SUB").ok());
  EXPECT_FALSE(GetVexraPrefix(f.server, "SUB").ok());
  EXPECT_FALSE(SetVexraPrefix(f.server, "SUB", "X").ok());
  EXPECT_TRUE(rows("COUNTERS").empty());

  // A counter without a value is refused and stays as it was; a prefix without one gives the
  // bare number and the draw still counts.
  counters({{"SUBID", nullptr}, {"SUBPREFIX", "SUB"}, {"RESULTID", 4}, {"RESULTPREFIX", nullptr},
            {"ERRORID", 2147483647}, {"ERRORPREFIX", "E"}});
  // Counts only the lines added from here on.
  int before = error_lines("GETRECID:");
  EXPECT_FALSE(GetRecID(f.server, "SUB").ok());
  EXPECT_TRUE(counters_row().is_null("SUBID"));
  // 2147483647 is the largest 32-bit int, so adding one would overflow and the draw is refused.
  EXPECT_FALSE(GetRecID(f.server, "ERROR").ok()) << "a counter at its limit cannot grow";
  // A Null prefix gives the bare number, "5", and the draw still counts.
  EXPECT_EQ(GetRecID(f.server, "RESULT").value_or("?"), "5");
  EXPECT_EQ(counters_row().integer("RESULTID"), 5);
  // Three lines: the Null counter, the counter at its limit, and the Null prefix, even though that
  // draw succeeded.
  EXPECT_EQ(error_lines("GETRECID:") - before, 3);
}

// The installation's key is made where the row holds none, however the none is written (no
// value, or only white space: a copy cleared by hand), and kept from then on; a key that would
// read back empty is never handed out.
TEST_P(RecordIds, InstallationKeyIsMadeWhereNoneIsAndKept) {
  // Needs a COUNTERS row; the key is kept in its MAILIDKEY column.
  counters({{"SUBID", 0}});
  const auto key = [&] { return installation_key(f.server); };
  auto first = key();
  ASSERT_TRUE(first.ok()) << first.error().message;
  // A key is 32 characters long.
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(key().value_or("?"), *first) << "kept";

  std::set<std::string> made{*first};
  // Blanks the stored key with each form of "none" in turn. Each must yield a new 32-character
  // key, unlike all earlier ones, written back to the row and returned again on the next read.
  for (const platform::db::Value& none : std::vector<platform::db::Value>{nullptr, "", "   ", "\t", "\r\n\t "}) {
    const std::string shown = none.is_null() ? "NULL" : "\"" + none.as_text() + "\"";
    SCOPED_TRACE(shown);
    run("COUNTERS", "UPDATE {T} SET \"MAILIDKEY\" = ?", {none});
    auto made_now = key();
    ASSERT_TRUE(made_now.ok()) << made_now.error().message;
    EXPECT_EQ(made_now->size(), 32u) << *made_now;
    EXPECT_TRUE(made.insert(*made_now).second) << "a new key";
    EXPECT_EQ(counters_row().text("MAILIDKEY"), *made_now);
    EXPECT_EQ(key().value_or("?"), *made_now);
  }
}

// Draws n references of kind SUB in a process of its own and writes them to `out`.
[[noreturn]] void draw_in_child(const testing::ServerFixture& f, int n, const std::filesystem::path& out) {
  // The child sets up its own server from the fixture's environment and program file and loads
  // settings, config and start-up itself. It works through that server rather than the forked one.
  testing::TestEnv env;
  app::Server s(env);
  s.environment = f.server.environment;
  s.program_file = f.server.program_file;
  int status = 1;
  if (core::LoadInstallationSettings(s).ok() && core::LoadLocalConfig(s).ok() && core::InitVexra(s).ok()) {
    std::ofstream o(out);
    for (int i = 0; i < n; ++i) {
      auto id = GetRecID(s, "SUB");
      // A failed draw is written as a "FAILED" line, so the parent's check that every line starts
      // with "SUB" catches it.
      o << (id.ok() ? *id : "FAILED " + id.error().message) << "\n";
    }
    // Exits 0 only if the file stream is still good after every write.
    status = o ? 0 : 1;
  }
  // By now the stream is out of scope and closed. _exit then ends the child without running the
  // exit handlers or the test framework's teardown it inherited from the parent.
  _exit(status);
}

// Two processes draw 40 SUB references each from one counter at the same time. All 80 must be
// distinct and the counter must end at 80.
TEST_P(RecordIds, ConcurrentDrawsFromTwoProcessesAreUnique) {
  counters({{"SUBID", 0}, {"SUBPREFIX", "SUB"}});
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    pid_t pid = fork();
    // A negative pid means the fork failed.
    ASSERT_GE(pid, 0);
    // draw_in_child never returns, so a child cannot reach the parent's code below.
    if (pid == 0) draw_in_child(f, kEach, f.dir / ("ids" + std::to_string(c)));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Each child must have exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> seen;
  for (int c = 0; c < 2; ++c) {
    std::ifstream in(f.dir / ("ids" + std::to_string(c)));
    for (std::string line; std::getline(in, line);) {
      // rfind at position 0 returns 0 only when the line starts with "SUB".
      EXPECT_EQ(line.rfind("SUB", 0), 0u) << line;
      EXPECT_TRUE(seen.insert(line).second) << "handed out twice: " << line;
    }
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(counters_row().integer("SUBID"), 2 * kEach);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordIds, ::testing::Values(false, true), testing::engine_name);

}  // namespace
}  // namespace vexra::store
