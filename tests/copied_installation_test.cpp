// A test installation made from a copy of a live one's databases, as the README says: its own
// folder and accounts by vexra-mksite, the live databases and the folders they name copied
// over its own, then the example file examples/copy-as-test*.sql, edited as an administrator
// edits it. Every job run on the copy reaches nothing of the live installation, which then
// sends its own waiting receipts once; the copy names no live file, and what it does to a
// document it does to its own copy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/assembly.h"
#include "app/server.h"
#include "app/startup.h"
#include "console/calls.h"
#include "console/removal.h"
#include "core/databases.h"
#include "core/tables.h"
#include "core/time_text.h"
#include "fake_backoffice/fake_backoffice.h"
#include "fixtures/esubmission_mail.h"
#include "mail/mail_identity.h"
#include "platform/db/sql.h"
#include "platform/db/sqlite_connection.h"
#include "platform/mailbox/outgoing.h"
#include "platform/mailbox/store.h"
#include "platform/proc/process.h"
#include "site.h"
#include "site_db.h"
#include "support/fixture_rows.h"
#include "support/mail_headers.h"
#include "support/mail_logon.h"
#include "support/run_vexra.h"
#include "support/services.h"
#include "support/sheet_cells.h"
#include "testing/test_env.h"

namespace vexra {
namespace {

namespace fs = std::filesystem;
namespace db = platform::db;
namespace mb = platform::mailbox;

const fs::path kSource = VEXRA_SOURCE_DIR;
const fs::path kMksite = fs::path(VEXRA_BIN).parent_path() / "vexra-mksite";

// A port where the live back office would listen: nothing answers, but each connection made
// to it waits in the queue, so the test can tell whether anyone called.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      throw std::runtime_error("no port for the back office");
    }
    port_ = ntohs(a.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  // The connections made since the last call, each taken and closed.
  int calls() {
    int n = 0;
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
    return n;
  }

 private:
  int fd_ = -1, port_ = 0;
};

// The three mailboxes of one installation, each an IMAP account of its own.
struct Mailboxes {
  testing::ImapAccount submissions, tracking, information;

