// Tracking requests answered by a TRACKING check over a real mailbox: Maildir with a local
// outbox on SQLite, and dovecot IMAP with the SMTP sink on PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/assembly.h"
#include "core/table_access.h"
#include "support/fixture_rows.h"
#include "platform/db/sql.h"
#include "platform/sheet/xlsx_builder.h"
#include "support/server_fixture.h"
#include "support/mail_logon.h"
#include "intake/stored_files.h"
#include "mail/handlers.h"
#include "mail/mailbox_check.h"
#include "platform/mailbox/store.h"

namespace fs = std::filesystem;

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
namespace db = platform::db;

// The two stores a run is checked against; each test below runs once per value.
enum class Kind { maildir_sqlite, imap_pg };

// A raw request with CRLF line ends, always from the same requester, whose address the replies are
// checked not to go to.
std::string request(const std::string& subject) {
  return "From: Bob Requester <bob@example.net>\r\nTo: track@council.example\r\nSubject: " + subject +
         "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n"
         "How is it going?\r\n";
}

using testing::files_containing;

// Each test gets its own temporary directory, a site configured for tracking, and a logged-on
// session on the Tracking account for putting requests in and reading the Inbox back.
class TrackingRun : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string store_url, login, transport_url;
    if (GetParam() == Kind::maildir_sqlite) {
      // The store and the outbox are both Maildir folders under the test's temporary directory, so
      // nothing outside it is needed.
      store_url = "maildir://" + (tmp_.path() / "Maildir").string();
      transport_url = "maildir://" + (tmp_.path() / "outbox").string();
    } else {
      // pg_ is set only on this branch; its inner value stays empty when no test PostgreSQL is
      // configured, and the skip below covers that case.
      pg_.emplace(testing::PgDatabase::create());
      auto a = testing::make_imap_account();
      sink_ = testing::smtp_sink();
      if (!*pg_ || !a || !sink_) GTEST_SKIP() << "no test PostgreSQL, IMAP server or SMTP sink configured";
      store_url = a->url;
      login = a->user;
      password_ = a->password;
      transport_url = sink_->url;
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // dovecot rereads its users each second
    }
    site_.emplace();
    // The database pointer is passed only when one was created, so the Maildir run gets nullptr.
    // Both accounts share store, login and transport and differ only in sender address, which lets
    // a test tell which account sent a reply.
    site_->make_site(pg_ && *pg_ ? &**pg_ : nullptr, "[account Tracking]\nStoreUrl = " + store_url + "\nLogin = " + login +
                      "\nTransportUrl = " + transport_url + "\nFromAddress = track@council.example\n"
                      "[account Info]\nStoreUrl = " + store_url + "\nLogin = " + login +
                      "\nTransportUrl = " + transport_url + "\nFromAddress = info@council.example\n");
    site_->server.mail_client.VERBOSE = true;  // status lines reach host.verbose
    // Every counter starts at zero with its prefix, so numbering is the same on both stores.
    insert("VEXRADB", "COUNTERS", {{"ERRORID", 0}, {"ERRORPREFIX", "ERR"}, {"TRACKID", 0}, {"TRACKPREFIX", "TRK"},
                                   {"TRACKOUTID", 0}, {"TRACKOUTPREFIX", "OUT"}});
    configure(site_->server);
    seed_register();

    // A separate session, opened after configuring and seeding, that the test uses to add requests
    // and read the Inbox.
    auto s = testing::open_logged_on(site_->server.installation.accounts, "Tracking", password_);
    ASSERT_TRUE(s.ok()) << s.error().message;
    store_ = std::move(*s);
  }

  void configure(app::Server& s) {
    // The temporary directory's name makes org_ unique per run, and replies() keeps only mails
    // containing it, since the SMTP sink is shared.
    org_ = "Northshire " + tmp_.path().filename().string();  // marks this test's mails in the shared sink
    s.installation.OrganisationName = org_;
    // Reset before the names and passwords are set, so only the settings below apply to the
    // tracking mailbox.
    s.store.working_mailboxes.TRACKING = {};
    s.store.working_mailboxes.TRACKING.EmailUserName = "Tracking";
    s.store.working_mailboxes.TRACKING.EmailPassword = password_;
    s.store.working_mailboxes.INFORMATION.EmailUserName = "Info";
    s.store.working_mailboxes.INFORMATION.EmailPassword = password_;
    s.store.general.TEMPDIR = (tmp_.path() / "temp").string();
    // For SUB2 the first test expects [subid] to become the SubID, [BC-ID] to become "To be
    // advised", and [CreateDate] to come from the fixed test time.
    s.store.general.TrackText = "Ref [subid], BC [BC-ID], at [CreateDate]";
    s.store.TrackingColumns = {{0, "State", "STATENAME", 50}, {1, "Signed by", "STATEBY", 50}};
    auto& t = s.store.templates.TRACKTEMPLATE;
    t.Path = (tmp_.path() / "templates").string() + "/";
    t.FileName = "track.htm";
    t.TemplateFormat = ".HTM";
    // The template prints the addressee and the SubID, which the first test checks come out
    // HTML-escaped, followed by the tracking table.
    testing::write_file(t.file(), "<html><body><p>[D^:RECTO] [D^:SUBID]</p>[D^:TRACKTABLE]</body></html>");
    // The submission workbook: the register entries of the spreadsheets carry its extension.
    auto& sheet = s.store.templates.SUBTEMPLATE;
    sheet.Path = t.Path;
    sheet.FileName = "SUBFORM.XLS";
    // An xlsx with one sheet named Form is written where SUBTEMPLATE points; set-up stops if the
    // write fails.
    platform::sheet::BuilderBook book;
    book.sheets = {{"Form", ""}};
    ASSERT_TRUE(platform::sheet::write_xlsx(sheet.file(), book).ok());
    // DVUSER1 is the register column in which the seeded entries carry their SubID.
    s.store.general.DvSubIDField = "DVUSER1";
    // Answered requests are deleted from the Inbox, which the tests check through the subjects
    // left behind.
    s.mail_client.DELETE_ = true;
  }

  void insert(const std::string& key, const std::string& table, const testing::RowFields& fields) {
    testing::insert_row(site_->server, key, table, fields);
  }

  // SUB1 {AB12}: filed with a workflow; SUB2 {CD34}: filed from the Planning Portal, without
  // one; SUB3 {EF56}: no register entry.
  void seed_register() {
    const db::DateTime when{2024, 3, 1, 9, 0, 0};
    // Each submission holds its braced tag in MailSubject and LGPREF, and the sender name contains
    // angle brackets so that escaping can be checked.
    for (auto [id, tag] : {std::pair{"SUB1", "{AB12}"}, {"SUB2", "{CD34}"}, {"SUB3", "{EF56}"}}) {
      insert("VEXRADB", "SUBMISSIONLOG",
             {{"SubID", id}, {"MailSubject", tag}, {"MailFrom", "Ann <Lee>"}, {"MailAddress", "ann@example.org"},
              {"MailDate", when}, {"LGPREF", tag}, {"NUMDOCS", 1}, {"SubApproved", false},
              {"SubComplete", false}});
    }
    // Only SUB1 and SUB2 get register entries, linked back through DVUSER1; SUB3 is left out so
    // that a request for it is reported.
    for (auto [id, number] : {std::pair{"SUB1", "SUB1/A"}, {"SUB2", "SUB2/PP-0042/A"}}) {
      insert("KRVDB", "NEWMAIN", {{"DWGNO", number}, {"SHEETNO", "01"}, {"EXT", ".xlsx"}, {"DBSOURCE", "MAIN"},
                                  {"TITLE", "Submission"}, {"DVUSER1", id}});
    }
    // Only SUB1's document gets a workflow, named by number, sheet and source joined with commas
    // to match its register entry.
    insert("MAIN", "WORKFLOWDOCS", {{"DocId", "W1"}, {"Document", "SUB1/A,01,MAIN"}, {"Type", "ISN"},
                                    {"Complete", false}, {"Waiting", "Check"}});
    // The signer's name contains markup characters that must come out escaped in the tracking
    // document.
    insert("MAIN", "WORKFLOWENTRIES",
           {{"DocId", "W1"}, {"Position", 1}, {"StateName", "Validated"}, {"SignBy", "<Pat & Co>"},
            {"SignDate", db::DateTime{2024, 3, 2, 0, 0, 0}}});
    insert("MAIN", "WORKFLOWENTRIES", {{"DocId", "W1"}, {"Position", 2}, {"StateName", "Decision"},
                                       {"SignDate", db::DateTime{1900, 1, 1, 0, 0, 0}}});
  }

  // Returns no rows when the table cannot be opened or queried, so a size check fails instead of
  // the test stopping on an error.
  db::Rows rows(const std::string& table) {
    auto t = core::OpenDBTable(site_->server, table, "VEXRADB");
    if (!t.ok()) return {};
    auto r = t->conn().query("SELECT * FROM " + t->quoted());
    return r.ok() ? *r : db::Rows{};
  }
  bool logged(const std::string& part) const {
    // Searches the host's verbose lines, which get status lines because VERBOSE is set in SetUp.
    for (const auto& l : site_->host.verbose) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string log() const {
    std::string all;
    for (const auto& l : site_->host.verbose) all += l + "\n";
    return all;
  }

  std::vector<std::string> inbox_subjects() {
    // Reads through the test's own session; mails that fail to fetch are skipped, and subjects are
    // sorted so comparisons ignore arrival order.
    std::vector<std::string> out;
    auto ids = store_->inbox_snapshot();
    EXPECT_TRUE(ids.ok());
    for (const auto& id : ids.value_or({})) {
      auto m = store_->fetch(id);
      if (m.ok()) out.push_back(m->subject());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> replies() {
    // On IMAP the replies are read from the shared SMTP sink, otherwise from the outbox Maildir,
    // in both cases filtered by org_.
    if (sink_) return testing::sink_messages_containing(*sink_, org_);
    return files_containing(tmp_.path() / "outbox", org_);
  }

  // The filled tracking documents of a submission.
  std::vector<std::string> files_in(const std::string& sub_id) {
    // Walks TEMPDIR recursively and keeps files whose names start with the SubID; an error,
    // including a missing TEMPDIR, ends the walk with what was found so far.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tmp_.path() / "temp", ec);
         !ec && it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file() && it->path().filename().string().rfind(sub_id, 0) == 0) {
        out.push_back(testing::read_file(it->path()));
      }
    }
    return out;
  }

  void run_check() {
    // The test's session is logged off while the check runs and logged back on afterwards, so
    // inbox_subjects() works after each check.
    store_->logoff();
    subCheckMailBox(site_->server, "TRACKING", app::mail_handlers(site_->server));  // the job of [START=CHECKTRACKING]
    ASSERT_TRUE(store_->logon(password_).ok());
  }

  testing::TempDir tmp_;
  std::optional<std::optional<testing::PgDatabase>> pg_;
  std::optional<testing::ServerFixture> site_;
  std::optional<testing::SmtpSink> sink_;
  std::string password_;
  std::string org_;
  std::unique_ptr<mb::Store> store_;
};

