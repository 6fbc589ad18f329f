#include "core/status_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/core_fixture.h"

namespace vexra::core {
namespace {

using testing::CoreFixture;

TEST(StatusLog, ErrorLinesAreUpperCasedEverywhereAndRewriteTheCallersText) {
  CoreFixture f;
  f.write_local_config();
  f.server.mail_client.VERBOSE = true;
  f.server.mail_client.LOGFILES = true;
  std::string msg = "cannot open mailbox";
  subLogStatus(f.server, msg, true, true, false);
  EXPECT_EQ(msg, "ER:CANNOT OPEN MAILBOX");
  ASSERT_EQ(f.host.cells.size(), 1u);
  EXPECT_EQ(f.host.cells[0].second, msg);
  ASSERT_EQ(f.server.log.verbose_rows.size(), 1u);
  EXPECT_EQ(f.server.log.verbose_rows[0].first, "05:06:07");
  EXPECT_EQ(f.server.log.verbose_rows[0].second, msg);
  EXPECT_EQ(f.daily_log(),
            "Vexra Server Log File 04/03/2026 05:06:07\n05:06:07\tER:CANNOT OPEN MAILBOX\n");
  EXPECT_EQ(daily_log_path(f.server, f.server.now()).filename(), "VEXRALOG04-03-26.TXT");
}

// The daily log keeps its upper-cased error lines; the terminal gets the same line in its own
// case and never a secret. A database's multi-line message stays one entry.
TEST(StatusLog, TerminalGetsErrorsInTheirCaseOnOneLineWithSecretsHidden) {
  CoreFixture f;
  f.write_local_config();
  f.server.mail_client.VERBOSE = true;
  std::vector<std::string> terminal;
  f.server.log.terminal = [&](const std::string& line) { terminal.push_back(line); };
  add_secret(f.server, "Pa55word");
  add_secret(f.server, "");
  std::string msg = "OpenDBTable:ERROR:  relation \"Newmain\" does not exist\r\nLINE 1: SELECT * FROM x\n   ^\n";
  subLogStatus(f.server, msg, false, true, true);
  log_error_line(f.server, "logon to /srv/Mail/Sub with Pa55word refused");
  log_line(f.server, "plain lines stay off the terminal");
  ASSERT_EQ(terminal.size(), 2u);
  EXPECT_EQ(terminal[0], "ER:OpenDBTable:ERROR:  relation \"Newmain\" does not exist LINE 1: SELECT * FROM x ^");
  EXPECT_EQ(terminal[1], "ER:logon to /srv/Mail/Sub with ******** refused");
  EXPECT_EQ(f.daily_log(),
            "Vexra Server Log File 04/03/2026 05:06:07\n"
            "05:06:07\tER:OPENDBTABLE:ERROR:  RELATION \"NEWMAIN\" DOES NOT EXIST LINE 1: SELECT * FROM X ^\n");
  EXPECT_EQ(f.server.log.verbose_rows[1].second, "ER:LOGON TO /SRV/MAIL/SUB WITH PA55WORD REFUSED");
  tell_terminal(f.server, "Vexra Server Couldnt run\nas it was already running");
  EXPECT_EQ(terminal.back(), "Vexra Server Couldnt run as it was already running");
  add_secret(f.server, "o");  // a short one must not spoil the log
  log_line(f.server, "no secret is looked for in plain lines");
  EXPECT_EQ(f.server.log.verbose_rows[0].second, "no secret is looked for in plain lines");
  // The newest error line as the terminal had it, which plain lines and notes leave alone.
  EXPECT_EQ(f.server.log.last_error, "logon to /srv/Mail/Sub with ******** refused");
}

// A megabyte value from outside keeps only its two ends in the line, cut between characters;
// what follows it in the line is still there.
TEST(StatusLog, AHugeValueLeavesOnlyItsEndsInTheLine) {
  CoreFixture f;
  f.write_local_config();
  f.server.mail_client.VERBOSE = true;
  f.server.mail_client.LOGFILES = true;
  std::string value;
  for (int i = 0; i < 500000; ++i) value += "\xC3\xA9";  // é
  log_line(f.server, "Old ID=" + value + " New ID=X");
  const std::string& line = f.server.log.verbose_rows.at(0).second;
  EXPECT_LE(line.size(), kLineLimit + 64);
  const std::size_t marker = line.find(" ...["), marker_end = line.find("]... ");
  ASSERT_NE(marker, std::string::npos);
  ASSERT_NE(marker_end, std::string::npos);
  EXPECT_EQ(line.rfind("Old ID=\xC3\xA9", 0), 0u);
  EXPECT_EQ(line.substr(line.size() - 9), " New ID=X");
  EXPECT_EQ((marker - 7) % 2, 0u);                                  // whole characters before the cut
  EXPECT_EQ((line.size() - 9 - (marker_end + 5)) % 2, 0u);          // and after it
  const std::string file = f.daily_log();
  EXPECT_NE(file.find(line), std::string::npos);
  EXPECT_LT(file.size(), 2 * kLineLimit);

  const std::string short_one = "Old ID=" + std::string(kLineLimit - 7, 'x');
  log_line(f.server, short_one);
  EXPECT_EQ(f.server.log.verbose_rows.at(0).second, short_one);  // up to the limit, whole
}

TEST(StatusLog, SwitchesDecideWhichOutputsALineReaches) {
  CoreFixture f;
  f.write_local_config();
  // Before the mail-client settings are read, only forced lines reach the file.
  log_line(f.server, "not forced");
  log_line(f.server, "forced", true);
  EXPECT_EQ(f.daily_log(), "Vexra Server Log File 04/03/2026 05:06:07\n05:06:07\tforced\n");
  EXPECT_TRUE(f.server.log.verbose_rows.empty());
  f.server.run.blnTesting = true;
  log_line(f.server, "testing");
  log_line(f.server, "newest");
  ASSERT_EQ(f.server.log.verbose_rows.size(), 2u);
  EXPECT_EQ(f.server.log.verbose_rows[0].second, "newest");
}

TEST(StatusLog, VerboseListKeepsOnlyTheNewestRows) {
  CoreFixture f;
  f.server.run.blnTesting = true;
  const std::size_t limit = StatusLog::kVerboseRowLimit;
  for (std::size_t i = 0; i < limit + 5; ++i) log_line(f.server, "line " + std::to_string(i));
  ASSERT_EQ(f.server.log.verbose_rows.size(), limit);
  EXPECT_EQ(f.server.log.verbose_rows.front().second, "line " + std::to_string(limit + 4));
  EXPECT_EQ(f.server.log.verbose_rows.back().second, "line 5");
}

TEST(StatusLog, EmptyServerFolderUsesProgramFolder) {
  CoreFixture f;
  log_line(f.server, "line", true);
  EXPECT_TRUE(std::filesystem::exists(f.dir / "bin" / "VEXRALOG04-03-26.TXT"));
  subAppendErrorLog(f.server, "OpenDBTable", nullptr, "detail");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "bin" / "ErrorLog.txt"));
}

