// What an administrator takes from the repository as it stands: the README's example files,
// quoted word for word and run as they are; the cron lines' retry loop; the installation
// maker's help.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "platform/mailbox/store.h"
#include "sample_mails.h"
#include "site.h"
#include "site_db.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace vexra {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VEXRA_SOURCE_DIR;
const fs::path kMksite = fs::path(VEXRA_BIN).parent_path() / "vexra-mksite";

struct ShellRun {
  int status = -1;
  std::string out;
};

ShellRun run_shell(const std::string& command) {
  ShellRun run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A file as the README shows it: a block indented by four blanks, blank lines left empty.
std::string as_quoted(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    out += (line.empty() ? "" : "    " + line) + "\n";
    start = end + 1;
  }
  return out;
}

TEST(ShippedFiles, ReadmeQuotesTheExampleFilesWordForWord) {
  const std::string readme = testing::read_file(kSource / "README.md");
  for (const char* name : {"examples/accounts.ini", "examples/settings.sql", "examples/copy-as-test.sql"}) {
    const std::string text = testing::read_file(kSource / name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_NE(readme.find("\n" + as_quoted(text) + "\n"), std::string::npos) << name << " is not quoted whole";
  }
}

// The shell each cron line runs, with the program's path replaced.
std::vector<std::string> cron_loops(const std::string& program) {
  std::vector<std::string> loops;
  const std::string text = testing::read_file(kSource / "examples/systemd/vexra.cron");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t open = line.find("sh -c '");
    if (line.empty() || line[0] == '#' || open == std::string::npos) continue;
    const std::string body = line.substr(open + 7, line.rfind('\'') - open - 7);
    loops.push_back(replace_all(body, "/usr/local/bin/vexra", program));
  }
  return loops;
}

// Each line runs its job again on status 2, five runs at most, and ends with the status of
// its last run. A stub stands for the program and sleep returns at once.
TEST(ShippedFiles, CronLinesEndWithTheLastRunsStatus) {
  testing::TempDir dir;
  const fs::path stub = dir / "vexra";
  testing::write_file(stub,
                      "#!/bin/sh\n"
                      "echo run >> \"$STUB_DIR/runs\"\n"
                      "n=$(wc -l < \"$STUB_DIR/runs\")\n"
                      "s=$(sed -n \"${n}p\" \"$STUB_DIR/statuses\")\n"
                      "exit ${s:-0}\n");
  testing::write_file(dir / "bin/sleep", "#!/bin/sh\necho \"$1\" >> \"$STUB_DIR/sleeps\"\n");
  fs::permissions(stub, fs::perms::owner_all);
  fs::permissions(dir / "bin/sleep", fs::perms::owner_all);
  const auto loops = cron_loops(stub.string());
  ASSERT_EQ(loops.size(), 4u);

  struct Case {
    std::string statuses;
    int status, runs, sleeps;
  } cases[] = {
      {"2\n2\n2\n2\n2\n2\n", 2, 5, 4},  // refused every time: reported as refused
      {"2\n0\n", 0, 2, 1},              // done on a retry
      {"2\n2\n4\n", 4, 3, 2},           // a retry that could not reach its server
      {"0\n", 0, 1, 0},
      {"1\n", 1, 1, 0},
  };
  for (const auto& loop : loops) {
    testing::write_file(dir / "loop.sh", loop + "\n");
    for (const auto& c : cases) {
      fs::remove(dir / "runs");
      fs::remove(dir / "sleeps");
      testing::write_file(dir / "statuses", c.statuses);
      const auto run = run_shell("STUB_DIR='" + dir.path().string() + "' PATH='" + (dir / "bin").string() +
                                 "':\"$PATH\" sh '" + (dir / "loop.sh").string() + "'");
      const auto lines = [&](const char* name) {
        const std::string text = fs::exists(dir / name) ? testing::read_file(dir / name) : "";
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      };
      EXPECT_EQ(run.status, c.status) << loop << "\nstatuses " << c.statuses;
      EXPECT_EQ(lines("runs"), c.runs) << loop << "\nstatuses " << c.statuses;
      EXPECT_EQ(lines("sleeps"), c.sleeps) << loop << "\nstatuses " << c.statuses;
    }
  }
}

