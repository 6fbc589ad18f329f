// A test installation made from a copy of a live one's databases, as the README says: its own
// folder and accounts by vexra-mksite, the live databases copied over its own, then the
// example file examples/copy-as-test*.sql, edited as an administrator edits it. Every job run
// on the copy reaches nothing of the live installation, which then sends its own waiting
// receipts once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/time_text.h"
#include "fixtures/esubmission_mail.h"
#include "mail/mail_identity.h"
#include "platform/db/sql.h"
#include "platform/mailbox/outgoing.h"
#include "platform/mailbox/store.h"
#include "platform/proc/process.h"
#include "site.h"
#include "site_db.h"
#include "support/mail_headers.h"
#include "support/mail_logon.h"
#include "support/run_vexra.h"
#include "support/services.h"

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

class CopiedInstallation : public ::testing::TestWithParam<bool> {
 protected:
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

  testing::TempDir dir_;
};

TEST_P(CopiedInstallation, EveryJobOfTheCopyLeavesTheLiveOnesPeopleMailboxesAndBackOfficeAlone) {
  auto sink = testing::smtp_sink();
  auto live_boxes = make_mailboxes(), test_boxes = make_mailboxes();
  if (!sink || !live_boxes || !test_boxes) GTEST_SKIP() << "IMAP or the SMTP sink not configured";
  std::optional<testing::PgDatabase> live_db = on_pg() ? testing::PgDatabase::create() : std::nullopt;
  std::optional<testing::PgDatabase> test_db = on_pg() ? testing::PgDatabase::create() : std::nullopt;
  if (on_pg() && (!live_db || !test_db)) GTEST_SKIP() << "PostgreSQL not configured";
  // Every address the live installation serves is at this run's own domain.
  std::string run_name = live_boxes->submissions.user;
  std::replace(run_name.begin(), run_name.end(), '_', '-');
  const std::string live = run_name + ".live.example", test = run_name + ".test.example";
  SilentPort back_office;

  // The live installation, its mail and back office configured, addresses in every setting.
  tools::SiteOptions live_site;
  live_site.root = dir_ / "srv" / "site";
  testing::write_file(dir_ / "live.ini", live_boxes->ini(*sink, live) + "\n[gateway]\nUrl = http://127.0.0.1:" +
                                            std::to_string(back_office.port()) + "\nToken = live-token\nTimeout = 1\n");
  std::vector<std::string> make_live{kMksite.string(), live_site.root.string(), "LIVE-PASSWORD", "--sample", "--ini",
                                     (dir_ / "live.ini").string()};
  if (on_pg()) {
    live_site.pg_conninfo = live_db->conninfo();
    make_live.insert(make_live.end(), {"--pg", live_db->conninfo(), "--pg-password", "DB-PASSWORD"});
  }
  ASSERT_NO_FATAL_FAILURE(run(make_live));
  for (const auto& [type, box] : {std::pair{"SUBMISSIONS", &live_boxes->submissions},
                                  {"TRACKING", &live_boxes->tracking}, {"INFORMATION", &live_boxes->information}}) {
    execute(live_site, "VEXRA", "EMAILSETTINGS", "SET \"EMAILPASSWORD\" = ? WHERE \"MAILTYPE\" = ?", {box->password, type});
  }
  execute(live_site, "VEXRA", "GENERALSETTINGS",
          "SET \"REPORTERRORSTO\" = ?, \"FORWARDRECEIPTSTO\" = ?, \"CONFIRMWEBSITEEMAIL\" = ?, "
          "\"SENDWEBSITERECEIPTS\" = -1, \"SENDWEBSITERESULTS\" = -1",
          {"it@" + live, "receipts@" + live, "website@" + live});
  execute(live_site, "MAIN", "NAMESTBL", "SET \"EMAILADDRESS\" = LOWER(\"NAME\") || ? WHERE \"MAILTYPE\" = 'EMAIL'",
          {"@" + live});

  // Three receipts the mail server refuses for now: they wait in RECLOG for the next check.
  constexpr int kWaiting = 3;
  std::vector<std::string> applicants;
  for (int i = 1; i <= kWaiting; ++i) {
    applicants.push_back("refuse-4xx-once.applicant" + std::to_string(i) + "@" + live);
    deliver(live_boxes->submissions, submission("LIVE000" + std::to_string(i), applicants.back()));
  }
  deliver(live_boxes->submissions, kJunk);
  ASSERT_EQ(testing::run_vexra_captured(live_site.root, {"[START=CHECKSUBS]", "[END=AUTO]"}).status, 0);
  {
    auto server_db = tools::open_site_db(live_site, "VEXRA");
    ASSERT_TRUE(server_db.ok());
    auto waiting = (*server_db)->query("SELECT \"SUBRECID\" FROM " +
                                       db::quote_ident(tools::site_table_name(live_site, "VEXRA", "RECLOG")) +
                                       " WHERE \"SUBRECCOMMENT\" LIKE '%it will be tried again%'");
    ASSERT_TRUE(waiting.ok());
    ASSERT_EQ(waiting->size(), static_cast<std::size_t>(kWaiting));
  }
  // Its pending work: a result, a payment request and a registration; reminders due, one
  // to the group that signs (its member with an address), one overdue to the supervisor.
  execute(live_site, "VEXRA", "GENERALSETTINGS", "SET \"NOTIFY\" = ?, \"BADEMAILSTO\" = ?",
          {"notify@" + live, "bad@" + live});
  {
    auto server_db = tools::open_site_db(live_site, "VEXRA");
    ASSERT_TRUE(server_db.ok());
    const auto table = [&](const char* name) {
      return db::quote_ident(tools::site_table_name(live_site, "VEXRA", name));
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
    execute(live_site, "MAIN", "WORKFLOWDOCS", "SET \"DATESUBMIT\" = ? WHERE \"DOCID\" = ?", {submitted, doc});
  }
  // Mail the live installation has not taken in yet.
  deliver(live_boxes->submissions, submission("LIVE0009", "applicant9@" + live));
  deliver(live_boxes->tracking, tracking_request("LIVE0001", "Jo <" + applicants[0] + ">"));
  const std::vector<mb::MessageId> live_inboxes[] = {inbox(live_boxes->submissions), inbox(live_boxes->tracking),
                                                     inbox(live_boxes->information)};
  const std::size_t mails_to_live = mails_to(*sink, live).size();
  const auto live_store = files_under(live_site.root / "store");
  ASSERT_GT(mails_to_live, 0u) << "the live installation's own reports and confirmations";
  back_office.calls();  // the live installation's greetings

  // The README's steps: the test installation with accounts of its own and no gateway...
  tools::SiteOptions test_site;
  test_site.root = dir_ / "srv" / "test" / "site";
  testing::write_file(dir_ / "test.ini", test_boxes->ini(*sink, test));
  std::vector<std::string> make_test{kMksite.string(), test_site.root.string(), "TEST-PASSWORD", "--ini",
                                     (dir_ / "test.ini").string()};
  if (on_pg()) make_test.insert(make_test.end(), {"--pg", test_db->conninfo(), "--pg-password", "DB-PASSWORD"});
  ASSERT_NO_FATAL_FAILURE(run(make_test));
  // ...the live databases copied over its own...
  if (on_pg()) {
    const std::string admin = std::getenv("VEXRA_TEST_PG");
    run({"dropdb", "--maintenance-db=" + admin, test_db->name()});
    run({"createdb", "--maintenance-db=" + admin, "-T", live_db->name(), test_db->name()});
  } else {
    for (const auto& e : fs::directory_iterator(live_site.root / "data")) {
      const std::string name = e.path().filename().string();
      if (!name.ends_with(".MDB") && name != "Vexra.mdb") continue;
      run({"sqlite3", name, ".backup " + (test_site.root / "data" / name).string()}, live_site.root / "data");
    }
  }
  // ...and the example file, edited: the test mailboxes' passwords, this run's folders.
  std::string sql = testing::read_file(kSource / (on_pg() ? "examples/copy-as-test.sql" : "examples/copy-as-test-sqlite.sql"));
  mail::ReplaceText(sql, "'TEST-SUBMISSIONS-PASSWORD'", "'" + test_boxes->submissions.password + "'");
  mail::ReplaceText(sql, "'TEST-TRACKING-PASSWORD'", "'" + test_boxes->tracking.password + "'");
  mail::ReplaceText(sql, "'TEST-INFORMATION-PASSWORD'", "'" + test_boxes->information.password + "'");
  mail::ReplaceText(sql, "'/srv/vexra/test/'", "'" + (dir_ / "srv" / "test").string() + "/'");
  mail::ReplaceText(sql, "'/srv/vexra/'", "'" + (dir_ / "srv").string() + "/'");
  testing::write_file(dir_ / "copy-as-test.sql", sql);
  if (on_pg()) {
    run({"psql", test_db->conninfo(), "-v", "ON_ERROR_STOP=1", "-f", (dir_ / "copy-as-test.sql").string()});
  } else {
    run({"sqlite3", "-bail", "Vexra.mdb", ".read " + (dir_ / "copy-as-test.sql").string()}, test_site.root / "data");
  }

  // The copy's own test mail: a submission, a tracking request for a live submission, junk.
  const std::string tester = "tester@" + test;
  deliver(test_boxes->submissions, submission("TEST0001", tester));
  deliver(test_boxes->submissions, kJunk);
  deliver(test_boxes->tracking, tracking_request("LIVE0001", "Tester <" + tester + ">"));
  for (const char* job : {"CHECKSUBS", "CHECKALL", "CHECKTRACKING", "CHECKCHASE", "CHECKTASK"}) {
    const auto ran = testing::run_vexra_captured(test_site.root, {std::string("[START=") + job + "]", "[END=AUTO]"});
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
  EXPECT_EQ(files_under(live_site.root / "store"), live_store) << "the copy filed into the live storage";

  // The live installation sends its waiting receipts once, under the Message-IDs its own key
  // gives them.
  ASSERT_EQ(testing::run_vexra_captured(live_site.root, {"[START=CHECKSUBS]", "[END=AUTO]"}).status, 0);
  std::map<std::string, std::pair<std::string, std::string>> receipt_of;  // address -> receipt ID, Sub ID
  std::string key;
  {
    auto server_db = tools::open_site_db(live_site, "VEXRA");
    ASSERT_TRUE(server_db.ok());
    auto rows = (*server_db)->query("SELECT \"SUBRECID\", \"SUBID\", \"RECEMAIL\" FROM " +
                                    db::quote_ident(tools::site_table_name(live_site, "VEXRA", "RECLOG")));
    ASSERT_TRUE(rows.ok());
    for (const auto& r : *rows) receipt_of[r.text("RECEMAIL").substr(5)] = {r.text("SUBRECID"), r.text("SUBID")};
    auto counters = (*server_db)->query_one("SELECT \"MAILIDKEY\" FROM " +
                                            db::quote_ident(tools::site_table_name(live_site, "VEXRA", "COUNTERS")));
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

INSTANTIATE_TEST_SUITE_P(Engines, CopiedInstallation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace vexra