  // The accounts section of VEXRA.INI, sending through the sink from addresses of `domain`.
  std::string ini(const testing::SmtpSink& sink, const std::string& domain) const {
    const auto account = [&](const char* name, const testing::ImapAccount& a, const char* from) {
      return "[account " + std::string(name) + "]\nStoreUrl = " + a.url + "\nLogin = " + a.user +
             "\nTransportUrl = " + sink.url + "\nFromAddress = " + from + "@" + domain + "\n";
    };
    return account("Submissions", submissions, "planning-submissions") + "Default = yes\n\n" +
           account("Tracking", tracking, "planning-tracking") + "\n" +
           account("Information", information, "planning-info");
  }
};

std::optional<Mailboxes> make_mailboxes() {
  auto s = testing::make_imap_account(), t = testing::make_imap_account(), i = testing::make_imap_account();
  if (!s || !t || !i) return std::nullopt;
  return Mailboxes{*s, *t, *i};
}

// The store of an IMAP account, logged on.
std::unique_ptr<mb::Store> logged_on(const testing::ImapAccount& a) {
  auto store = testing::open_logged_on({{"Box", a.url, a.user, "", "", "", true}}, "Box", a.password);
  if (!store.ok()) throw std::runtime_error(store.error().message);
  return std::move(*store);
}

void deliver(const testing::ImapAccount& to, const std::string& raw) {
  auto store = logged_on(to);
  ASSERT_TRUE(store->append("INBOX", raw).ok());
  store->logoff();
}

std::vector<mb::MessageId> inbox(const testing::ImapAccount& a) {
  auto store = logged_on(a);
  auto ids = store->inbox_snapshot();
  if (!ids.ok()) throw std::runtime_error(ids.error().message);
  store->logoff();
  return *ids;
}

// An e-submission of the sample's field maps whose applicant gives `address`.
std::string submission(const std::string& tag, const std::string& address) {
  return testing::esubmission_raw(
      "{" + tag + "} Extension",
      {{"{" + tag + "}.CSV", "Applicant name,Applicant email,Site address,Site postcode,BC reference\r\n"
                             "Jo Bloggs," + address + ",1 High Street,AB1 2CD,\r\n"},
       {"{" + tag + "}.INV", "File name,Document number,Sheet,Revision,Title\r\nPLAN1.PDF,101,01,A,Ground floor\r\n"},
       {"PLAN1.PDF", "%PDF-1.4 plan"}});
}

std::string tracking_request(const std::string& tag, const std::string& from) {
  return "From: " + from + "\r\nTo: tracking@council.example\r\nSubject: {" + tag +
         "}\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\n\r\nWhere is my application?\r\n";
}

// Every file under a folder, by path.
std::vector<fs::path> files_under(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

const std::string kJunk = "From: News <news@shop.example>\r\nTo: subs@council.example\r\nSubject: Spring offers\r\n"
                          "Date: Tue, 05 Mar 2024 10:00:00 +0000\r\n\r\nBuy now\r\n";

// The mails the sink took for an address of `domain`.
std::vector<std::string> mails_to(const testing::SmtpSink& sink, const std::string& domain) {
  std::vector<std::string> out;
  for (auto& m : testing::sink_messages_containing(sink, domain)) {
    if (testing::header_of(m, "X-RcptTo").find(domain) != std::string::npos) out.push_back(std::move(m));
  }
  return out;
}

// The accounts section of VEXRA.INI for three Maildirs made under `mail`, sending into a
// fourth.
std::string maildir_accounts(const fs::path& mail) {
  std::string ini;
  for (const char* box : {"Submissions", "Tracking", "Information", "outbox"}) {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / box / sub);
  }
  for (const char* box : {"Submissions", "Tracking", "Information"}) {
    const fs::path store = mail / box;
    ini += std::string("[account ") + box + "]\nStoreUrl = maildir://" + store.string() +
           "\nTransportUrl = maildir://" + (mail / "outbox").string() + "\nFromAddress = " + box + "@council.example\n" +
           (ini.empty() ? "Default = yes\n" : "") + "\n";
  }
  return ini;
}

// The rows of a table of a site's database that a condition picks.
db::Rows rows_of(const tools::SiteOptions& site, const std::string& key, const std::string& table,
                 const std::string& where, const db::Params& params) {
  auto c = tools::open_site_db(site, key);
  if (!c) throw std::runtime_error(c.error().message);
  auto rows = (*c)->query("SELECT * FROM " + db::quote_ident(tools::site_table_name(site, key, table)) + " WHERE " +
                          where, params);
  if (!rows) throw std::runtime_error(table + ": " + rows.error().message);
  return *rows;
}

// The stored files of the register documents of a submission, as the register names them.
std::vector<fs::path> stored_files(const tools::SiteOptions& site, const std::string& sub_id) {
  std::vector<fs::path> out;
  for (const auto& d : rows_of(site, "MAIN", "NEWMAIN", "\"DVUSER1\" = ?", {sub_id})) {
    out.push_back(d.text("FILEDESC") + d.text("EXT"));
  }
  return out;
}

// A line "database table.column: value" for every value of every table of a site's
// databases that holds `text`: each database file of its data folder, or its PostgreSQL
// database.
std::string values_holding(const tools::SiteOptions& site, const std::string& text) {
  std::vector<std::pair<std::string, std::unique_ptr<db::Connection>>> databases;
  std::string list_tables = "SELECT name FROM sqlite_master WHERE type = 'table'";
  if (site.pg_conninfo.empty()) {
    for (const auto& f : files_under(site.root / "data")) {
      if (f.extension() != ".MDB" && f.extension() != ".mdb") continue;
      auto c = db::open_sqlite(f);
      if (!c) throw std::runtime_error(f.string() + ": " + c.error().message);
      databases.emplace_back(f.filename().string(), std::move(*c));
    }
  } else {
    auto c = tools::open_site_db(site, "MAIN");
    if (!c) throw std::runtime_error(c.error().message);
    databases.emplace_back("PostgreSQL", std::move(*c));
    list_tables = "SELECT table_name AS name FROM information_schema.tables"
                  " WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'";
  }
  std::string found;
  for (const auto& [database, c] : databases) {
    auto tables = c->query(list_tables);
    if (!tables) throw std::runtime_error(tables.error().message);
    for (const auto& t : *tables) {
      auto rows = c->query("SELECT * FROM " + db::quote_ident(t.text("name")));
      if (!rows) throw std::runtime_error(t.text("name") + ": " + rows.error().message);
      for (const auto& r : *rows) {
        for (std::size_t i = 0; i < r.size(); ++i) {
          const std::string v = r.at(i).is_null() ? "" : r.at(i).as_text();
          if (v.find(text) != std::string::npos) {
            found += database + " " + t.text("name") + "." + r.names()[i] + ": " + v + "\n";
          }
        }
      }
    }
  }
  return found;
}

// What every file under a folder holds, by path.
std::map<fs::path, std::string> contents_under(const fs::path& folder) {
  std::map<fs::path, std::string> out;
  for (const auto& f : files_under(folder)) {
    if (fs::is_regular_file(f)) out[f] = testing::read_file(f);
  }
  return out;
}

// The files added, changed or gone between two readings of a folder.
std::vector<std::string> changes(const std::map<fs::path, std::string>& before,
                                 const std::map<fs::path, std::string>& after) {
  std::vector<std::string> out;
  for (const auto& [path, text] : before) {
    auto now = after.find(path);
    if (now == after.end()) out.push_back("gone: " + path.string());
    else if (now->second != text) out.push_back("changed: " + path.string());
  }
  for (const auto& [path, text] : after) {
    if (!before.count(path)) out.push_back("added: " + path.string());
  }
  return out;
}

// A call of the console on the installation in `root`, made as the console makes it once the
// operator has signed in: the installation loaded by the start-up of a run of its task list
// (a command-line start, so that no one has to sign in), the operator answering yes.
Result<console::Json> console_call(const fs::path& root, const std::string& name, const console::Json& args) {
  testing::TestEnv env;
  env.time = std::chrono::system_clock::now();
  env.scripted_host.answers = {platform::ui::Answer::yes};
  app::Server server(env);
  server.environment = {{"RUDDISK", root.string()}, {"USERNAME", "operator"}};
  server.program_file = VEXRA_BIN;
  app::connect_subsystems(server);
  server.run.command_line = "[START=CHECKTASK] [END=AUTO]";
  server.run.strStartMode = "CHECKTASK";
  server.run.strEndMode = "AUTO";
  const int loaded = app::FormLoad(server);
  Result<console::Json> out = Error(Errc::internal, "the start-up ended with " + std::to_string(loaded));
  console::ApiTable calls;
  console::register_all_calls(calls);
  if (loaded == app::kExitOk && calls.find(name)) out = console::run_page_call(server, name, *calls.find(name), args);
  app::stop_gateway(server);
  core::CloseVexraDB(server);
  core::CloseAllDatabases(server);
  return out;
}

// The arguments of "removal.run" with every task of the mode ticked.
console::Json removal_of(const std::string& sub_id, const std::string& mode) {
  console::Json codes = console::Json::array();
  for (const auto& t : console::removal_tasks(mode)) codes.push_back(t.code);
  return {{"subId", sub_id}, {"mode", mode}, {"codes", codes}};
}

class CopiedInstallation : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    live_.root = dir_ / "srv" / "site";
    test_.root = dir_ / "srv" / "test" / "site";
    if (!on_pg()) return;
    auto live = testing::PgDatabase::create(), test = testing::PgDatabase::create();
    if (!live || !test) GTEST_SKIP() << "PostgreSQL not configured";
    live_db_.emplace(std::move(*live));
    test_db_.emplace(std::move(*test));
    live_.pg_conninfo = live_db_->conninfo();
    test_.pg_conninfo = test_db_->conninfo();
  }

  bool on_pg() const { return GetParam(); }

  // Runs a program as an administrator runs it from a shell; what it wrote on failure.
  void run(std::vector<std::string> argv, const fs::path& in = {}) {
    platform::proc::Command cmd(argv);
    cmd.working_dir = in;
    cmd.stdout_file = cmd.stderr_file = dir_ / "command.out";
    auto ran = platform::proc::PosixRunner().run(cmd);
    ASSERT_TRUE(ran.ok()) << argv[0] << ": " << ran.error().message;
    EXPECT_TRUE(ran->success()) << argv[0] << " " << argv[1] << ":\n" << testing::read_file(dir_ / "command.out");
  }

  // An UPDATE of one table of the site's databases, the table named as the engine stores it.
  void execute(const tools::SiteOptions& site, const std::string& key, const std::string& table,
               const std::string& set, const db::Params& params = {}) {
    auto c = tools::open_site_db(site, key);
    ASSERT_TRUE(c.ok()) << c.error().message;
    auto done = (*c)->execute("UPDATE " + db::quote_ident(tools::site_table_name(site, key, table)) + " " + set, params);
    ASSERT_TRUE(done.ok()) << table << ": " << done.error().message;
  }

  // An INSERT of one row, its columns and their values, into a table of the site's databases.
  void insert(const tools::SiteOptions& site, const std::string& key, const std::string& table,
              const testing::RowFields& row) {
    auto c = tools::open_site_db(site, key);
    ASSERT_TRUE(c.ok()) << c.error().message;
    auto [sql, values] = testing::insert_statement(db::quote_ident(tools::site_table_name(site, key, table)), row);
    auto done = (*c)->execute(sql, values);
    ASSERT_TRUE(done.ok()) << table << ": " << done.error().message;
  }

  // The live installation: vexra-mksite with the sample settings, the accounts of `ini` and
  // the further options given.
  void make_live(const std::string& ini, const std::vector<std::string>& options = {}) {
    testing::write_file(dir_ / "live.ini", ini);
    std::vector<std::string> argv{kMksite.string(), live_.root.string(), "LIVE-PASSWORD", "--sample", "--ini",
                                  (dir_ / "live.ini").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    if (on_pg()) argv.insert(argv.end(), {"--pg", live_db_->conninfo(), "--pg-password", "DB-PASSWORD"});
    run(argv);
  }

  // The README's steps: the test installation with the accounts of `ini`, the live databases
  // and the folders they name copied over its own, and the example file, edited: the
  // placeholders of `edits` (the test mailboxes' passwords), this run's folders.
  void copy_as_test(const std::string& ini, const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    ASSERT_NO_FATAL_FAILURE(copy_databases_and_folders(ini));
    const auto applied = apply_copy_file(dir_ / "srv", dir_ / "srv" / "test", edits);
    EXPECT_EQ(applied.status, 0) << applied.out;
  }

  // Steps 1 and 2: the test installation with the accounts of `ini`, the live databases and
  // the folders they name copied over its own.
  void copy_databases_and_folders(const std::string& ini) {
    testing::write_file(dir_ / "test.ini", ini);
    std::vector<std::string> make_test{kMksite.string(), test_.root.string(), "TEST-PASSWORD", "--ini",
                                       (dir_ / "test.ini").string()};
    if (on_pg()) make_test.insert(make_test.end(), {"--pg", test_db_->conninfo(), "--pg-password", "DB-PASSWORD"});
    ASSERT_NO_FATAL_FAILURE(run(make_test));
    if (on_pg()) {
      const std::string admin = std::getenv("VEXRA_TEST_PG");
      run({"dropdb", "--maintenance-db=" + admin, test_db_->name()});
      run({"createdb", "--maintenance-db=" + admin, "-T", live_db_->name(), test_db_->name()});
    } else {
      for (const auto& e : fs::directory_iterator(live_.root / "data")) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with(".MDB") && name != "Vexra.mdb") continue;
        run({"sqlite3", name, ".backup " + (test_.root / "data" / name).string()}, live_.root / "data");
      }
    }
    // The README's line, as the live installation's user (sudo -u left out).
    run({"sh", "-c",
         "for d in store templates central/OLDIDG; do [ ! -e \"$d\" ] || cp -a --parents \"$d\" '" +
             test_.root.string() + "/'; done"},
        live_.root);
  }

  struct Ran {
    int status = -1;
    std::string out;  // standard output and error
  };

  // A shell line run as an administrator runs it, in `in`; the files' names are $1, $2, ...
  Ran shell(const std::string& line, const fs::path& in, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"sh", "-c", line, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::proc::Command cmd(argv);
    cmd.working_dir = in;
    cmd.stdout_file = cmd.stderr_file = dir_ / "shell.out";
    auto ran = platform::proc::PosixRunner().run(cmd);
    if (!ran.ok()) return {-1, ran.error().message};
    return {ran->signal ? 128 + ran->signal : ran->code, testing::read_file(dir_ / "shell.out")};
  }

  // Step 3: the example file, its two folders at its top and the placeholders of `edits`
  // edited, run on the copy as the README runs it.
  Ran apply_copy_file(const fs::path& live_folder, const fs::path& test_folder,
                      const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    std::string sql = testing::read_file(kSource / (on_pg() ? "examples/copy-as-test.sql" : "examples/copy-as-test-sqlite.sql"));
    for (const auto& [placeholder, value] : edits) mail::ReplaceText(sql, "'" + placeholder + "'", "'" + value + "'");
    const std::string set = on_pg() ? "\\set " : ".parameter set @";
    mail::ReplaceText(sql, set + "live '/srv/vexra/'\n", set + "live '" + live_folder.string() + "/'\n");
    mail::ReplaceText(sql, set + "test '/srv/vexra/test/'\n", set + "test '" + test_folder.string() + "/'\n");
    const fs::path file = dir_ / "copy-as-test.sql";
    testing::write_file(file, sql);
    if (on_pg()) return shell("psql \"$1\" -f \"$2\"", dir_.path(), {test_db_->conninfo(), file.string()});
    return shell("sqlite3 Vexra.mdb < \"$1\"", test_.root / "data", {file.string()});
  }

  // Step 4: the check, for one live folder; what it printed.
  Ran check_copy(const fs::path& live_folder) {
    if (on_pg()) {
      return shell("psql \"$1\" -v live=\"$2\" -f \"$3\"", dir_.path(),
                   {test_db_->conninfo(), live_folder.string() + "/", (kSource / "examples/check-copy.sql").string()});
    }
    return shell("for f in *.MDB Vexra.mdb; do sqlite3 -cmd \".parameter set @live $1\" \"$f\" < \"$2\" | "
                 "sqlite3 \"$f\"; done",
                 test_.root / "data", {live_folder.string() + "/", (kSource / "examples/check-copy-sqlite.sql").string()});
  }

  // The live installation has filed the sample's mails (two e-submissions with their
  // workbooks, a Planning Portal submission) into the sample project's folder, `project`
  // when given, and archived the portal submission. The settings and logs the sample leaves
  // without a path name live files and folders too. The Sub ID of each of the sample's tags.
  std::map<std::string, std::string> file_the_sample_live(const fs::path& project = {}) {
    std::map<std::string, std::string> sub_of;
    make_live(maildir_accounts(dir_ / "live-mail"), {"--mails", (dir_ / "live-mail" / "Submissions").string(), "2"});
    if (!project.empty()) execute(live_, "MAIN", "PROJECTBL", "SET \"PATH\" = ?", {project.string()});
    EXPECT_EQ(testing::run_vexra_captured(live_.root, {"[START=CHECKSUBS]", "[END=AUTO]"}).status, 0);
    for (const char* tag : {"{DEMO0001}", "{DEMO0002}", "{PP0001}"}) {
      const auto logged = rows_of(live_, "VEXRA", "SUBMISSIONLOG", "\"LGPREF\" = ?", {tag});
      EXPECT_EQ(logged.size(), 1u) << tag;
      if (logged.size() == 1) sub_of[tag] = logged[0].text("SUBID");
    }
    auto archived = console_call(live_.root, "removal.run", removal_of(sub_of["{PP0001}"], "ARCHIVE"));
    EXPECT_TRUE(archived.ok() && (*archived)["complete"].get<bool>()) << (archived.ok() ? archived->dump() : "");
    const std::string template_file = files_under(live_.root / "templates").at(0).string();
    const std::string work_folder = (live_.root / "temp").string(), work_file = work_folder + "/VEXRA/work.pdf";
    execute(live_, "MAIN", "SERVERSETTINGS",
            "SET \"TRANSMITTALDOC\" = ?, \"CHANGEREQDOC\" = ?, \"ISSUENOTEDOC\" = ?, \"REVNOTEDOC\" = ?, "
            "\"CHANGEREQUESTWORKPATH\" = ?",
            {template_file, template_file, template_file, template_file, work_folder});
    execute(live_, "VEXRA", "DVMAINDEFAULTS", "SET \"SEEDFILE\" = ?", {work_file});
    insert(live_, "SCAN", "NEWMAIN", {{"DWGNO", "SCAN1"}, {"SHEETNO", "01"}, {"SEEDFILE", work_file},
                                      {"FILEDESC", (live_.root / "store" / "P1" / "SCAN1_01").string()}});
    insert(live_, "MAIN", "MAILTBL", {{"ID", "M-COPY"}, {"MESSAGE", "Filed from " + work_file},
                                      {"ATTACHMENT", ";" + work_file + ";"}});
    insert(live_, "VEXRA", "ERRORLOG", {{"ERRORID", "E-COPY"}, {"ERRORDESCRIPTION", work_file + " could not be read"}});
    insert(live_, "VEXRA", "RECLOG", {{"SUBRECID", "R-COPY"}, {"SUBRECCOMMENT", "the template " + template_file}});
    insert(live_, "VEXRA", "RESULTSLOG", {{"RESULTID", "RS-COPY"}, {"RESULTCOMMENT", "the template " + template_file}});
    return sub_of;
  }

  // A DELETE of a submission in the copy's console: every task done (but the result mail,
  // which finds no one to go to: the copy holds no applicant's address), and the stored
  // files the copy named gone.
  void delete_in_the_copy(const std::string& sub_id) {
    const auto deleted_files = stored_files(test_, sub_id);
    ASSERT_FALSE(deleted_files.empty());
    auto removal = console_call(test_.root, "removal.run", removal_of(sub_id, "DELETE"));
    ASSERT_TRUE(removal.ok()) << removal.error().message;
    for (const auto& o : (*removal)["outcomes"]) {
      if (o["code"] != "TELLLGP") {
        EXPECT_TRUE(o["ok"].get<bool>()) << o.dump();
      }
    }
    EXPECT_TRUE(stored_files(test_, sub_id).empty());
    for (const auto& f : deleted_files) EXPECT_FALSE(fs::exists(f)) << f;
  }

  testing::TempDir dir_;
  std::optional<testing::PgDatabase> live_db_, test_db_;
  tools::SiteOptions live_, test_;
};