TEST(ShippedFiles, MksiteHelpIsAnAnswerAndAUsageErrorIsNot) {
  const auto help = run_shell("'" + kMksite.string() + "' --help 2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--mails MAILDIR N"), std::string::npos) << help.out;

  // A word it does not take, or one it lacks, is named on a line of its own before the usage,
  // and nothing is made: a word that begins with "--" is never the folder or the password.
  testing::TempDir dir;
  const std::string d = (dir / "site").string();
  const std::string m = (dir / "mails").string();
  struct Case {
    std::string args;
    std::string named;
  };
  const std::string kControl = "a control character in it (such as a line break, a carriage return or a tab)";
  const std::string kRoot = "\"/\" as FOLDER: an installation is never laid out in the root folder";
  std::vector<Case> cases = {
      Case{"", "no FOLDER and no MANAGER_PASSWORD"},
      Case{d + " pw --unknown", "\"--unknown\", which is not an option"},
      Case{d + " pw --sample --pg", "\"--pg\" without its value"},
      Case{d + " pw --mails /tmp/m", "\"--mails\" without its folder and count"},
      // An option word is never taken for the value before it.
      Case{d + " pw --pg --sample", "\"--pg\" without its value"},
      Case{d + " pw --ini --sample", "\"--ini\" without its value"},
      Case{d + " pw --mails --sample 2", "\"--mails\" without its folder and count"},
      Case{d + " pw --mails " + m + " abc", "\"abc\", which is not a mail count"},
      Case{d + " pw --mails " + m + " -1", "\"-1\", which is not a mail count"},
      Case{d + " --sample", "no MANAGER_PASSWORD"},
      Case{"--sampel secret", "\"--sampel\", which is not an option"},
      Case{"--bogus " + d + " pw", "\"--bogus\", which is not an option"},
      Case{"--sample", "no FOLDER and no MANAGER_PASSWORD"},
      Case{d, "no MANAGER_PASSWORD"},
      Case{d + " pw extra", "\"extra\" after MANAGER_PASSWORD"},
      Case{"'' pw", "an empty FOLDER"},
      Case{"'' pw --sample --mails " + m + " 2", "an empty FOLDER"},
      Case{d + " pw --mails '' 2", "\"--mails\" with an empty folder"},
      Case{"-- '' pw", "an empty FOLDER"},
      // A line break would split the lines of RUDPATW.CFG that name the folder.
      Case{"'" + d + "\n' pw", "a FOLDER that has " + kControl},
      Case{"'" + d + "\r' pw --sample", "a FOLDER that has " + kControl},
      Case{"'" + dir.path().string() + "/a\tb' pw", "a FOLDER that has " + kControl},
      Case{d + " pw --mails '" + m + "\n' 2", "\"--mails\" with a folder that has " + kControl},
      // "$SITE"/ with SITE unset, or a path that comes to it.
      Case{"/ pw", kRoot},
      Case{"// pw --sample", kRoot},
      Case{"/tmp/.. pw", kRoot},
      Case{"-- /./ pw", kRoot}};
  // Each is written a line of its own (Provider.Cfg, VEXRA.INI); the password is never echoed.
  for (const char* control : {"\n", "\r", "\t"}) {
    const std::string pg = std::string("'dbname=vexra") + control + "'";
    const std::string password = std::string("'s3cr") + control + "t'";
    cases.push_back({d + " pw --pg " + pg + " --pg-password s3crt", "\"--pg\" with a value that has " + kControl});
    cases.push_back({d + " pw --pg dbname=vexra --pg-password " + password,
                     "\"--pg-password\" with a value that has " + kControl});
  }
  for (const Case& c : cases) {
    const auto bad = run_shell("cd '" + dir.path().string() + "' && '" + kMksite.string() + "' " + c.args + " 2>&1");
    EXPECT_EQ(bad.status, 2) << c.args;
    EXPECT_EQ(bad.out.rfind("vexra-mksite: the command line holds " + c.named + "\nusage: ", 0), 0u)
        << c.args << ": " << bad.out;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.args << ": something was made";
    EXPECT_EQ(bad.out.find("s3cr"), std::string::npos) << c.args << ": " << bad.out;
  }
  // After a bare "--" a word that begins with "--" is the password.
  const auto dashed = run_shell("'" + kMksite.string() + "' " + d + " -- --sample 2>&1");
  EXPECT_EQ(dashed.status, 0) << dashed.out;
  EXPECT_TRUE(fs::exists(dir / "site")) << dashed.out;
}

// Every file and folder under `dir` with its bytes (folders as "/"), and of a PostgreSQL
// database every table of its schema with a digest of its rows, its domains and extensions.
std::map<std::string, std::string> snapshot(const fs::path& dir, const std::string& pg_conninfo) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out[e.path().string()] = e.is_directory() ? "/" : testing::read_file(e.path());
  }
  if (pg_conninfo.empty()) return out;
  tools::SiteOptions o;
  o.pg_conninfo = pg_conninfo;
  auto db = tools::open_site_db(o, "VEXRA");
  if (!db.ok()) return {{"", db.error().message}};
  auto tables = (*db)->query(
      "SELECT table_name::text AS name FROM information_schema.tables WHERE table_schema = current_schema()");
  if (!tables.ok()) return {{"", tables.error().message}};
  for (const auto& t : *tables) {
    auto rows = (*db)->query_one("SELECT count(*) AS n, coalesce(md5(string_agg(r::text, '|' ORDER BY r::text)), '') "
                                 "AS digest FROM \"" + t.text("name") + "\" r");
    if (!rows.ok() || !*rows) return {{"", t.text("name")}};
    out["table " + t.text("name")] = std::to_string((**rows).integer("n")) + " " + (**rows).text("digest");
  }
  auto types = (*db)->query("SELECT 'domain ' || typname AS name FROM pg_type WHERE typtype = 'd' AND "
                            "typnamespace::regnamespace::text NOT IN ('pg_catalog', 'information_schema') "
                            "UNION ALL SELECT 'extension ' || extname FROM pg_extension");
  if (!types.ok()) return {{"", types.error().message}};
  for (const auto& t : *types) out[t.text("name")] = "";
  return out;
}

// Runs `body(case, folder, database)` on each case in a folder of its own, with a database of
// its own for a case on PostgreSQL; false when such a case was left out for want of a server.
template <class Cases, class Body>
bool each_case(const Cases& cases, const Body& body) {
  bool all = true;
  for (const auto& c : cases) {
    const auto pg = c.on_pg ? testing::PgDatabase::create() : std::nullopt;
    if (c.on_pg && !pg) {
      all = false;
      continue;
    }
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    body(c, dir, pg);
  }
  return all;
}

// A run of vexra-mksite that failed: status 1 and one line on standard error, from `start` to `end`.
void expect_failed(const ShellRun& run, const std::string& start, const std::string& end) {
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.rfind("vexra-mksite: " + start, 0), 0u) << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  EXPECT_TRUE(run.out.size() >= end.size() && run.out.compare(run.out.size() - end.size(), end.size(), end) == 0)
      << run.out;
}

