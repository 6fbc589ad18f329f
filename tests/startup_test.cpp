// The built binary run as a scheduler would run it, against a scratch installation: the exit
// status it ends with and what it says on standard error.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/instance_lock.h"
#include "fixtures/sample_maildir_site.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sql.h"
#include "platform/db/sqlite_connection.h"
#include "site.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The arguments of a normal unattended run: the CHECKSUBS job with END=AUTO. Most tests below pass
// these unchanged and vary only the installation.
const std::vector<std::string> kCheckSubs = {"[START=CHECKSUBS]", "[END=AUTO]"};

// A scratch installation that owns its temporary folder, runs the built binary against that
// folder's root, and reads back what the run left behind: the daily logs, VEXRA.INI and the SQLite
// server database.
struct Installation {
  TempDir dir;
  // A bare installation (no mail account), or the sample one on Maildir mailboxes.
  explicit Installation(bool sample = false, bool with_server_db = true) {
    // Both branches return a Status. A constructor cannot return it, so a failure is turned into
    // an exception that fails the test that made the installation.
    Status st = ok_status();
    if (sample) {
      st = testing::make_sample_maildir_site(dir.path());
    } else {
      tools::SiteOptions o;
      o.root = dir.path();
      o.manager_password = "manager";
      st = tools::create_site(o);
    }
    if (!st.ok()) throw std::runtime_error(st.error().message);
    // Removing data/Vexra.mdb after creation leaves a site that is complete except for its server
    // database.
    if (!with_server_db) fs::remove(dir / "data" / "Vexra.mdb");
  }
  // run gives only the exit status. run_captured also gives standard output and standard error, as
  // status, out and err.
  int run(const std::vector<std::string>& args) { return testing::run_vexra(dir.path(), args); }
  testing::VexraRun run_captured(const std::vector<std::string>& args) {
    return testing::run_vexra_captured(dir.path(), args);
  }
  // Joins every regular file in the central folder whose name begins with VEXRALOG; rfind with
  // position 0 is a prefix test. The order of several logs follows directory_iterator, which is
  // unspecified, so ordering checks only hold within one log.
  std::string log() {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir / "central")) {
      if (e.path().filename().string().rfind("VEXRALOG", 0) == 0 && e.is_regular_file()) all += read_file(e.path());
    }
    return all;
  }
  // Gives the first "key = value" line of VEXRA.INI another value.
  void set_ini_value(const std::string& key, const std::string& value) {
    std::string ini = read_file(dir / "VEXRA.INI");
    // A plain substring search. The first "key = " anywhere in the file is taken, even when it
    // ends a longer key. ASSERT_NE in a void helper returns from the helper and fails the test.
    const auto at = ini.find(key + " = ");
    ASSERT_NE(at, std::string::npos) << key;
    // Replaces up to the next newline. If the line is the last one and has no newline, find gives
    // npos, and replace clamps the count to the end of the text.
    ini.replace(at, ini.find('\n', at) - at, key + " = " + value);
    write_file(dir / "VEXRA.INI", ini);
  }
  // Runs one SQL statement against the server database of this installation. Any failure to open
  // it or to run the statement fails the calling test.
  void server_db(const std::string& sql) {
    auto db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
    ASSERT_TRUE(db.ok()) << db.error().message;
    auto r = (*db)->execute(sql);
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
};

// Gives npos when the text is absent, so callers check for npos before they compare two positions
// for order.
size_t pos(const std::string& text, const std::string& what) { return text.find(what); }

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Today's daily log name, as the program names it.
std::string todays_log_name() {
  // Uses local time and the pattern dd-mm-yy. The name is worked out when called, so it matches
  // the program's log only if both fall on the same day.
  std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "VEXRALOG%d-%m-%y.TXT", std::localtime(&now));
  return buf;
}

TEST(Startup, CheckSubsRunLogsStartUpInOrderAndEnds) {
  Installation inst(true);
  EXPECT_EQ(inst.run(kCheckSubs), 0);
  std::string log = inst.log();
  auto a = pos(log, "Starting for user:scheduler");
  auto b = pos(log, "Vexra Server Running from command line:CHECKSUBS");
  // Both lines must be present before their positions are compared; otherwise EXPECT_LT would
  // compare npos.
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(b, std::string::npos) << log;
  EXPECT_LT(a, b);
  // The log must begin with its header line, before any start-up line.
  EXPECT_EQ(log.rfind("Vexra Server Log File ", 0), 0u);
}