TEST_P(CopiedInstallation, EveryJobOfTheCopyLeavesTheLiveOnesPeopleMailboxesAndBackOfficeAlone) {
  auto sink = testing::smtp_sink();
  auto live_boxes = make_mailboxes(), test_boxes = make_mailboxes();
  if (!sink || !live_boxes || !test_boxes) GTEST_SKIP() << "IMAP or the SMTP sink not configured";
  // Every address the live installation serves is at this run's own domain.
  std::string run_name = live_boxes->submissions.user;
  std::replace(run_name.begin(), run_name.end(), '_', '-');
  const std::string live = run_name + ".live.example", test = run_name + ".test.example";
  SilentPort back_office;

  // The live installation, its mail and back office configured, addresses in every setting.
  ASSERT_NO_FATAL_FAILURE(make_live(live_boxes->ini(*sink, live) + "\n[gateway]\nUrl = http://127.0.0.1:" +
                                    std::to_string(back_office.port()) + "\nToken = live-token\nTimeout = 1\n"));
  for (const auto& [type, box] : {std::pair{"SUBMISSIONS", &live_boxes->submissions},
                                  {"TRACKING", &live_boxes->tracking}, {"INFORMATION", &live_boxes->information}}) {
    execute(live_, "VEXRA", "EMAILSETTINGS", "SET \"EMAILPASSWORD\" = ? WHERE \"MAILTYPE\" = ?", {box->password, type});
  }
  execute(live_, "VEXRA", "GENERALSETTINGS",
          "SET \"REPORTERRORSTO\" = ?, \"FORWARDRECEIPTSTO\" = ?, \"CONFIRMWEBSITEEMAIL\" = ?, "
          "\"SENDWEBSITERECEIPTS\" = -1, \"SENDWEBSITERESULTS\" = -1",
          {"it@" + live, "receipts@" + live, "website@" + live});
  execute(live_, "MAIN", "NAMESTBL", "SET \"EMAILADDRESS\" = LOWER(\"NAME\") || ? WHERE \"MAILTYPE\" = 'EMAIL'",
          {"@" + live});

  // Three receipts the mail server refuses for now: they wait in RECLOG for the next check.
  constexpr int kWaiting = 3;
  std::vector<std::string> applicants;
  for (int i = 1; i <= kWaiting; ++i) {
    applicants.push_back("refuse-4xx-once.applicant" + std::to_string(i) + "@" + live);
    deliver(live_boxes->submissions, submission("LIVE000" + std::to_string(i), applicants.back()));
  }
  deliver(live_boxes->submissions, kJunk);
  ASSERT_EQ(testing::run_vexra_captured(live_.root, {"[START=CHECKSUBS]", "[END=AUTO]"}).status, 0);
  {
    auto server_db = tools::open_site_db(live_, "VEXRA");
    ASSERT_TRUE(server_db.ok());
    auto waiting = (*server_db)->query("SELECT \"SUBRECID\" FROM " +
                                       db::quote_ident(tools::site_table_name(live_, "VEXRA", "RECLOG")) +
                                       " WHERE \"SUBRECCOMMENT\" LIKE '%it will be tried again%'");
    ASSERT_TRUE(waiting.ok());
    ASSERT_EQ(waiting->size(), static_cast<std::size_t>(kWaiting));
  }
  // Its pending work: a result, a payment request and a registration; reminders due, one
  // to the group that signs (its member with an address), one overdue to the supervisor.
  execute(live_, "VEXRA", "GENERALSETTINGS", "SET \"NOTIFY\" = ?, \"BADEMAILSTO\" = ?",
          {"notify@" + live, "bad@" + live});
  {
    auto server_db = tools::open_site_db(live_, "VEXRA");
    ASSERT_TRUE(server_db.ok());
    const auto table = [&](const char* name) {
      return db::quote_ident(tools::site_table_name(live_, "VEXRA", name));
    };
    const db::DateTime now = core::local_datetime(std::chrono::system_clock::now());
    for (const auto& [id, sub, type] : {std::tuple{"T1", "SUB1", "RESULT"}, {"T2", "SUB2", "PAYMENT"},
                                        {"T3", "SUB3", "BC-SYNC"}}) {
      auto added = (*server_db)->execute("INSERT INTO " + table("TASKLIST") +
                                             " (\"TASKID\", \"SUBID\", \"TASKDATETIME\", \"TASKTYPE\", \"TASKSUBTYPE\")"
                                             " VALUES (?, ?, ?, ?, ?)",
                                         {id, sub, now, type, std::string(type) == "RESULT" ? "APPROVED" : "ALICE"});
      ASSERT_TRUE(added.ok()) << added.error().message;
    }
    auto request = (*server_db)->execute(
        "INSERT INTO " + table("PAYREQUESTLOG") +
            " (\"LGP_SUBID\", \"PAYMENTUNIQUEID\", \"CLIENTNAME\", \"CLIENTEMAIL\", \"APPTYPENAME\", \"PAYMENTNAME\","
            " \"PAYMENTDESC\", \"PAYMENTVALUE\") VALUES ('SUB2', 'PAY1', 'Jo Bloggs', ?, 'Householder', 'Fee', 'Fee', 206)",
        {"payer@" + live});
    ASSERT_TRUE(request.ok()) << request.error().message;
  }
  for (const auto& [doc, days] : {std::pair{"SUB1-2", 4}, {"SUB2-3", 10}}) {
    const db::DateTime submitted = core::local_datetime(std::chrono::system_clock::now() - std::chrono::days(days));
    execute(live_, "MAIN", "WORKFLOWDOCS", "SET \"DATESUBMIT\" = ? WHERE \"DOCID\" = ?", {submitted, doc});
  }
  // Mail the live installation has not taken in yet.
  deliver(live_boxes->submissions, submission("LIVE0009", "applicant9@" + live));
  deliver(live_boxes->tracking, tracking_request("LIVE0001", "Jo <" + applicants[0] + ">"));
  const std::vector<mb::MessageId> live_inboxes[] = {inbox(live_boxes->submissions), inbox(live_boxes->tracking),
                                                     inbox(live_boxes->information)};
  const std::size_t mails_to_live = mails_to(*sink, live).size();
  const auto live_store = files_under(live_.root / "store");
  ASSERT_GT(mails_to_live, 0u) << "the live installation's own reports and confirmations";
  back_office.calls();  // the live installation's greetings

  // The README's steps: the test installation with accounts of its own and no gateway.
  ASSERT_NO_FATAL_FAILURE(copy_as_test(test_boxes->ini(*sink, test),
                                       {{"TEST-SUBMISSIONS-PASSWORD", test_boxes->submissions.password},
                                        {"TEST-TRACKING-PASSWORD", test_boxes->tracking.password},
                                        {"TEST-INFORMATION-PASSWORD", test_boxes->information.password}}));

  // The copy's own test mail: a submission, a tracking request for a live submission, junk.
  const std::string tester = "tester@" + test;
  deliver(test_boxes->submissions, submission("TEST0001", tester));
  deliver(test_boxes->submissions, kJunk);
  deliver(test_boxes->tracking, tracking_request("LIVE0001", "Tester <" + tester + ">"));
  for (const char* job : {"CHECKSUBS", "CHECKALL", "CHECKTRACKING", "CHECKCHASE", "CHECKTASK"}) {
    const auto ran = testing::run_vexra_captured(test_.root, {std::string("[START=") + job + "]", "[END=AUTO]"});
    EXPECT_EQ(ran.status, 0) << job << ":\n" << ran.err;
  }

  EXPECT_EQ(mails_to(*sink, live).size(), mails_to_live) << "the copy mailed someone the live installation serves";
  const auto to_tester = mails_to(*sink, tester);
  ASSERT_EQ(to_tester.size(), 1u) << "the copy's own receipt";
  EXPECT_NE(testing::header_of(to_tester[0], "Subject").find("Receipt"), std::string::npos);
  EXPECT_EQ(inbox(live_boxes->submissions), live_inboxes[0]);
  EXPECT_EQ(inbox(live_boxes->tracking), live_inboxes[1]);
  EXPECT_EQ(inbox(live_boxes->information), live_inboxes[2]);
  EXPECT_EQ(back_office.calls(), 0) << "the copy called the live back office";
  EXPECT_EQ(files_under(live_.root / "store"), live_store) << "the copy filed into the live storage";

  // The live installation sends its waiting receipts once, under the Message-IDs its own key
  // gives them.
  ASSERT_EQ(testing::run_vexra_captured(live_.root, {"[START=CHECKSUBS]", "[END=AUTO]"}).status, 0);
  std::map<std::string, std::pair<std::string, std::string>> receipt_of;  // address -> receipt ID, Sub ID
  std::string key;
  {
    auto server_db = tools::open_site_db(live_, "VEXRA");
    ASSERT_TRUE(server_db.ok());
    auto rows = (*server_db)->query("SELECT \"SUBRECID\", \"SUBID\", \"RECEMAIL\" FROM " +
                                    db::quote_ident(tools::site_table_name(live_, "VEXRA", "RECLOG")));
    ASSERT_TRUE(rows.ok());
    for (const auto& r : *rows) receipt_of[r.text("RECEMAIL").substr(5)] = {r.text("SUBRECID"), r.text("SUBID")};
    auto counters = (*server_db)->query_one("SELECT \"MAILIDKEY\" FROM " +
                                            db::quote_ident(tools::site_table_name(live_, "VEXRA", "COUNTERS")));
    ASSERT_TRUE(counters.ok() && *counters);
    key = (**counters).text("MAILIDKEY");
  }
  for (const auto& applicant : applicants) {
    SCOPED_TRACE(applicant);
    const auto sent = mails_to(*sink, applicant);
    ASSERT_EQ(sent.size(), 1u);
    const auto& [receipt, sub] = receipt_of[applicant];
    mb::OutgoingMessage own;
    own.from("planning-submissions@" + live).to(applicant).once("receipt " + receipt + " of " + sub + " at " + key);
    auto built = own.build();
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(testing::header_of(sent[0], "Message-Id"), testing::header_of(built->data, "Message-Id"));
  }
  // The copy's receipt and the live one's next carry the same receipt and Sub ID, not the
  // same Message-ID, whatever domain the two send from.
  const auto live_next = mails_to(*sink, "applicant9@" + live);
  ASSERT_EQ(live_next.size(), 1u);
  EXPECT_EQ(testing::header_of(live_next[0], "Subject"), testing::header_of(to_tester[0], "Subject"));
  const auto local_part = [](const std::string& mail) {
    const std::string id = testing::header_of(mail, "Message-Id");
    return id.substr(0, id.find('@'));
  };
  EXPECT_NE(local_part(live_next[0]), local_part(to_tester[0]));
}

