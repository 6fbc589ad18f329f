// The scheduled jobs run by the built binary on the sample installation, as a scheduler would
// start them: the configuration gate of CHECKALL, then the reminders and the task list on what
// the mailbox check filed. Maildir and SQLite, then IMAP, SMTP and PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>

#include "core/time_text.h"
#include "fixtures/sample_imap_site.h"
#include "fixtures/sample_maildir_site.h"
#include "mail_site.h"
#include "platform/db/sql.h"
#include "platform/mailbox/message.h"
#include "platform/mailbox/store.h"
#include "sample.h"
#include "site.h"
#include "site_db.h"
#include "support/mail_logon.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

namespace db = platform::db;

// The sample site's databases from outside the server.
struct SiteDb {
  tools::SiteOptions site;

  std::unique_ptr<db::Connection> open(const std::string& key) {
    auto c = tools::open_site_db(site, key);
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }
  std::string table(const std::string& key, const std::string& name) {
    return db::quote_ident(tools::site_table_name(site, key, name));
  }
  void exec(const std::string& key, const std::string& sql_with_tables, const db::Params& params = {}) {
    auto r = open(key)->execute(sql_with_tables, params);
    ASSERT_TRUE(r.ok()) << sql_with_tables << ": " << r.error().message;
  }
  db::Rows rows(const std::string& key, const std::string& name, const std::string& order_by = "") {
    auto r = open(key)->query("SELECT * FROM " + table(key, name) +
                              (order_by.empty() ? "" : " ORDER BY " + db::quote_ident(order_by)));
    if (!r) throw std::runtime_error(r.error().message);
    return *r;
  }
  std::string first_sub_id() {
    auto subs = rows("VEXRA", "SUBMISSIONLOG", "SubID");
    return subs.empty() ? "" : subs[0].text("SubID");
  }
  // The server's workflows started three days before the warning instant of their state ran out.
  void backdate_workflows() {
    exec("MAIN", "UPDATE " + table("MAIN", "WORKFLOWDOCS") + " SET " + db::quote_ident("DateSubMit") + " = ?",
         {core::local_datetime(std::chrono::system_clock::now() - std::chrono::hours(24 * 4))});
  }
  // A RESULT and a PAYMENT task for the Sub ID.
  void add_tasks(const std::string& sub_id) {
    exec("VEXRA", "INSERT INTO " + table("VEXRA", "TASKLIST") + " (\"TASKID\", \"SUBID\", \"TASKTYPE\", \"TASKSUBTYPE\") "
         "VALUES ('1', ?, 'PAYMENT', NULL), ('2', ?, 'RESULT', 'APPROVED')", {sub_id, sub_id});
    exec("VEXRA", "INSERT INTO " + table("VEXRA", "PAYREQUESTLOG") +
                      " (\"LGP_SUBID\", \"PAYMENTUNIQUEID\", \"CLIENTNAME\", \"CLIENTEMAIL\", \"APPTYPENAME\", "
                      "\"PAYMENTNAME\", \"PAYMENTDESC\", \"PAYMENTVALUE\", \"REQUESTDATE\", \"PROCESSSTATUS\") "
                      "VALUES (?, 'P-1', 'Ann Lee', 'payer@example.org', 'Householder', 'Plan fee', 'Fee', 206, ?, 'NEW')",
         {sub_id, db::DateTime{2026, 3, 1, 0, 0, 0}});
  }
};

// Every daily log of the site, joined.
std::string daily_logs(const fs::path& root) {
  std::string all;
  for (const auto& e : fs::directory_iterator(root / "central"))
    if (e.path().filename().string().rfind("VEXRALOG", 0) == 0) all += testing::read_file(e.path());
  return all;
}

std::size_t files_in(const fs::path& maildir) {
  std::size_t n = 0;
  std::error_code ec;
  for (const char* sub : {"cur", "new"})
    for (const auto& e : fs::directory_iterator(maildir / sub, ec)) n += e.is_regular_file();
  return n;
}