TEST_P(TrackingRun, AnswersFiledSubmissionsAndReportsOthersOnce) {
  // The subjects cover a filed submission with a workflow, one without a workflow behind leading
  // spaces, an unknown tag, a submission without a register entry, and a mail with no tag.
  for (const char* subject : {"{AB12} how is it going", "  {CD34}", "{ZZ99}", "{EF56}", "no tag here"}) {
    ASSERT_TRUE(store_->append("INBOX", request(subject)).ok());
  }
  run_check();

  // Answered requests are gone; the unanswerable ones and the untagged mail stay.
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"no tag here", "{EF56}", "{ZZ99}"})) << log();

  auto mails = replies();
  // Only the SUB1 and SUB2 requests are answered.
  ASSERT_EQ(mails.size(), 2u);
  for (const auto& m : mails) {
    // To the submission's own address, not to whoever asked.
    EXPECT_NE(m.find("ann@example.org"), std::string::npos);
    EXPECT_EQ(m.find("bob@example.net"), std::string::npos);
    EXPECT_NE(m.find(org_ + "- Tracking Information"), std::string::npos);
  }
  // Exactly one reply, SUB2's, fills TrackText with "To be advised" and the fixed test time and
  // says that no workflow has started.
  auto no_workflow = std::count_if(mails.begin(), mails.end(), [](const std::string& m) {
    return m.find("Ref SUB2, BC To be advised, at 04/03/2026 05:06:07") != std::string::npos &&
           m.find("No workflow has been started") != std::string::npos;
  });
  EXPECT_EQ(no_workflow, 1);

  // SUB1's filled document escapes the sender name and the signer, and the raw signer text never
  // appears.
  auto docs = files_in("SUB1");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_NE(docs[0].find("Ann &lt;Lee&gt; SUB1"), std::string::npos) << docs[0];
  EXPECT_NE(docs[0].find("Validated"), std::string::npos);
  EXPECT_NE(docs[0].find("&lt;Pat &amp; Co&gt;"), std::string::npos) << docs[0];
  EXPECT_EQ(docs[0].find("<Pat"), std::string::npos);

  auto in = rows("TRACKINGLOG");
  // One row per tagged request, four in all; the untagged mail is not logged, and each row holds
  // the requester's address and display name.
  ASSERT_EQ(in.size(), 4u);
  for (const auto& r : in) {
    EXPECT_EQ(r.text("MailAddress"), "bob@example.net");
    EXPECT_EQ(r.text("MailFrom"), "Bob Requester");
  }
  auto out = rows("TRACKLOGOUT");
  // One outgoing row per reply, addressed to the submission's address, with a subject of a fixed
  // prefix plus the SubID.
  ASSERT_EQ(out.size(), 2u);
  for (const auto& r : out) {
    EXPECT_EQ(r.text("MailSubject"), "Quayport App No. " + r.text("MailSubID"));
    EXPECT_EQ(r.text("MailAddress"), "ann@example.org");
  }

  auto tracking_errors = [&] {
    std::vector<std::string> d;
    for (const auto& r : rows("ERRORLOG")) {
      if (r.text("ERRORTYPE") == "TRACKING") d.push_back(r.text("ERRORDESCRIPTION") + "|" + r.text("SUBID"));
    }
    std::sort(d.begin(), d.end());
    return d;
  };
  // The unknown tag is reported without a SubID, and SUB3 with its SubID.
  const std::vector<std::string> expected{"Tracking request made for an unknown submission {ZZ99}|",
                                          "Tracking request made for submission not in Docvane|SUB3"};
  EXPECT_EQ(tracking_errors(), expected);

  // The next check meets the two again: no new log rows, reports or replies.
  run_check();
  // The second check finds the same three mails and adds no log rows, error rows or replies, so
  // each unanswerable request is reported only once.
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"no tag here", "{EF56}", "{ZZ99}"}));
  EXPECT_EQ(rows("TRACKINGLOG").size(), 4u);
  EXPECT_EQ(tracking_errors(), expected);
  EXPECT_EQ(replies().size(), 2u);
}

