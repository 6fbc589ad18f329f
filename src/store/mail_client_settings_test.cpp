/*
 * Tests LoadMailClientSettings with a fresh StoreFixture for each case. load writes the local
 * configuration, writes MAILCLIENT.INI when one is given, runs the loader and returns a copy of
 * the resulting settings. The checks cover the defaults with no file, how keys, separators and
 * values are parsed line by line, which inputs put a loader error in the daily log, and that start
 * commands reach only the console's mailbox copies.
 */
#include "store/mail_client_settings.h"

#include <gtest/gtest.h>

#include "support/store_fixture.h"

namespace vexra::store {
namespace {

using testing::StoreFixture;

// A null ini writes no file, which tests the no-file path.
MailClientSettings load(StoreFixture& f, const std::string* ini) {
  f.write_local_config();
  if (ini) testing::write_file(f.local() / "MAILCLIENT.INI", *ini);
  LoadMailClientSettings(f.server);
  return f.server.mail_client;
}

TEST(MailClientSettings, DefaultsWithoutAFile) {
  StoreFixture f;
  auto m = load(f, nullptr);
  EXPECT_EQ(m.CLIENTNAME, "OUTLOOK-DEFAULT");
  EXPECT_EQ(m.ATTACHLONGNAME, 0x3707001E);
  EXPECT_EQ(m.SENDEREMAIL, 0x0C1F001E);
  EXPECT_EQ(m.FIRSTMAIL, 1);
  EXPECT_TRUE(m.CHECKSPOOLER && m.RUNDELIVERY && m.UNIQUEGUID && m.VERBOSE && m.LOGFILES && m.SMTP && m.DELETE_);
  EXPECT_FALSE(m.HIDESPOOLER || m.SINGLEPROFILE || m.FILEMESSAGES);
  EXPECT_TRUE(m.SUBINIT.empty() && m.INTERNETMAIL.empty() && m.NAMESTYLE.empty());
  // No file must log no error, since a missing file is not a failure.
  EXPECT_EQ(f.daily_log().find("ER:"), std::string::npos);
}

// CHECKSPOOLER is parsed as a number, not through to_bool, so TRUE reads as 0 and turns it off,
// while -1 and &H10 leave it on.
TEST(MailClientSettings, LinesAndValues) {
  struct Case {
    std::string ini;
    std::function<bool(const MailClientSettings&)> check;
    // Whether the daily log must hold an error from the loader for this input.
    bool reports_error;
  } cases[] = {
      {"   [logfiles]=false  \n", [](auto& m) { return !m.LOGFILES; }, false},
      {"[SMTP] FALSE\n", [](auto& m) { return !m.SMTP; }, false},
      {"[SMTP]:FALSE\n", [](auto& m) { return !m.SMTP; }, false},
      // A key counts only at the start of its line.
      {"x[SMTP]=FALSE\n", [](auto& m) { return m.SMTP; }, false},
      {"*[VERBOSE]=FALSE\n", [](auto& m) { return m.VERBOSE; }, false},
      {"[CHECKSPOOLER]=TRUE\n", [](auto& m) { return !m.CHECKSPOOLER; }, false},
      {"[CHECKSPOOLER]=-1\n", [](auto& m) { return m.CHECKSPOOLER; }, false},
      {"[CHECKSPOOLER]=&H10\n", [](auto& m) { return m.CHECKSPOOLER; }, false},
      {"[VERBOSE]=YES\n", [](auto& m) { return m.VERBOSE; }, true},
      {"[VERBOSE]=FALSE\n[VERBOSE]=TRUE\n", [](auto& m) { return m.VERBOSE; }, false},
      {"[ATTACHLONGNAME]=0\n", [](auto& m) { return m.ATTACHLONGNAME == 0x3707001E; }, false},
      {"[ATTACHLONGNAME]=&H3001001E\n", [](auto& m) { return m.ATTACHLONGNAME == 0x3001001E; }, false},
      {"[FIRSTMAIL]=99999\n", [](auto& m) { return m.FIRSTMAIL == 1; }, true},
      // Commands keep their case: file names are case-sensitive.
      {"[SUBINIT]=/opt/Fetch Mail.sh --Now\n", [](auto& m) { return m.SUBINIT == "/opt/Fetch Mail.sh --Now"; }, false},
      {"[namestyle]=duplicate\n", [](auto& m) { return m.NAMESTYLE == "DUPLICATE"; }, false},
      {"[DELETE]=0\r\n[FILEMESSAGES]=1\r\n", [](auto& m) { return !m.DELETE_ && m.FILEMESSAGES; }, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own fixture, so settings and log lines from one case cannot carry into
    // the next.
    StoreFixture f;
    auto m = load(f, &c.ini);
    EXPECT_TRUE(c.check(m)) << c.ini;
    EXPECT_EQ(f.daily_log().find("ER:LOADMAILCLIENTSETTINGS") != std::string::npos, c.reports_error) << c.ini;
  }
}

TEST(MailClientSettings, StartCommandsGoToTheConsoleCopies) {
  StoreFixture f;
  // The starred TRACKINIT line is a comment, so that copy stays empty; the INFOINIT line uses a
  // space as its separator.
  std::string ini = "[subinit]=/opt/Fetch Mail.sh --Subs\n*[TRACKINIT]=/opt/ignored\n[INFOINIT] /opt/Info.sh\n";
  load(f, &ini);
  const auto& console = f.server.store.console_mailboxes;
  EXPECT_EQ(console.SUBMISSIONS.StartCommand, "/opt/Fetch Mail.sh --Subs");
  EXPECT_EQ(console.TRACKING.StartCommand, "");
  EXPECT_EQ(console.INFORMATION.StartCommand, "/opt/Info.sh");
  // The loader leaves the working mailbox copies untouched.
  EXPECT_EQ(f.server.store.working_mailboxes.SUBMISSIONS.StartCommand, "");
}

}  // namespace
}  // namespace vexra::store