std::vector<std::string> outbox_texts(const fs::path& outbox) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(outbox / "new")) out.push_back(testing::read_file(e.path()));
  return out;
}

std::size_t count_holding(const std::vector<std::string>& texts, const std::string& part) {
  return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(SampleSiteJobs, CheckAllIsGatedThenEveryJobDoesItsWork) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail";
  ASSERT_TRUE(testing::make_sample_maildir_site(dir.path()).ok());
  ASSERT_TRUE(tools::write_sample_mails(mail / "submissions", 4).ok());
  tools::SiteOptions site;
  site.root = dir.path();
  SiteDb db{site};
  const std::string set_website = "UPDATE " + db.table("VEXRA", "GENERALSETTINGS") + " SET \"CONFIRMWEBSITEEMAIL\" = ?";

  // A configuration that fails the check: nothing else runs.
  db.exec("VEXRA", set_website, {""});
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKALL]", "[END=AUTO]"}), 1);  // a refused configuration is fatal
  std::string log = daily_logs(dir.path());
  EXPECT_NE(log.find("ER:CONFIG CHECK FAILED"), std::string::npos);
  EXPECT_NE(log.find("GENERAL SETTINGS WARNING -Website Email Address is blank"), std::string::npos);
  EXPECT_EQ(log.find("Starting a full MailBox Check"), std::string::npos);
  EXPECT_EQ(log.find("Checking Task List"), std::string::npos);
  EXPECT_EQ(files_in(mail / "submissions"), 7u);

  // The sample's own settings pass: the mailbox check of every type, the tasks, the reminders.
  db.exec("VEXRA", set_website, {"website@vexra.example"});
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKALL]", "[END=AUTO]"}), 0);
  log = daily_logs(dir.path());
  EXPECT_EQ(log.find("CONFIG CHECK FAILED", log.rfind("Starting Config Check")), std::string::npos);
  for (const char* part : {"Starting a full MailBox Check", "Tasks to do :0", "Completed Task List",
                           "Checking Worklow Prompts", "Prompt Done"}) {
    EXPECT_NE(log.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(log.find("SERVICE NOT BUILT YET"), std::string::npos);
  EXPECT_EQ(files_in(mail / "submissions" / ".Lodgeport Success"), 5u);
  const auto receipts = outbox_texts(mail / "outbox").size();
  EXPECT_EQ(receipts, 5u);

  // The tracking request was met before the submission it asks about (the newest mail
  // first); the next check answers it, with the sample's columns of the workflow table.
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKALL]", "[END=AUTO]"}), 0);
  std::vector<std::string> tables;
  for (const auto& e : fs::directory_iterator(mail / "outbox" / "new")) {
    auto m = platform::mailbox::Message::parse_file(e.path());
    ASSERT_TRUE(m.ok()) << m.error().message;
    if (m->subject() != "Vexra Sample Borough- Tracking Information") continue;
    for (const auto& a : m->attachments()) tables.push_back(a.data().value_or(""));
  }
  ASSERT_EQ(tables.size(), 1u);
  for (const char* cell : {"<strong>State</strong>", "<strong>Signed by</strong>", "<strong>Date</strong>",
                           "<strong>Comments</strong>", ">Received</td>"}) {
    EXPECT_NE(tables[0].find(cell), std::string::npos) << cell << "\n" << tables[0];
  }
  EXPECT_EQ(files_in(mail / "submissions"), 1u) << "the junk mail stays";

  // Reminders once the workflows near their deadline: ALICE by mail, BOB by internal message.
  db.backdate_workflows();
  const std::size_t instances = db.rows("MAIN", "WORKFLOWDOCS").size();
  ASSERT_GT(instances, 0u);
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKCHASE]", "[END=AUTO]"}), 0);
  auto sent = outbox_texts(mail / "outbox");
  EXPECT_EQ(count_holding(sent, "alice@vexra.example"), instances);
  EXPECT_EQ(db.rows("MAIN", "MAILTBL").size(), instances);
  EXPECT_EQ(db.rows("VEXRA", "CHASELOG").size(), 2 * instances);

  // The task list: the result goes and its task with it; the payment request stays.
  const std::string sub = db.first_sub_id();
  db.add_tasks(sub);
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKTASK]", "[END=AUTO]"}), 0);
  sent = outbox_texts(mail / "outbox");
  EXPECT_EQ(count_holding(sent, "Subject: Vexra Sample Borough - Approval of " + sub), 1u);
  EXPECT_EQ(count_holding(sent, "payer@example.org"), 1u);
  auto tasks = db.rows("VEXRA", "TASKLIST");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].text("TaskType"), "PAYMENT");
  EXPECT_EQ(db.rows("VEXRA", "RESULTSLOG").size(), 1u);
  // The result document went with its mail, and its work folder with it (AutoTempDelete).
  EXPECT_FALSE(fs::exists(dir / "temp" / "VEXRA" / sub));
}