TEST_P(TrackingRun, FailedReplyLeavesTheRequestUnloggedAsAnswered) {
  // With the Info account unknown, the reply cannot go out; the request then stays in the Inbox,
  // no outgoing row is written, and the failure appears in the verbose log.
  site_->server.store.working_mailboxes.INFORMATION.EmailUserName = "NoSuchAccount";
  ASSERT_TRUE(store_->append("INBOX", request("{AB12}")).ok());
  run_check();
  EXPECT_EQ(inbox_subjects(), std::vector<std::string>{"{AB12}"});
  EXPECT_TRUE(rows("TRACKLOGOUT").empty());
  EXPECT_TRUE(replies().empty());
  EXPECT_TRUE(logged("ER:SUBACTIONTRACKING:THE REPLY TO ANN@EXAMPLE.ORG WAS NOT SENT")) << log();
}

TEST_P(TrackingRun, SingleProfileRepliesFromTheTrackingAccountWithCleanHeaders) {
  // With SINGLEPROFILE the reply goes out from the Tracking account, so only its sender address
  // appears.
  site_->server.mail_client.SINGLEPROFILE = true;
  auto t = core::OpenDBTable(site_->server, "SUBMISSIONLOG", "VEXRADB");
  ASSERT_TRUE(t.ok());
  // Every SUBMISSIONLOG row gets a MailFrom holding a CRLF and a Bcc header, and the reply must
  // carry no Bcc header line from it.
  ASSERT_TRUE(t->conn()
                  .execute("UPDATE " + t->quoted() + " SET " + db::quote_ident("MailFrom") + " = ?",
                           {std::string("Ann\r\nBcc: evil@example.com")})
                  .ok());
  ASSERT_TRUE(store_->append("INBOX", request("{AB12}")).ok());
  run_check();
  auto mails = replies();
  ASSERT_EQ(mails.size(), 1u) << log();
  EXPECT_NE(mails[0].find("track@council.example"), std::string::npos);
  EXPECT_EQ(mails[0].find("info@council.example"), std::string::npos);
  EXPECT_EQ(mails[0].find("\nBcc:"), std::string::npos) << mails[0];
  // The request was answered, so it is gone from the Inbox.
  EXPECT_TRUE(inbox_subjects().empty());
}