// A folder of the test's own on another file system than the temporary folder (/dev/shm is
// a tmpfs as a rule), removed with it; empty when there is none.
struct OtherFileSystem {
  fs::path path;
  OtherFileSystem() {
    struct stat tmp, shm;
    if (::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev)
      return;
    std::string name = "/dev/shm/vexra-test-XXXXXX";
    if (::mkdtemp(name.data())) path = name;
  }
  ~OtherFileSystem() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// An installation already there is refused whole: one sentence names the folder or database
// and what is there, status 1, and every file and table is as it was, whatever it was made
// with and whatever the second run asks for.
TEST(ShippedFiles, MksiteLeavesAnInstallationAsItWas) {
  const std::string kAccount = "\n[account Submissions]\nLogin = planning\nPassword = secret\n";
  const std::string kEverything = "(RUDPATW.CFG, VEXRA.INI, local, central, data, temp, templates, schemas, store)";
  struct Case {
    const char* what;
    bool on_pg;
    std::string first;  // the earlier run's options; empty: only VEXRA.INI is there
    std::string again;  // the second run's command line, in the test's folder
    std::string refused;  // what the sentence names after the folder or database
    std::string sql = {};  // on PostgreSQL: made in the database in place of an earlier run
  };
  // A relation of any kind in the tables' place would take a table's rows.
  const std::string kOther = "CREATE TABLE other (\"NAME\" text, \"PASSWORD\" text, \"USERTYPE\" text, "
                             "\"SECSUPER\" smallint);";
  const std::string kTaken = "the database {db} already holds the tables of an installation (";
  const Case cases[] = {
      {"an earlier run", false, "pw --sample", "{site} pw2", "the folder {site} already holds an installation " + kEverything},
      {"an earlier run, again with --sample", false, "pw", "{site} pw --sample",
       "the folder {site} already holds an installation (RUDPATW.CFG, VEXRA.INI, local, central, data, temp)"},
      {"only VEXRA.INI", false, "", "{site} pw", "the folder {site} already holds an installation (VEXRA.INI)"},
      {"an earlier run on PostgreSQL, again without --pg", true, "pw --pg {pg} --sample", "{site} pw2",
       "the folder {site} already holds an installation " + kEverything},
      {"an earlier run on PostgreSQL, again with --pg", true, "pw --pg {pg} --sample", "{site} pw2 --pg {pg}",
       "the folder {site} already holds an installation " + kEverything},
      {"the tables of an earlier run, for a new folder", true, "pw --pg {pg}", "new pw --pg {pg} --sample",
       "the database {db} already holds the tables of an installation ("},
      // FOLDER is taken as the absolute path it names, ".." and all.
      {"an earlier run, again past a folder not there", false, "pw --sample", "{dir}/nothere/../site pw2",
       "the folder {site} already holds an installation " + kEverything},
      {"an earlier run, again as a relative FOLDER", false, "pw", "./site/ pw2 --sample",
       "the folder {site} already holds an installation (RUDPATW.CFG, VEXRA.INI, local, central, data, temp)"},
      {"a view of a table's name", true, "", "new pw --pg {pg}", kTaken + "NAMESTBL)",
       kOther + "CREATE VIEW \"NAMESTBL\" AS SELECT * FROM other"},
      {"a materialized view of a table's name", true, "", "new pw --pg {pg}", kTaken + "NEWMAIN)",
       "CREATE MATERIALIZED VIEW \"NEWMAIN\" AS SELECT 1 AS n"},
      {"a sequence of a table's name in another case", true, "", "new pw --pg {pg}", kTaken + "countertbl)",
       "CREATE SEQUENCE countertbl"},
      {"an index of a table's name", true, "", "new pw --pg {pg}", kTaken + "NAMESTBL)",
       kOther + "CREATE INDEX \"NAMESTBL\" ON other (\"NAME\")"},
      {"a partitioned table of a table's name", true, "", "new pw --pg {pg}", kTaken + "NAMESTBL)",
       "CREATE TABLE \"NAMESTBL\" (\"NAME\" text) PARTITION BY LIST (\"NAME\")"},
  };
  const bool all = each_case(cases, [&](const Case& c, const testing::TempDir& dir,
                                        const std::optional<testing::PgDatabase>& pg) {
    const auto fill = [&](std::string text) {
      text = replace_all(replace_all(text, "{site}", (dir / "site").string()), "{dir}", dir.path().string());
      if (pg) text = replace_all(replace_all(text, "{pg}", "'" + pg->conninfo() + "'"), "{db}", pg->name());
      return text;
    };
    if (!c.sql.empty()) {
      tools::SiteOptions o;
      o.pg_conninfo = pg->conninfo();
      auto db = tools::open_site_db(o, "VEXRA");
      ASSERT_TRUE(db.ok()) << db.error().message;
      for (std::size_t start = 0, end; start < c.sql.size(); start = end + 1) {
        end = std::min(c.sql.find(';', start), c.sql.size());
        auto done = (*db)->execute(c.sql.substr(start, end - start));
        ASSERT_TRUE(done.ok()) << done.error().message;
      }
      if (c.sql.find("other") != std::string::npos) {
        ASSERT_TRUE((*db)->execute("INSERT INTO other VALUES ('PLANMGR', '', 'USER', 0)").ok());
      }
    } else if (c.first.empty()) {
      testing::write_file(dir / "site/VEXRA.INI", kAccount);
    } else {
      const auto made = run_shell("'" + kMksite.string() + "' '" + (dir / "site").string() + "' " + fill(c.first) + " 2>&1");
      ASSERT_EQ(made.status, 0) << made.out;
      testing::write_file(dir / "site/VEXRA.INI", testing::read_file(dir / "site/VEXRA.INI") + kAccount);
    }
    const std::string conninfo = c.on_pg ? pg->conninfo() : "";
    const auto before = snapshot(dir.path(), conninfo);
    ASSERT_EQ(before.count(""), 0u) << before.at("");

    const auto again = run_shell("cd '" + dir.path().string() + "' && '" + kMksite.string() + "' " +
                                 fill(c.again) + " 2>&1");
    expect_failed(again, fill(c.refused), "; nothing was written\n");
    EXPECT_TRUE(snapshot(dir.path(), conninfo) == before) << "something changed";
  });
  if (!all) GTEST_SKIP() << "the PostgreSQL cases need VEXRA_TEST_PG";
}

// What can be checked is checked before anything is written; a run that fails part way takes
// away what it wrote, and only that. Either way, once the cause is gone, the same command
// makes the installation.
TEST(ShippedFiles, MksiteLeavesNothingHalfMade) {
  struct Case {
    const char* what;
    bool on_pg;
    std::string args;                             // {site}, {mails}, {pg} filled in
    std::function<void(const fs::path& dir, const tools::SiteOptions& pg)> trap;
    std::string said;                             // the one line on standard error, its start
    bool late;                                    // a failure after writing, not a refusal
    std::function<void(const fs::path& dir, const tools::SiteOptions& pg)> mend;
  };
  const auto maildir = [](const fs::path& at, std::vector<const char*> subs) {
    for (const char* sub : subs) fs::create_directories(at / sub);
  };
  // A Maildir whose new/ lies on another file system than its tmp/ takes no mail: a failure
  // after the installation and the sample are made.
  const OtherFileSystem elsewhere;
  const auto blocked = [&](const fs::path& dir, const tools::SiteOptions&) {
    maildir(dir / "mails", {"cur", "tmp"});
    fs::create_directory_symlink(elsewhere.path, dir / "mails/new");
  };
  const auto unblock = [&](const fs::path& dir, const tools::SiteOptions&) {
    fs::remove(dir / "mails/new");
    fs::create_directory(dir / "mails/new");
  };
  const std::string kUndelivered = "cannot deliver {mails}/new/1709632800.S1_00001.sample: Invalid cross-device link";
  const Case cases[] = {
      {"a mail folder that holds other things", false, "{site} pw --mails {mails} 2",
       [](const fs::path& dir, const tools::SiteOptions&) { testing::write_file(dir / "mails/notes.txt", "x"); },
       "{mails} is not a Maildir folder (it has no cur, new and tmp) and not empty", false,
       [&](const fs::path& dir, const tools::SiteOptions&) { maildir(dir / "mails", {"cur", "new", "tmp"}); }},
      {"a mail folder past a folder not there, that holds other things", false,
       "{site} pw --mails {dir}/nothere/../mails 2",
       [](const fs::path& dir, const tools::SiteOptions&) { testing::write_file(dir / "mails/notes.txt", "x"); },
       "{mails} is not a Maildir folder (it has no cur, new and tmp) and not empty", false,
       [&](const fs::path& dir, const tools::SiteOptions&) { maildir(dir / "mails", {"cur", "new", "tmp"}); }},
      {"a mail folder with only new", false, "{site} pw --mails {mails} 0",
       [&](const fs::path& dir, const tools::SiteOptions&) { maildir(dir / "mails", {"new"}); },
       "{mails} is not a Maildir folder (it has no cur and tmp) and not empty", false,
       [&](const fs::path& dir, const tools::SiteOptions&) { maildir(dir / "mails", {"cur", "tmp"}); }},
      {"a mail folder that is a file", false, "{site} pw --sample --mails {mails} 1",
       [](const fs::path& dir, const tools::SiteOptions&) { testing::write_file(dir / "mails", "x"); },
       "{mails} is a file, not a folder", false,
       [](const fs::path& dir, const tools::SiteOptions&) { fs::remove(dir / "mails"); }},
      {"a FOLDER that is a file", false, "{site} pw --sample",
       [](const fs::path& dir, const tools::SiteOptions&) { testing::write_file(dir / "site", "x"); },
       "{site} is a file, not a folder", false,
       [](const fs::path& dir, const tools::SiteOptions&) { fs::remove(dir / "site"); }},
      {"a FOLDER under a file, on PostgreSQL", true, "{site}/new pw --pg {pg}",
       [](const fs::path& dir, const tools::SiteOptions&) { testing::write_file(dir / "site", "x"); },
       "{site} is a file, not a folder", false,
       [](const fs::path& dir, const tools::SiteOptions&) { fs::remove(dir / "site"); }},
      // The installation and the sample are made before the mails.
      {"a mail that cannot be delivered, FOLDER empty", false, "{site} pw --sample --mails {mails} 2",
       [&](const fs::path& dir, const tools::SiteOptions& o) {
         fs::create_directories(dir / "site");
         blocked(dir, o);
       },
       kUndelivered, true, unblock},
      {"a mail that cannot be delivered, FOLDER in a folder not there", false,
       "{site}/new/site pw --sample --mails {mails} 2", blocked, kUndelivered, true, unblock},
      {"a mail that cannot be delivered, on PostgreSQL", true, "{site} pw --pg {pg} --sample --mails {mails} 4",
       blocked, kUndelivered, true, unblock},
      // A table the database held stays: only what the run made goes.
      {"a sample table the database held", true, "{site} pw --pg {pg} --sample",
       [](const fs::path&, const tools::SiteOptions& o) {
         auto db = tools::open_site_db(o, "VEXRA");
         ASSERT_TRUE(db.ok()) << db.error().message;
         ASSERT_TRUE((*db)->execute("CREATE TABLE \"SUBDETAILS-VEXRA\" (\"SUBID\" VARCHAR(50))").ok());
       },
       "relation \"SUBDETAILS-VEXRA\" already exists", true,
       [](const fs::path&, const tools::SiteOptions& o) {
         auto db = tools::open_site_db(o, "VEXRA");
         ASSERT_TRUE(db.ok()) << db.error().message;
         ASSERT_TRUE((*db)->execute("DROP TABLE \"SUBDETAILS-VEXRA\"").ok());
       }},
  };
  std::vector<Case> can_run;
  for (const auto& c : cases) {
    if (!elsewhere.path.empty() || c.said != kUndelivered) can_run.push_back(c);
  }
  const bool all = each_case(can_run, [&](const Case& c, const testing::TempDir& dir,
                                          const std::optional<testing::PgDatabase>& pg) {
    tools::SiteOptions on_pg;
    if (pg) on_pg.pg_conninfo = pg->conninfo();
    const auto fill = [&](std::string text) {
      text = replace_all(text, "{site}", (dir / "site").string());
      text = replace_all(text, "{mails}", (dir / "mails").string());
      text = replace_all(text, "{dir}", dir.path().string());
      return pg ? replace_all(text, "{pg}", "'" + pg->conninfo() + "'") : text;
    };
    c.trap(dir.path(), on_pg);
    const auto before = snapshot(dir.path(), on_pg.pg_conninfo);
    ASSERT_EQ(before.count(""), 0u) << before.at("");

    const std::string command = "'" + kMksite.string() + "' " + fill(c.args) + " 2>&1";
    expect_failed(run_shell(command), fill(c.said),
                  c.late ? "; what this run wrote was removed\n" : "; nothing was written\n");
    const auto after = snapshot(dir.path(), on_pg.pg_conninfo);
    EXPECT_TRUE(after == before) << "something of the run was left";

    c.mend(dir.path(), on_pg);
    const auto again = run_shell(command);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.rfind("installation made in ", 0), 0u) << again.out;
  });
  if (can_run.size() < std::size(cases)) GTEST_SKIP() << "the late failures need a folder on another file system";
  if (!all) GTEST_SKIP() << "the PostgreSQL cases need VEXRA_TEST_PG";
}