// A START value names its job in any case; one that names no job ends the run before it
// touches anything, naming the jobs there are.
TEST(Startup, StartValuesCompareWithoutCaseAndAnUnknownOneIsFatal) {
  Installation inst(true);
  // Lower-case job and END values are accepted, and the logged command line keeps the case as
  // given.
  EXPECT_EQ(inst.run({"[START=checksubs]", "[END=auto]"}), 0);
  std::string log = inst.log();
  EXPECT_TRUE(contains(log, "Vexra Server Running from command line:checksubs")) << log;
  EXPECT_TRUE(contains(log, "Starting a check for Submissions")) << "the job ran";
  // CLOSE.DAT is written by the manual start, as the manual-start test shows, so its absence means
  // this run was not taken for one.
  EXPECT_FALSE(fs::exists(inst.dir / "local" / "CLOSE.DAT"));

  // CHECKSUB is only a prefix of CHECKSUBS and is refused. Standard error lists the jobs, and the
  // log records the same line in upper case.
  auto bad = inst.run_captured({"[START=CHECKSUB]", "[END=AUTO]"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(contains(bad.err, "ER:MAIN:[START=CHECKSUB] names no job; the jobs are CHECKSUBS, CHECKALL,")) << bad.err;
  EXPECT_TRUE(contains(inst.log(), "ER:MAIN:[START=CHECKSUB] NAMES NO JOB"));
  // The trailing newline is needed because the earlier run in this same log already wrote
  // "...command line:checksubs". Without it a prefix match could hide a run that was not refused.
  EXPECT_EQ(pos(inst.log(), "Vexra Server Running from command line:CHECKSUB\n"), std::string::npos);
}

TEST(Startup, SecondInstanceIsRefused) {
  Installation inst;
  // The test process holds the lock on the installation's vexra.lock, so the binary finds another
  // instance running.
  auto lock = core::InstanceLock::acquire(inst.dir / "vexra.lock");
  ASSERT_TRUE(lock.ok());
  auto run = inst.run_captured(kCheckSubs);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Vexra Server Couldnt run as it was already running\n");
  std::string log = inst.log();
  EXPECT_NE(pos(log, "Vexra Server Couldnt run as it was already running"), std::string::npos) << log;
  // A refused run writes its refusal to the log but never reaches the line that names the command
  // line.
  EXPECT_EQ(pos(log, "Running from command line"), std::string::npos);
}

// Two workstations: each its own configuration folder, one server folder between them.
TEST(Startup, SecondConfigurationOnTheSameServerFolderIsRefused) {
  Installation inst(true);
  TempDir other;
  // The second configuration folder holds only a copy of RUDPATW.CFG, which names the first
  // installation's central folder as its server folder.
  fs::copy_file(inst.dir / "RUDPATW.CFG", other.path() / "RUDPATW.CFG");
  // The lock is taken in the shared server folder, so it is seen whichever configuration folder
  // the run starts from.
  auto lock = core::InstanceLock::acquire(inst.dir / "central" / "vexra.lock");
  ASSERT_TRUE(lock.ok());
  auto run = testing::run_vexra_captured(other.path(), kCheckSubs);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "Vexra Server Couldnt run as it was already running\n");
  EXPECT_EQ(pos(inst.log(), "Starting a check for Submissions"), std::string::npos) << "the job ran";
}

// Option names are read in any case; anything else on the command line ends the run at once
// with status 1, before it writes anything: a typo must never become a manual start, which
// waits for an operator until the scheduler kills it.
TEST(Startup, OptionNamesInAnyCaseAndAnythingElseEndsWithOne) {
  Installation inst(true);
  // Option names in mixed case are accepted, including LOGFILES.
  EXPECT_EQ(inst.run({"[start=CHECKSUBS]", "[End=AUTO]", "[logFiles=TRUE]"}), 0);
  std::string log = inst.log();
  EXPECT_TRUE(contains(log, "Vexra Server Running from command line:CHECKSUBS")) << log;
  EXPECT_TRUE(contains(log, "Starting a check for Submissions")) << "the job ran";

  // Each case pairs an argument list with the fragment that standard error must quote: the
  // offending word and the reason it is refused.
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what standard error quotes
  } cases[] = {
      {{"[STRAT=CHECKSUBS]", "[END=AUTO]"}, "\"[STRAT=CHECKSUBS]\", and STRAT is no option"},
      {{"[END=AUTO]", "[Colour=blue]"}, "\"[Colour=blue]\", and COLOUR is no option"},
      {{"START=CHECKSUBS", "[END=AUTO]"}, "\"START=CHECKSUBS\", which is not an option"},
      {{"--start=CHECKSUBS"}, "\"--start=CHECKSUBS\", which is not an option"},
      {{"[START=CHECKSUBS", "[END=AUTO]"}, "\"[START=CHECKSUBS\", an option without its closing \"]\""},
      {{"[START]"}, "\"[START]\", which is not written [NAME=value]"},
      {{"[START=CHECKSUBS]now"}, "\"now\" after [START=CHECKSUBS], which is not an option"},
      {{"[START=CHECKSUBS]", "x"}, "\"x\", which is not an option"},
  };
  // Taken after the good run, so the later comparison covers only the refused runs.
  const std::string before = inst.log();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto run = inst.run_captured(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("vexra: the command line holds " + c.named + "; the options are [START=job] [END=AUTO] "
                            "[DATASET=name]",
                            0),
              0u)
        << run.err;
    EXPECT_TRUE(contains(run.err, "[LOGFILES=FALSE], names in any case")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(inst.log(), before) << "nothing is written";
  EXPECT_FALSE(fs::exists(inst.dir / "local" / "CLOSE.DAT"));
}

// No option at all is the manual start. Here its console cannot listen, so nobody can sign in.
TEST(Startup, NoOptionsIsTheManualStart) {
  Installation inst;
  std::string ini = read_file(inst.dir / "VEXRA.INI");
  // The appended console section asks for port 99999, which is out of range, so the manual start
  // cannot listen and ends with status 3.
  write_file(inst.dir / "VEXRA.INI", ini + "\n[console]\nListen = 127.0.0.1:99999\n");
  auto run = inst.run_captured({});
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(contains(run.err, "Console:\"127.0.0.1:99999\" is not a host:port address")) << run.err;
  std::string close = read_file(inst.dir / "local" / "CLOSE.DAT");
  // The manual start still writes CLOSE.DAT, and its "Command Line ==" line has nothing after it,
  // since no option was given.
  EXPECT_NE(close.find("\nCommand Line ==\n"), std::string::npos) << close;
}

// Each bad configuration ends with status 1 and one line on standard error saying what is
// wrong and where, as it stands (paths in their own case).
TEST(Startup, BadConfigurationEndsWithOneAndSaysWhatAndWhere) {
  // Each case changes a fresh installation, then builds the expected text from that installation's
  // root, because the messages quote absolute paths.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> arrange;
    std::function<std::string(const fs::path&)> said;
  } cases[] = {
      {"no configuration file", [](const fs::path& d) { fs::remove(d / "RUDPATW.CFG"); },
       [](const fs::path& d) {
         return "Configuration File " + (d / "RUDPATW.CFG").string() +
                " Missing An unattended run writes no default; make the installation as \"Installing for a "
                "council\" in the README says";
       }},
      {"server folder missing",
       [](const fs::path& d) {
         std::string cfg = read_file(d / "RUDPATW.CFG");
         // Changes the first occurrence of the central path in RUDPATW.CFG to "Central". On a
         // case-sensitive filesystem that folder does not exist, and the message must show the
         // path in the case it was written in.
         cfg.replace(cfg.find((d / "central").string()), (d / "central").string().size(), (d / "Central").string());
         write_file(d / "RUDPATW.CFG", cfg);
       },
       [](const fs::path& d) {
         return "the server folder " + (d / "Central").string() + " (line 2 of " + (d / "RUDPATW.CFG").string() +
                ") is not a folder that exists";
       }},
      {"daily log not writable", [](const fs::path& d) { fs::create_directories(d / "central" / todays_log_name()); },
       [](const fs::path& d) {
         return "the daily log " + (d / "central" / todays_log_name()).string() + " cannot be written";
       }},
      {"section without its bracket",
       [](const fs::path& d) { write_file(d / "VEXRA.INI", "[site]\nOrganisationName = X\n[account Submissions\n"); },
       [](const fs::path& d) {
         return (d / "VEXRA.INI").string() + " line 3: the section name has no closing \"]\"";
       }},
      {"mistyped key",
       [](const fs::path& d) { write_file(d / "VEXRA.INI", "[site]\nOrganisationName = X\n[account Submissions]\nStorUrl = imap://h/\n"); },
       [](const fs::path& d) {
         return (d / "VEXRA.INI").string() +
                " line 4: \"StorUrl\" is not a setting of [account Submissions]; its settings are StoreUrl, Login,";
       }},
      {"server database missing", [](const fs::path& d) { fs::remove(d / "data" / "Vexra.mdb"); },
       [](const fs::path&) { return std::string("Main Vexra Database Missing"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    c.arrange(inst.dir.path());
    auto run = inst.run_captured(kCheckSubs);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.said(inst.dir.path()))) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Checked apart from the loop: after the missing-configuration failure, no default RUDPATW.CFG
  // may have been written.
  Installation inst;
  fs::remove(inst.dir / "RUDPATW.CFG");
  EXPECT_EQ(inst.run(kCheckSubs), 1);
  EXPECT_FALSE(fs::exists(inst.dir / "RUDPATW.CFG")) << "an unattended run writes no default";
}

TEST(Startup, HelpAndVersionAnswerAndWriteNothing) {
  TempDir empty;
  // --help answers even when START is also given, and it needs no installation; the folder is
  // empty.
  auto help = testing::run_vexra_captured(empty.path(), {"[START=CHECKSUBS]", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vexra", 0), 0u) << help.out;
  EXPECT_TRUE(contains(help.out, "CHECKSUBS, CHECKALL"));
  EXPECT_TRUE(contains(help.out, "4  the job ran but could not reach a mailbox, a database or the mail server"));
  EXPECT_TRUE(contains(help.out, "\"Installing for a council\""));
  EXPECT_EQ(help.err, "");
  auto version = testing::run_vexra_captured(empty.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  // VEXRA_VERSION is joined to the literals by string-literal concatenation, so it must be a
  // string-literal macro.
  EXPECT_EQ(version.out, "vexra " VEXRA_VERSION "\n");
  // Covers both runs: neither --help nor --version may create anything in the folder.
  EXPECT_TRUE(fs::is_empty(empty.path())) << "nothing may be written";
}

TEST(Startup, LogfilesFalseKeepsOnlyForcedLines) {
  Installation inst;
  // The exit status is not checked here. "Starting for user:" still reaches the log while the
  // command-line line is left out.
  inst.run({"[START=CHECKSUBS]", "[END=AUTO]", "[LOGFILES=FALSE]"});
  std::string log = inst.log();
  EXPECT_NE(pos(log, "Starting for user:"), std::string::npos);
  EXPECT_EQ(pos(log, "Running from command line"), std::string::npos) << log;
}

// Points the SUBMISSIONS mail profile at the user Nobody, so the mailbox logon fails.
const char* const kNoSuchProfile =
    "UPDATE \"EMAILSETTINGS\" SET \"EMAILUSERNAME\" = 'Nobody' WHERE \"MAILTYPE\" = 'SUBMISSIONS'";

// A mailbox the check cannot log on to, or a mail server the receipts cannot reach: the job
// ran, the failure is logged as before ("InBox Check Aborted"), and the status is 4.
TEST(Startup, JobThatCannotReachWhatItNeedsEndsWithFour) {
  struct Case {
    const char* what;
    std::function<void(Installation&)> arrange;
    const char* said;
  } cases[] = {
      {"profile names no account", [](Installation& i) { i.server_db(kNoSuchProfile); }, "logon to \"Nobody\" failed"},
      {"IMAP server down", [](Installation& i) { i.set_ini_value("StoreUrl", "imap://127.0.0.1:9/"); },
       "logon to \"Submissions\" failed"},
      {"mail server down for the receipts",
       [](Installation& i) {
         i.set_ini_value("TransportUrl", "smtp://127.0.0.1:9");
         // One sample mail in the Submissions Maildir gives the check something to acknowledge, so
         // it has to reach the unreachable SMTP server for the receipt.
         ASSERT_TRUE(tools::write_sample_mails(i.dir / "mail" / "submissions", 1).ok());
       },
       "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst(true);
    c.arrange(inst);
    auto run = inst.run_captured(kCheckSubs);
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(contains(run.err, c.said)) << run.err;
  }
  // Checked separately: the failed logon leaves exactly one ERRORLOG row with the action 'InBox
  // Check Aborted'.
  Installation inst(true);
  inst.server_db(kNoSuchProfile);
  EXPECT_EQ(inst.run(kCheckSubs), 4);
  auto db = platform::db::open_sqlite(inst.dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(db.ok());
  auto aborted = (*db)->query("SELECT * FROM \"ERRORLOG\" WHERE \"ERRORACTION\" = 'InBox Check Aborted'");
  ASSERT_TRUE(aborted.ok());
  EXPECT_EQ(aborted->size(), 1u);
}

// A refused password on the real IMAP server: status 4, and the password is never printed.
TEST(Startup, WrongImapPasswordEndsWithFourWithoutShowingIt) {
  auto imap = testing::make_imap_account();
  // make_imap_account gives nothing when no test IMAP account is set up, and the test is then
  // skipped.
  if (!imap) GTEST_SKIP() << "IMAP not configured";
  TempDir dir;
  tools::SiteOptions o;
  o.root = dir.path();
  o.manager_password = "manager";
  // Receipts go to a local Maildir outbox, so only the IMAP logon can fail.
  o.extra_ini = "[account Submissions]\nStoreUrl = " + imap->url + "\nLogin = " + imap->user +
                "\nTransportUrl = maildir://" + (dir / "outbox").string() + "\nDefault = yes\n";
  ASSERT_TRUE(tools::create_site(o).ok());
  ASSERT_TRUE(tools::seed_sample_settings(o).ok());
  auto db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(db.ok());
  // There is no WHERE clause, so every mail profile gets the wrong password. The test then checks
  // that standard error never quotes it.
  ASSERT_TRUE((*db)->execute("UPDATE \"EMAILSETTINGS\" SET \"EMAILPASSWORD\" = 'Wr0ngSecret'").ok());
  auto run = testing::run_vexra_captured(dir.path(), kCheckSubs);
  EXPECT_EQ(run.status, 4);
  EXPECT_TRUE(contains(run.err, "logon to \"Submissions\" failed")) << run.err;
  EXPECT_FALSE(contains(run.err, "Wr0ngSecret")) << run.err;
}

// Old installations gain ATTACHLOG.DOCTYPE at start-up, before any attachment is logged.
TEST(Startup, UpkeepGivesTheAttachmentLogItsDocumentType) {
  Installation inst;
  // Dropping the column makes the database look like an old installation. The run's status is not
  // checked; only the restored column is.
  inst.server_db("ALTER TABLE \"ATTACHLOG\" DROP COLUMN \"DOCTYPE\"");
  inst.run(kCheckSubs);
  auto db = platform::db::open_sqlite(inst.dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE((*db)->query("SELECT \"DOCTYPE\" FROM \"ATTACHLOG\"").ok());
}

// A PostgreSQL database without the server's tables was never made for this server: the
// question whether to go on is answered No in an unattended run, and nothing is made.
TEST(Startup, SqlDatabaseWithoutServerTablesEndsTheRun) {
  auto pg = testing::PgDatabase::create();
  if (!pg) GTEST_SKIP() << "PostgreSQL not configured";
  TempDir dir;
  tools::SiteOptions o;
  o.root = dir.path();
  o.manager_password = "manager";
  o.pg_conninfo = pg->conninfo();
  // create_site builds the server's tables in PostgreSQL, with names ending in -VEXRA.
  ASSERT_TRUE(tools::create_site(o).ok());
  platform::db::PgOptions po;
  po.conninfo = pg->conninfo();
  auto conn = platform::db::open_pg(po);
  ASSERT_TRUE(conn.ok());
  auto tables = (*conn)->query("SELECT tablename AS t FROM pg_tables WHERE tablename LIKE '%-VEXRA'");
  ASSERT_TRUE(tables.ok());
  // There must be tables to drop; otherwise the test would prove nothing.
  ASSERT_FALSE(tables->empty());
  for (const auto& t : *tables) {
    // quote_ident is needed because the table names contain a hyphen.
    ASSERT_TRUE((*conn)->execute("DROP TABLE " + platform::db::quote_ident(t.text("t"))).ok());
  }
  auto run = testing::run_vexra_captured(dir.path(), kCheckSubs);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "The SQL database you have connected to, is not populated for Vexra Server")) << run.err;
  // Queried again after the run, to show the unattended run answered No and made no table.
  auto after = (*conn)->query("SELECT tablename AS t FROM pg_tables WHERE tablename LIKE '%-VEXRA'");
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after->empty()) << "no server table may be made in it";
}

}  // namespace
}  // namespace vexra