// The file stays open for the run: a new day, or a file removed meanwhile, must still get a
// file of its own with its header.
TEST(StatusLog, DailyFileFollowsTheDateAndSurvivesItsRemoval) {
  CoreFixture f;
  f.write_local_config();
  log_line(f.server, "one", true);
  log_line(f.server, "two", true);
  EXPECT_EQ(f.daily_log(), "Vexra Server Log File 04/03/2026 05:06:07\n05:06:07\tone\n05:06:07\ttwo\n");

  std::filesystem::remove(daily_log_path(f.server, f.server.now()));
  log_line(f.server, "after removal", true);
  EXPECT_EQ(f.daily_log(), "Vexra Server Log File 04/03/2026 05:06:07\n05:06:07\tafter removal\n");

  const auto today = daily_log_path(f.server, f.server.now());
  f.env.time += std::chrono::hours(24);
  log_line(f.server, "next day", true);
  const auto tomorrow = daily_log_path(f.server, f.server.now());
  ASSERT_NE(today, tomorrow);
  EXPECT_EQ(testing::read_file(tomorrow), "Vexra Server Log File 05/03/2026 05:06:07\n05:06:07\tnext day\n");
  EXPECT_EQ(testing::read_file(today), "Vexra Server Log File 04/03/2026 05:06:07\n05:06:07\tafter removal\n");
}

// Every line reaches the file as it is logged, in order, with the day's header: a process
// killed right after keeps them all. A new day's file gets only its own lines.
TEST(StatusLog, LinesReachTheFileAsTheyAreLogged) {
  CoreFixture f;
  f.write_local_config();
  const std::string header = "Vexra Server Log File 04/03/2026 05:06:07\n";
  log_line(f.server, "one", true);
  EXPECT_EQ(f.daily_log(), header + "05:06:07\tone\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    log_line(f.server, "two", true);
    log_error_line(f.server, "bad", true);
    log_line(f.server, "three", true);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(f.daily_log(), header + "05:06:07\tone\n05:06:07\ttwo\n05:06:07\tER:BAD\n05:06:07\tthree\n");

  const auto today = daily_log_path(f.server, f.server.now());
  log_line(f.server, "late", true);
  f.env.time += std::chrono::hours(24);
  log_line(f.server, "next day", true);
  EXPECT_NE(testing::read_file(today).find("\tlate\n"), std::string::npos);
  EXPECT_EQ(testing::read_file(daily_log_path(f.server, f.server.now())),
            "Vexra Server Log File 05/03/2026 05:06:07\n05:06:07\tnext day\n");
}

TEST(ErrorLogFile, FieldsAreQuotedAndApostrophesDoubled) {
  CoreFixture f;
  f.write_local_config();
  subAppendErrorLog(f.server, "OpenDBTable", nullptr, "O'Brien's table");
  Error e(Errc::missing_table, "no table 'X'");
  subAppendErrorLog(f.server, "fnDoesFieldExist", &e, "d");
  std::string text = testing::read_file(f.central() / "ErrorLog.txt");
  auto first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first.substr(0, 20), "'04/03/26 05:06:07',");
  EXPECT_NE(first.find(",'OpenDBTable','O''Brien''s table','0','Not an error'"), std::string::npos);
  EXPECT_NE(text.find("'fnDoesFieldExist','d','7','no table ''X'''"), std::string::npos);
}

TEST(VerboseList, SaveListWritesEveryRowToTheServerFolder) {
  CoreFixture f;
  f.write_local_config();
  f.server.run.blnTesting = true;
  log_line(f.server, "one");
  log_line(f.server, "two");
  auto p = save_verbose_list(f.server);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->filename(), "VEXRA-REPORT05-06-07.TXT");
  EXPECT_EQ(testing::read_file(*p), "05:06:07,two\n05:06:07,one\n");
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "File saved as " + p->string());
}

}  // namespace
}  // namespace vexra::core