// vexra-mksite started in the background in `cwd` with `args` (shell words, redirections
// too), its standard output and error into `out_fd` unless that is -1: the process's id. It
// starts with SIGPIPE's default action, as a terminal's shell starts it, whatever this
// process does with SIGPIPE.
pid_t start_mksite_on(const fs::path& cwd, const std::string& args, int out_fd) {
  const std::string command = "cd '" + cwd.string() + "' && exec '" + kMksite.string() + "' " + args;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (out_fd >= 0 && (::dup2(out_fd, 1) < 0 || ::dup2(out_fd, 2) < 0)) ::_exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// As start_mksite_on, its standard output and error into the file `out`.
pid_t start_mksite(const fs::path& cwd, const std::string& args, const fs::path& out) {
  return start_mksite_on(cwd, args + " >'" + out.string() + "' 2>&1", -1);
}

// As start_mksite_on, its standard output and error into a pipe nobody reads any more (an
// SSH session dropped, `| head -0`).
pid_t start_mksite_unread(const fs::path& cwd, const std::string& args) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[0]);
  const pid_t pid = start_mksite_on(cwd, args, ends[1]);
  ::close(ends[1]);
  return pid;
}

// The exit status of a run start_mksite started; -1 when a signal ended it.
int finish_mksite(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether `folder` comes to hold more than `n` entries within two minutes.
bool comes_to_hold(const fs::path& folder, std::size_t n) {
  for (int i = 0; i < 1200; ++i) {
    std::error_code ec;
    std::size_t have = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++have;
    if (have > n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// FOLDER and the mail folder are the absolute paths they name, so that the server started
// from any other folder (as a timer or a service starts it) finds its installation and mails.
TEST(ShippedFiles, MksiteTakesItsFoldersAsAbsolutePaths) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail", site = dir / "site";
  for (const char* box : {"information", "outbox"})
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / box / sub);
  testing::write_file(dir / "accounts.ini",
                      "[account Submissions]\nStoreUrl = maildir://" + (mail / "submissions").string() +
                          "\nTransportUrl = maildir://" + (mail / "outbox").string() +
                          "\nFromAddress = submissions@vexra.example\nDefault = yes\n\n[account Information]\n"
                          "StoreUrl = maildir://" + (mail / "information").string() +
                          "\nTransportUrl = maildir://" + (mail / "outbox").string() +
                          "\nFromAddress = information@vexra.example\n");
  const auto made = run_shell("cd '" + dir.path().string() + "' && '" + kMksite.string() +
                              "' site/ pw --sample --ini accounts.ini --mails mail/nothere/../submissions 2 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(made.out.rfind("installation made in " + site.string() + "\n5 sample mails in " +
                               (mail / "submissions").string() + ": ",
                           0),
            0u)
      << made.out;
  EXPECT_FALSE(fs::exists(mail / "nothere"));
  EXPECT_EQ(testing::read_file(site / "RUDPATW.CFG").rfind((site / "local").string() + "\n" +
                                                             (site / "central").string() + "\n" +
                                                             (site / "data").string() + "\nDOCVAN\n" +
                                                             (site / "temp").string() + "\n",
                                                         0),
            0u);

  const auto run = testing::run_vexra_captured(site, {"[START=CHECKSUBS]", "[END=AUTO]"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::size_t filed = 0, stored = 0;
  for (const char* sub : {"cur", "new"})
    filed += static_cast<std::size_t>(
        std::distance(fs::directory_iterator(mail / "submissions/.Lodgeport Success" / sub), {}));
  EXPECT_EQ(filed, 3u) << "the e-submissions and the Planning Portal mail";
  for (const auto& e : fs::recursive_directory_iterator(site / "store/P1")) stored += e.is_regular_file();
  EXPECT_NE(made.out.find("; " + std::to_string(stored) + " documents to file\n"), std::string::npos)
      << stored << " documents filed under the project's folder\n" << made.out;
}

// Sample mails are delivered under names no file of the Maildir has: a second run into the
// same Maildir keeps the first run's mails as they were, also one a reader moved to cur/.
TEST(ShippedFiles, MksiteDeliversBesideTheMailsThere) {
  testing::TempDir dir;
  const auto files = [&] {
    std::map<std::string, std::string> out;
    for (const char* sub : {"cur", "new"})
      for (const auto& e : fs::directory_iterator(dir / "mails" / sub))
        out[e.path().string()] = testing::read_file(e.path());
    return out;
  };
  const auto first = run_shell("'" + kMksite.string() + "' '" + (dir / "one").string() + "' pw --mails '" +
                               (dir / "mails").string() + "' 2 2>&1");
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string seen = "1709632800.S1_00001.sample";
  fs::rename(dir / "mails/new" / seen, dir / "mails/cur" / (seen + ":2,S"));
  const auto before = files();
  ASSERT_EQ(before.size(), 5u);
  const auto second = run_shell("'" + kMksite.string() + "' '" + (dir / "two").string() + "' pw --mails '" +
                                (dir / "mails").string() + "' 2 2>&1");
  ASSERT_EQ(second.status, 0) << second.out;
  auto after = files();
  ASSERT_EQ(after.size(), 10u);
  std::multiset<std::string> again;
  for (const auto& [name, text] : before) {
    EXPECT_EQ(after[name], text) << name;
    after.erase(name);
  }
  for (const auto& [name, text] : after) again.insert(text);
  std::multiset<std::string> once;
  for (const auto& [name, text] : before) once.insert(text);
  EXPECT_EQ(again, once) << "the same mails, by seed, under names of their own";
  EXPECT_FALSE(fs::exists(dir / "mails/new" / seen)) << "a name the Maildir has in cur/";
}

// A run stopped by SIGTERM, SIGINT or SIGHUP part way ends as a failed one does, status 1, and takes
// away exactly what it made: what was there before, and what others made meanwhile (a file
// in a folder the run made, a table in its database), stays, and so does a folder of the
// run's that holds such a file.
TEST(ShippedFiles, MksiteStoppedTakesAwayOnlyWhatItMade) {
  using Theirs = std::map<std::string, std::string>;  // snapshot entries, each with the start of its value
  struct Case {
    const char* what;
    bool on_pg;
    std::string first;  // an earlier run that succeeded, or empty
    std::string args;   // the run stopped once its mails begin to arrive
    int sig;
    std::function<Theirs(const fs::path& dir, const tools::SiteOptions& pg)> meanwhile;
    std::string kept;   // the folder of the run's that is kept, or empty
  };
  const auto nothing = [](const fs::path&, const tools::SiteOptions&) { return Theirs{}; };
  const Case cases[] = {
      {"a run with the sample", false, "", "{site} pw --sample --mails {mails} 3000", SIGTERM, nothing, ""},
      {"a run with the sample, on PostgreSQL, by SIGINT", true, "", "{site} pw --pg {pg} --sample --mails {mails} 3000",
       SIGINT, nothing, ""},
      {"a run whose terminal was closed (SIGHUP)", false, "", "{site} pw --sample --mails {mails} 3000", SIGHUP,
       nothing, ""},
      {"a second run into one Maildir", false, "{dir}/first pw --mails {mails} 2", "{site} pw --mails {mails} 3000",
       SIGTERM, nothing, ""},
      {"a file written in a folder the run made", false, "", "{site}/new/site pw --mails {mails} 3000", SIGTERM,
       [](const fs::path& dir, const tools::SiteOptions&) {
         testing::write_file(dir / "site/new/theirs.txt", "theirs");
         return Theirs{{(dir / "site").string(), "/"},
                       {(dir / "site/new").string(), "/"},
                       {(dir / "site/new/theirs.txt").string(), "theirs"}};
       },
       "{site}/new"},
      {"a table made in the database, on PostgreSQL", true, "", "{site} pw --pg {pg} --mails {mails} 3000", SIGTERM,
       [](const fs::path&, const tools::SiteOptions& o) {
         auto db = tools::open_site_db(o, "VEXRA");
         EXPECT_TRUE(db.ok() &&
                     (*db)->execute("CREATE TABLE bystander AS SELECT g FROM generate_series(1, 1000) g").ok());
         return Theirs{{"table bystander", "1000 "}};
       },
       ""},
  };
  testing::TempDir logs;
  const bool all = each_case(cases, [&](const Case& c, const testing::TempDir& dir,
                                        const std::optional<testing::PgDatabase>& pg) {
    tools::SiteOptions on_pg;
    if (pg) on_pg.pg_conninfo = pg->conninfo();
    const auto fill = [&](std::string text) {
      text = replace_all(replace_all(text, "{site}", (dir / "site").string()), "{mails}", (dir / "mails").string());
      text = replace_all(text, "{dir}", dir.path().string());
      return pg ? replace_all(text, "{pg}", "'" + pg->conninfo() + "'") : text;
    };
    if (!c.first.empty()) {
      const auto first = run_shell("'" + kMksite.string() + "' " + fill(c.first) + " 2>&1");
      ASSERT_EQ(first.status, 0) << first.out;
    }
    const auto before = snapshot(dir.path(), on_pg.pg_conninfo);
    ASSERT_EQ(before.count(""), 0u) << before.at("");
    std::error_code ec;
    const std::size_t there = c.first.empty() ? 0 : static_cast<std::size_t>(std::distance(
                                                        fs::directory_iterator(dir / "mails/new", ec), {}));

    const pid_t run = start_mksite(dir.path(), fill(c.args), logs / "out");
    ASSERT_GT(run, 0);
    const bool going = comes_to_hold(dir / "mails/new", there + 2);
    const Theirs theirs = going ? c.meanwhile(dir.path(), on_pg) : Theirs{};
    ::kill(run, c.sig);
    const int status = finish_mksite(run);
    const std::string out = testing::read_file(logs / "out");
    ASSERT_TRUE(going) << out;
    EXPECT_EQ(status, 1) << out;
    const std::string kept = c.kept.empty() ? "" : "; the folder " + fill(c.kept) +
                                                       " it made holds what others wrote and was kept, so nothing was lost";
    EXPECT_EQ(out, std::string("vexra-mksite: stopped by SIG") + sigabbrev_np(c.sig) + "; what this run wrote was removed" +
                       kept + "\n");
    auto after = snapshot(dir.path(), on_pg.pg_conninfo);
    for (const auto& [entry, start] : theirs) {
      EXPECT_EQ(after[entry].rfind(start, 0), 0u) << entry << " is not as they made it";
      after.erase(entry);
    }
    EXPECT_TRUE(after == before) << "something of the run was left, or something else went";

    // The same command once more makes the installation.
    for (const auto& [entry, start] : theirs) {
      if (entry.rfind("table ", 0) != 0) fs::remove_all(entry, ec);
    }
    const auto again = run_shell("'" + kMksite.string() + "' " + replace_all(fill(c.args), " 3000", " 1") + " 2>&1");
    EXPECT_EQ(again.status, 0) << again.out;
  });
  if (!all) GTEST_SKIP() << "the PostgreSQL cases need VEXRA_TEST_PG";
}

// Output that nobody reads any more changes no outcome: a run that lays its installation out
// ends 0, one that fails or is stopped (SIGHUP, as when the session dropped) ends 1 and takes
// away what it made, a usage error ends 2.
TEST(ShippedFiles, MksiteEndsAsItWouldWhenNobodyReadsItsOutput) {
  struct Case {
    const char* what;
    std::string args;  // {site}, {mails} filled in
    bool installed;    // the folder holds an installation's VEXRA.INI before
    int sig;           // sent once its mails begin to arrive; 0: none
    int status;
  };
  const Case cases[] = {
      {"a run that lays its installation out", "{site} pw --sample", false, 0, 0},
      {"a run stopped by SIGHUP", "{site} pw --sample --mails {mails} 3000", false, SIGHUP, 1},
      {"a run refused for an installation there", "{site} pw", true, 0, 1},
      {"a usage error", "{site} pw --bogus", false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const fs::path site = dir / "site";
    if (c.installed) testing::write_file(site / "VEXRA.INI", "[site]\n");
    const auto before = snapshot(dir.path(), "");
    const std::string args = replace_all(replace_all(c.args, "{site}", site.string()), "{mails}",
                                         (dir / "mails").string());
    const pid_t run = start_mksite_unread(dir.path(), args);
    ASSERT_GT(run, 0);
    if (c.sig) {
      const bool going = comes_to_hold(dir / "mails/new", 2);
      ::kill(run, c.sig);
      ASSERT_TRUE(going);
    }
    EXPECT_EQ(finish_mksite(run), c.status);
    if (c.status == 0) {
      EXPECT_EQ(testing::read_file(site / "RUDPATW.CFG").rfind((site / "local").string() + "\n", 0), 0u);
    } else {
      EXPECT_TRUE(snapshot(dir.path(), "") == before) << "something of the run was left";
    }
  }
}

// The output of a run, without the line that says it waited for another (when it did).
std::string after_waiting(const std::string& out) {
  if (out.rfind("vexra-mksite: another run of vexra-mksite works ", 0) != 0) return out;
  return out.substr(out.find('\n') + 1);
}

// Two runs on one database at once, each in a folder of its own: the second waits for the
// first, then finds its tables and is refused with nothing written; the database holds what
// one run makes.
TEST(ShippedFiles, MksiteRunsOnOneDatabaseOneAtATime) {
  auto pg = testing::PgDatabase::create();
  auto single = testing::PgDatabase::create();
  if (!pg || !single) GTEST_SKIP() << "PostgreSQL not configured";
  testing::TempDir dir_a, dir_b, logs, empty;
  const auto args = [](const std::string& folder, const testing::PgDatabase& db) {
    return folder + " pw --pg '" + db.conninfo() + "' --sample";
  };
  const pid_t a = start_mksite(dir_a.path(), args("site", *pg), logs / "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t b = start_mksite(dir_b.path(), args("site", *pg), logs / "b");
  const int status_a = finish_mksite(a), status_b = finish_mksite(b);
  const std::string out_a = testing::read_file(logs / "a"), out_b = testing::read_file(logs / "b");
  ASSERT_EQ(status_a + status_b, 1) << out_a << out_b;
  const bool a_made = status_a == 0;
  EXPECT_EQ((a_made ? out_a : out_b), "installation made in " + ((a_made ? dir_a : dir_b) / "site").string() + "\n");
  const std::string refused = after_waiting(a_made ? out_b : out_a);
  EXPECT_EQ(refused.rfind("vexra-mksite: the database " + pg->name() + " already holds the tables of an installation (",
                          0),
            0u)
      << refused;
  EXPECT_NE(refused.find("; nothing was written\n"), std::string::npos) << refused;
  EXPECT_TRUE(fs::is_empty((a_made ? dir_b : dir_a).path()));

  const auto one = run_shell("'" + kMksite.string() + "' " + args((dir_a / "one").string(), *single) + " 2>&1");
  ASSERT_EQ(one.status, 0) << one.out;
  // Tables with their number of rows, domains and extensions (the rows hold each run's own
  // folder and password hash).
  const auto shape = [&](const testing::PgDatabase& db) {
    auto out = snapshot(empty.path(), db.conninfo());
    for (auto& [entry, value] : out) value = value.substr(0, value.find(' '));
    return out;
  };
  EXPECT_EQ(shape(*pg), shape(*single));
}

// The relative path of every file and folder under `root`.
std::set<std::string> entries_under(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// Two runs into one folder started together, again and again: one lays the installation out,
// the other waits for it and is refused, and nothing of the second is in the folder, which
// holds what one run makes.
TEST(ShippedFiles, MksiteRunsIntoOneFolderOneAtATime) {
  testing::TempDir dir, logs;
  std::map<bool, std::set<std::string>> whole;  // with the sample or without
  for (const bool sample : {false, true}) {
    testing::TempDir alone;
    const auto one = run_shell("'" + kMksite.string() + "' '" + (alone / "site").string() + "' pw" +
                               (sample ? " --sample" : "") + " 2>&1");
    ASSERT_EQ(one.status, 0) << one.out;
    whole[sample] = entries_under(alone / "site");
  }
  for (int i = 0; i < 30; ++i) {
    const bool sample = i % 3 == 2;
    const fs::path site = dir / ("site" + std::to_string(i));
    SCOPED_TRACE(site.string() + (sample ? " with the sample" : ""));
    const std::string args = "'" + site.string() + "' pw" + (sample ? " --sample" : "");
    const pid_t a = start_mksite(dir.path(), args, logs / "a");
    const pid_t b = start_mksite(dir.path(), args, logs / "b");
    const int status_a = finish_mksite(a), status_b = finish_mksite(b);
    const std::string out_a = testing::read_file(logs / "a"), out_b = testing::read_file(logs / "b");
    ASSERT_EQ(std::min(status_a, status_b), 0) << out_a << out_b;
    ASSERT_EQ(std::max(status_a, status_b), 1) << out_a << out_b;
    EXPECT_EQ(status_a == 0 ? out_a : out_b, "installation made in " + site.string() + "\n");
    const std::string refused = after_waiting(status_a == 0 ? out_b : out_a);
    EXPECT_EQ(refused.rfind("vexra-mksite: the folder " + site.string() + " already holds an installation (", 0), 0u)
        << refused;
    EXPECT_NE(refused.find("; nothing was written\n"), std::string::npos) << refused;
    EXPECT_EQ(entries_under(site), whole[sample]);
    EXPECT_EQ(testing::read_file(site / "RUDPATW.CFG").rfind((site / "local").string() + "\n", 0), 0u);
  }
}

// A run that finds another at work in its folder (or in one above or below it), or on its
// database, says on standard error that it waits, and waits: stopped while it waits, it has
// written nothing; once the other has ended, it finds what that one made.
TEST(ShippedFiles, MksiteSaysItWaitsForAnotherRun) {
  struct Case {
    const char* what;
    bool on_pg;
    std::string first;   // the run that is held while the second waits
    std::string second;  // in a folder of its own, {other}
    std::string waits;   // where the second says the first works
    int status;          // the second's, once the first has ended
    std::string ends;    // the start of what the second says then
  };
  const Case cases[] = {
      {"one folder", false, "{dir}/site pw --mails {dir}/mails 300", "{dir}/site pw", "in {dir}", 1,
       "vexra-mksite: the folder {dir}/site already holds an installation ("},
      // Made by the first run after the second began to look: its installation goes beside
      // the first one's.
      {"a folder the first run made", false, "{dir}/new/site pw --mails {dir}/mails 300", "{dir}/new pw", "in {dir}",
       0, "installation made in {dir}/new\n"},
      {"one database", true, "{dir}/site pw --pg {pg} --mails {dir}/mails 300", "{other}/site pw --pg {pg}",
       "on the database {db}", 1, "vexra-mksite: the database {db} already holds the tables of an installation ("},
  };
  testing::TempDir logs;
  const bool all = each_case(cases, [&](const Case& c, const testing::TempDir& dir,
                                        const std::optional<testing::PgDatabase>& pg) {
    testing::TempDir other;
    const auto fill = [&](std::string text) {
      text = replace_all(replace_all(text, "{dir}", dir.path().string()), "{other}", other.path().string());
      return pg ? replace_all(replace_all(text, "{pg}", "'" + pg->conninfo() + "'"), "{db}", pg->name()) : text;
    };
    const std::string waiting = "vexra-mksite: another run of vexra-mksite works " + fill(c.waits) +
                                "; waiting until it has ended\n";
    const auto says = [&](const fs::path& out, const std::string& text) {
      for (int i = 0; i < 600; ++i) {
        if (testing::read_file(out).rfind(text, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    };
    const pid_t first = start_mksite(dir.path(), fill(c.first), logs / "first");
    ASSERT_TRUE(comes_to_hold(dir / "mails", 0) && comes_to_hold(dir / "mails/new", 2))
        << testing::read_file(logs / "first");
    ::kill(first, SIGSTOP);
    const auto before = std::pair{snapshot(dir.path(), ""), snapshot(other.path(), "")};

    const pid_t stopped = start_mksite(other.path(), fill(c.second), logs / "stopped");
    EXPECT_TRUE(says(logs / "stopped", waiting)) << testing::read_file(logs / "stopped");
    ::kill(stopped, SIGTERM);
    EXPECT_EQ(finish_mksite(stopped), 1);
    EXPECT_EQ(testing::read_file(logs / "stopped"), waiting + "vexra-mksite: stopped by SIGTERM; nothing was written\n");
    EXPECT_TRUE(std::pair(snapshot(dir.path(), ""), snapshot(other.path(), "")) == before);

    const pid_t second = start_mksite(other.path(), fill(c.second), logs / "second");
    EXPECT_TRUE(says(logs / "second", waiting)) << testing::read_file(logs / "second");
    ::kill(first, SIGCONT);
    EXPECT_EQ(finish_mksite(first), 0) << testing::read_file(logs / "first");
    const int status = finish_mksite(second);
    const std::string out = testing::read_file(logs / "second");
    EXPECT_EQ(out.rfind(waiting, 0), 0u) << out;
    EXPECT_EQ(after_waiting(out).rfind(fill(c.ends), 0), 0u) << out;
    EXPECT_EQ(status, c.status) << out;
  });
  if (!all) GTEST_SKIP() << "the PostgreSQL case needs VEXRA_TEST_PG";
}

// The README's installation, as written: vexra-mksite with its example accounts and the
// example settings, on PostgreSQL, IMAP and SMTP servers, then a first CHECKSUBS. Only the
// servers' addresses, logins, passwords and the storage folder are put in for the test's own.
TEST(ShippedFiles, ReadmeExampleFirstRunEndsClean) {
  auto pg = testing::PgDatabase::create();
  auto submissions = testing::make_imap_account();
  auto tracking = testing::make_imap_account();
  auto information = testing::make_imap_account();
  auto sink = testing::smtp_sink();
  if (!pg || !submissions || !tracking || !information || !sink) {
    GTEST_SKIP() << "PostgreSQL, IMAP or the SMTP sink not configured";
  }
  testing::TempDir dir;
  std::string ini = testing::read_file(kSource / "examples/accounts.ini");
  ini = replace_all(ini, "imaps://imap.northshire.example/", submissions->url);
  ini = replace_all(ini, "smtps://smtp.northshire.example/", sink->url);
  ini = replace_all(ini, "Login = planning-submissions", "Login = " + submissions->user);
  ini = replace_all(ini, "Login = planning-tracking", "Login = " + tracking->user);
  ini = replace_all(ini, "Login = planning-info", "Login = " + information->user);
  testing::write_file(dir / "accounts.ini", ini);
  const fs::path site = dir / "site";
  fs::create_directories(site);
  const auto made = run_shell("'" + kMksite.string() + "' '" + site.string() + "' MANAGER-PASSWORD --pg '" +
                              pg->conninfo() + "' --pg-password DB-PASSWORD --ini '" + (dir / "accounts.ini").string() +
                              "' --sample 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;

  tools::SiteOptions o;
  o.root = site;
  o.pg_conninfo = pg->conninfo();
  auto db = tools::open_site_db(o, "VEXRA");
  ASSERT_TRUE(db.ok()) << db.error().message;
  std::string sql = testing::read_file(kSource / "examples/settings.sql");
  sql = replace_all(sql, "'SUBMISSIONS-PASSWORD'", "'" + submissions->password + "'");
  sql = replace_all(sql, "'TRACKING-PASSWORD'", "'" + tracking->password + "'");
  sql = replace_all(sql, "'INFORMATION-PASSWORD'", "'" + information->password + "'");
  sql = replace_all(sql, "/srv/vexra/store/householder", (dir / "householder").string());
  const std::string report_to = submissions->user + "-it@northshire.example";  // this run's own
  sql = replace_all(sql, "planning-it@northshire.example", report_to);
  fs::create_directories(dir / "householder");
  for (std::size_t start = 0, end; (end = sql.find(";\n", start)) != std::string::npos; start = end + 2) {
    auto done = (*db)->execute(sql.substr(start, end - start), {});
    ASSERT_TRUE(done.ok()) << done.error().message << "\n" << sql.substr(start, end - start);
  }

  platform::mailbox::Account account{"Submissions", submissions->url, submissions->user, "", "", "", true};
  auto store = platform::mailbox::open_store(account);
  ASSERT_TRUE(store.ok());
  Status on = (*store)->logon(submissions->password);
  for (int i = 0; i < 5 && !on.ok(); ++i) {  // dovecot rereads its users each second
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    on = (*store)->logon(submissions->password);
  }
  ASSERT_TRUE(on.ok()) << on.error().message;
  tools::SampleMailOptions options;
  options.seed = 38;
  auto mails = tools::make_sample_mails(1, options, [&](const std::string& raw) { return (*store)->append("INBOX", raw); });
  ASSERT_TRUE(mails.ok()) << mails.error().message;
  (*store)->logoff();

  const auto run = testing::run_vexra_captured(site, {"[START=CHECKSUBS]", "[END=AUTO]"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The check's own entry goes to ReportErrorsTo, sent through the Information profile.
  std::vector<std::string> complete;
  for (const auto& mail : testing::sink_messages_containing(*sink, report_to)) {
    if (mail.find("Submission Check Complete") != std::string::npos) complete.push_back(mail);
  }
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_NE(complete[0].find("planning-info@northshire.example"), std::string::npos) << complete[0];

  // Without the Information account the check's own report cannot go out.
  std::string written = testing::read_file(site / "VEXRA.INI");
  const std::size_t from = written.find("[account Information]");
  ASSERT_NE(from, std::string::npos);
  testing::write_file(site / "VEXRA.INI", written.substr(0, from));
  const auto second = testing::run_vexra_captured(site, {"[START=CHECKSUBS]", "[END=AUTO]"});
  EXPECT_NE(second.err.find("profile \"Information\" names no mail account"), std::string::npos) << second.err;
  EXPECT_EQ(second.status, 4) << second.err;
}

}  // namespace
}  // namespace vexra