TEST(SampleSiteJobs, PostgreSqlImapAndSmtp) {
  auto pg = testing::PgDatabase::create();
  auto imap = testing::make_imap_account();
  auto sink = testing::smtp_sink();
  if (!pg || !imap || !sink) GTEST_SKIP() << "PostgreSQL, IMAP or the SMTP sink not configured";
  testing::TempDir dir;
  tools::SiteOptions o;
  o.root = dir.path();
  auto made_site = testing::make_sample_imap_site(o, *pg, *imap, *sink, true);
  ASSERT_TRUE(made_site.ok()) << made_site.error().message;
  SiteDb db{o};
  const std::string mark = testing::marker("jobs");
  db.exec("VEXRA", "UPDATE " + db.table("VEXRA", "GENERALSETTINGS") + " SET \"APPROVETEXT\" = ?, \"PROMPTTEXT\" = ?",
          {mark + " approved [SUBID]", mark + " prompt [SUBID]"});

  platform::mailbox::Account account{"Submissions", imap->url, imap->user, "", "", "", true};
  auto store = testing::open_logged_on({account}, "Submissions", imap->password);
  ASSERT_TRUE(store.ok()) << store.error().message;
  tools::SampleMailOptions options;
  options.seed = 11;
  auto made = tools::make_sample_mails(2, options, [&](const std::string& raw) { return (*store)->append("INBOX", raw); });
  ASSERT_TRUE(made.ok()) << made.error().message;
  (*store)->logoff();

  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKALL]", "[END=AUTO]"}), 0);
  EXPECT_EQ(db.rows("VEXRA", "RECLOG").size(), 3u);  // two e-submissions and the portal mail
  std::string log = daily_logs(dir.path());
  EXPECT_EQ(log.find("CONFIG CHECK FAILED"), std::string::npos);
  EXPECT_NE(log.find("Prompt Done"), std::string::npos);

  db.backdate_workflows();
  const std::size_t instances = db.rows("MAIN", "WORKFLOWDOCS").size();
  ASSERT_GT(instances, 0u);
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKCHASE]", "[END=AUTO]"}), 0);
  EXPECT_EQ(count_holding(testing::sink_messages_containing(*sink, mark + " prompt"), "alice@vexra.example"),
            instances);
  EXPECT_EQ(db.rows("VEXRA", "CHASELOG").size(), 2 * instances);

  const std::string sub = db.first_sub_id();
  db.add_tasks(sub);
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKTASK]", "[END=AUTO]"}), 0);
  EXPECT_EQ(testing::sink_messages_containing(*sink, mark + " approved " + sub).size(), 1u);
  auto tasks = db.rows("VEXRA", "TASKLIST");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].text("TaskType"), "PAYMENT");
}

}  // namespace
}  // namespace vexra