TEST_P(CopiedInstallation, TheCopyNamesNoLiveFileAndWhatItDoesToDocumentsItDoesToItsOwn) {
  const auto sub_of = file_the_sample_live();
  ASSERT_EQ(sub_of.size(), 3u);
  const auto live_files = contents_under(live_.root);

  // The copy, its back office a test adapter.
  testing::FakeBackOffice::Options adapter;
  adapter.token = "test-token";
  adapter.schemas = dir_ / "adapter-schemas";
  fs::copy(live_.root / "schemas", adapter.schemas);
  auto office = testing::FakeBackOffice::start(adapter);
  ASSERT_TRUE(office.ok()) << office.error().message;
  ASSERT_NO_FATAL_FAILURE(copy_as_test(maildir_accounts(dir_ / "test-mail") + "[gateway]\nUrl = " + (*office)->url() +
                                       "\nToken = test-token\nTimeout = 5\n"));
  const std::string live_paths = values_holding(test_, live_.root.string());
  EXPECT_TRUE(live_paths.empty()) << live_paths;
  const auto checked = check_copy(live_.root);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out, "");
  // The documents it names, live and archived, are the test folder's copies.
  for (const char* key : {"MAIN", "ARCH"}) {
    for (const auto& d : rows_of(test_, key, "NEWMAIN", "1 = 1", {})) {
      const fs::path stored = d.text("FILEDESC") + d.text("EXT");
      EXPECT_TRUE(fs::is_regular_file(stored)) << key << " " << stored;
    }
  }

  // A building-control registration writes its reference into the copy's workbook.
  const std::string registered = sub_of.at("{DEMO0001}");
  insert(test_, "VEXRA", "TASKLIST",
         {{"TASKID", "T1"}, {"SUBID", registered}, {"TASKTYPE", "BC-SYNC"}, {"TASKSUBTYPE", "MANAGER"}});
  const auto ran = testing::run_vexra_captured(test_.root, {"[START=CHECKTASK]", "[END=AUTO]"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ((*office)->requests().size(), 1u);
  const auto logged = rows_of(test_, "VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {registered});
  ASSERT_EQ(logged.size(), 1u);
  const std::string bc_ref = logged[0].text("BCREF");
  EXPECT_FALSE(bc_ref.empty());
  const auto workbook = rows_of(test_, "MAIN", "NEWMAIN", "\"DWGNO\" = ?", {registered + "/A"});
  ASSERT_EQ(workbook.size(), 1u);
  const fs::path workbook_file = workbook[0].text("FILEDESC") + workbook[0].text("EXT");
  EXPECT_EQ(testing::saved_cell(workbook_file, 1, "D1"), bc_ref) << workbook_file;

  // A DELETE in the copy's console deletes the copy's stored files.
  delete_in_the_copy(sub_of.at("{DEMO0002}"));

  EXPECT_EQ(changes(live_files, contents_under(live_.root)), std::vector<std::string>{});
}

// Documents kept outside the live folder: copied to a folder of the test's own, and the file
// run once more with that pair of folders. The copy names neither live folder, the check says
// so, and what the copy deletes is its own.
TEST_P(CopiedInstallation, TheStepForAFolderOutsideTheLiveOneLeavesNoLivePath) {
  const fs::path plans = dir_ / "data" / "plans", plans_test = dir_ / "data" / "plans-test";
  const auto sub_of = file_the_sample_live(plans / "P1");
  ASSERT_EQ(sub_of.size(), 3u);
  ASSERT_FALSE(stored_files(live_, sub_of.at("{DEMO0002}")).empty());
  for (const auto& f : stored_files(live_, sub_of.at("{DEMO0002}"))) {
    ASSERT_EQ(f.string().rfind(plans.string() + "/", 0), 0u) << f;
  }
  const auto live_files = contents_under(live_.root), plans_files = contents_under(plans);

  ASSERT_NO_FATAL_FAILURE(copy_databases_and_folders(maildir_accounts(dir_ / "test-mail")));
  // The outside folder is copied too, and the file run for each pair.
  const auto copied = shell("cp -a \"$1\" \"$2\"", dir_.path(), {plans.string(), plans_test.string()});
  ASSERT_EQ(copied.status, 0) << copied.out;
  for (const auto& [live, test] : {std::pair{dir_ / "srv", dir_ / "srv" / "test"}, {plans, plans_test}}) {
    const auto applied = apply_copy_file(live, test);
    ASSERT_EQ(applied.status, 0) << live << ":\n" << applied.out;
  }
  for (const fs::path& live : {live_.root, plans}) {
    const auto checked = check_copy(live);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "") << live;
    const std::string left = values_holding(test_, live.string() + "/");
    EXPECT_TRUE(left.empty()) << left;
  }

  delete_in_the_copy(sub_of.at("{DEMO0002}"));
  EXPECT_EQ(changes(live_files, contents_under(live_.root)), std::vector<std::string>{});
  EXPECT_EQ(changes(plans_files, contents_under(plans)), std::vector<std::string>{});
}

// A path that grows past its column: the file ends non-zero with the database's error and
// changes nothing; the check prints the value left naming the live folder.
TEST_P(CopiedInstallation, AFileThatCannotBeAppliedWholeChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(make_live(maildir_accounts(dir_ / "live-mail")));
  ASSERT_EQ(testing::run_vexra_captured(live_.root, {"[START=CHECKSUBS]", "[END=AUTO]"}).status, 0);
  std::string long_path = (live_.root / "store" / "P1").string() + "/";
  long_path += std::string(core::table_widths::kNameWidth - 2 - long_path.size(), 'x');
  insert(live_, "MAIN", "NEWMAIN", {{"DWGNO", "LONG1"}, {"SHEETNO", "01"}, {"FILEDESC", long_path}});
  ASSERT_NO_FATAL_FAILURE(copy_databases_and_folders(maildir_accounts(dir_ / "test-mail")));
  const std::string before = values_holding(test_, "");
  ASSERT_NE(before.find(".TEMPDIR: " + live_.root.string()), std::string::npos) << before;

  const auto applied = apply_copy_file(dir_ / "srv", dir_ / "srv" / "test");
  EXPECT_NE(applied.status, 0) << applied.out;
  EXPECT_NE(applied.out.find("VX_LEN_FILEDESC"), std::string::npos) << applied.out;
  EXPECT_EQ(values_holding(test_, ""), before);

  const auto checked = check_copy(live_.root);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("NEWMAIN.FILEDESC: " + long_path + "\n"), std::string::npos) << checked.out;

  // Mended, the file applies whole, in a database that never made a receipt's key too.
  execute(test_, "MAIN", "NEWMAIN", "SET \"FILEDESC\" = ? WHERE \"DWGNO\" = 'LONG1'",
          {(live_.root / "store" / "P1" / "LONG1").string()});
  const auto again = apply_copy_file(dir_ / "srv", dir_ / "srv" / "test");
  EXPECT_EQ(again.status, 0) << again.out;
  const auto clean = check_copy(live_.root);
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out, "");
}

INSTANTIATE_TEST_SUITE_P(Engines, CopiedInstallation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace vexra