// With AutoTempDelete the reply's document goes once the reply has, and with it the working
// folder the reply made; a folder some earlier run left is cleared by the next submissions
// check, whose line says what it removed and why, not that a submission was interrupted.
TEST_P(TrackingRun, WithAutoTempDeleteTheReplyTakesItsDocumentAway) {
  // AutoTempDelete is set before the check so the reply's working folder goes with its document.
  site_->server.store.general.AutoTempDelete = true;
  const fs::path work = tmp_.path() / "temp" / "VEXRA";
  // A folder for SUB2 left from an earlier run, holding a file that the reply must not remove.
  testing::write_file(work / "SUB2" / "keep.txt", "left by an earlier run");
  for (const char* subject : {"{AB12}", "{CD34}"}) ASSERT_TRUE(store_->append("INBOX", request(subject)).ok());
  run_check();
  EXPECT_EQ(replies().size(), 2u) << log();
  EXPECT_FALSE(fs::exists(work / "SUB1")) << "made by the reply and taken away by it";
  std::vector<std::string> left;
  // After the check only the earlier file remains in SUB2's folder.
  for (const auto& e : fs::directory_iterator(work / "SUB2")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});

  // The next submissions check removes the leftover folder and gives AutoTempDelete as the reason
  // in the verbose log, without calling it interrupted.
  intake::clear_interrupted_submissions(site_->server);
  EXPECT_FALSE(fs::exists(work / "SUB2"));
  EXPECT_TRUE(logged("Removed the work folder " + (work / "SUB2").string() + " left in TEMPDIR (AutoTempDelete is set)"))
      << log();
  EXPECT_FALSE(logged("interrupted"));
}

// Names each instance by its store, so a failure shows which backend ran.
INSTANTIATE_TEST_SUITE_P(Stores, TrackingRun, ::testing::Values(Kind::maildir_sqlite, Kind::imap_pg),
                         [](const auto& p) { return p.param == Kind::maildir_sqlite ? "MaildirSqlite" : "ImapPostgres"; });

}  // namespace
}  // namespace vexra::mail
