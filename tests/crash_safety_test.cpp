// A submissions check killed at random moments and run again must leave every mail filed
// once, every submission (e-submission and portal mail) registered once and receipted once,
// its receipt named in its log row and its filing in the daily log, and nothing behind in
// storage or the work folders: on Maildir over SQLite files, and on dovecot IMAP with the
// SMTP sink over PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "app/startup.h"
#include "fixtures/sample_imap_site.h"
#include "fixtures/sample_maildir_site.h"
#include "mail_site.h"
#include "platform/db/sql.h"
#include "sample_mails.h"
#include "site_db.h"
#include "support/mail_headers.h"
#include "support/mail_logon.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace vexra {
namespace {

namespace db = platform::db;

const std::vector<std::string> kCheckSubs{"[START=CHECKSUBS]", "[END=AUTO]"};
const char* const kFolders[] = {"", ".Lodgeport Success", ".Lodgeport Failure"};

enum class Stack { maildir_sqlite, imap_postgres };

using testing::header_of;

std::string tag_of(const std::string& subject) {
  return subject.rfind('{', 0) == 0 ? subject.substr(0, subject.find('}') + 1) : "";
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// A sample installation on one stack with `submissions` sample e-submissions waiting (and a
// quarter as many portal mails); work folders are cleared after each submission. Receipt
// texts carry a marker of this site, so that its mails can be found in a shared SMTP sink.
class CrashSite {
 public:
  // nullptr (and the test skipped) when the stack's services are not configured.
  static std::unique_ptr<CrashSite> make(Stack stack, const fs::path& root, int submissions,
                                         tools::SampleMailCounts* counts = nullptr) {
    std::unique_ptr<CrashSite> s(new CrashSite);
    s->site_.root = root;
    tools::SampleMailOptions mails;
    mails.seed = 7;
    Result<tools::SampleMailCounts> made = tools::SampleMailCounts{};
    if (stack == Stack::maildir_sqlite) {
      auto site = testing::make_sample_maildir_site(root);
      EXPECT_TRUE(site.ok()) << site.error().message;
      s->mailbox_ = root / "mail" / "submissions";
      s->outbox_ = root / "mail" / "outbox";
      made = tools::write_sample_mails(s->mailbox_, submissions, mails);
    } else {
      auto pg = testing::PgDatabase::create();
      if (pg) s->pg_.emplace(std::move(*pg));
      auto imap = testing::make_imap_account();
      s->sink_ = testing::smtp_sink();
      if (!s->pg_ || !imap || !s->sink_) return nullptr;
      auto site = testing::make_sample_imap_site(s->site_, *s->pg_, *imap, *s->sink_);
      EXPECT_TRUE(site.ok()) << site.error().message;
      s->mailbox_ = imap->maildir;
      platform::mailbox::Account account{"Submissions", imap->url, imap->user, "", "", "", true};
      auto store = testing::open_logged_on({account}, "Submissions", imap->password);
      EXPECT_TRUE(store.ok()) << store.error().message;
      if (!store.ok()) return s;
      made = tools::make_sample_mails(submissions, mails,
                                      [&](const std::string& raw) { return (*store)->append("INBOX", raw); });
      (*store)->logoff();
    }
    EXPECT_TRUE(made.ok()) << made.error().message;
    if (made.ok() && counts) *counts = *made;
    s->exec("VEXRA", "GENERALSETTINGS", "UPDATE {T} SET \"AUTOTEMPDELETE\" = ?, \"RECEIPTTEXT\" = ?",
            {true, s->marker_ + " [SUBID] received."});
    return s;
  }

  const fs::path& root() const { return site_.root; }
  // The Submissions Maildir on disk: the Inbox, its folders beneath.
  const fs::path& mailbox() const { return mailbox_; }
  // An SMTP receiver gets a receipt sent again as a second mail; an outbox keeps one.
  bool sends_over_smtp() const { return sink_.has_value(); }

  std::unique_ptr<db::Connection> open(const std::string& key) const {
    auto c = tools::open_site_db(site_, key);
    EXPECT_TRUE(c.ok()) << key << ": " << (c.ok() ? "" : c.error().message);
    return c.ok() ? std::move(*c) : nullptr;
  }
  // `sql` with {T} standing for the table's stored name.
  std::string with_table(const std::string& key, const std::string& table, std::string sql) const {
    const auto at = sql.find("{T}");
    return sql.replace(at, 3, db::quote_ident(tools::site_table_name(site_, key, table)));
  }
  void exec(const std::string& key, const std::string& table, const std::string& sql, const db::Params& params) {
    auto c = open(key);
    if (!c) return;
    auto r = c->execute(with_table(key, table, sql), params);
    EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().message);
  }
  db::Rows rows(const std::string& key, const std::string& table, const std::string& sql) const {
    auto c = open(key);
    if (!c) return {};
    auto r = c->query(with_table(key, table, sql));
    EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : db::Rows{};
  }
  // The values of the column named V.
  std::set<std::string> column(const std::string& key, const std::string& table, const std::string& sql) const {
    std::set<std::string> out;
    for (const auto& r : rows(key, table, sql)) out.insert(r.text("V"));
    return out;
  }

  // Every receipt this site sent, as received: whole raw mails.
  std::vector<std::string> receipts_sent() const {
    std::vector<std::string> texts;
    if (sink_) {
      texts = testing::sink_messages_containing(*sink_, marker_);
    } else {
      for (const char* sub : {"cur", "new"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(outbox_ / sub, ec)) texts.push_back(testing::read_file(e.path()));
      }
    }
    std::erase_if(texts, [](const std::string& t) { return header_of(t, "Subject").find(" Receipt") == std::string::npos; });
    return texts;
  }

 private:
  CrashSite() = default;
  tools::SiteOptions site_;
  std::optional<testing::PgDatabase> pg_;
  std::optional<testing::SmtpSink> sink_;
  fs::path mailbox_, outbox_;
  std::string marker_ = testing::marker("crash");
};

double seconds_of_run(const fs::path& root) {
  const auto t0 = Clock::now();
  EXPECT_EQ(testing::run_vexra(root, kCheckSubs), 0);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Where each mail is, by its subject (each sample mail has its own): the Maildir's own file
// names change when an IMAP server moves a mail.
struct Shelf {
  std::map<std::string, std::vector<std::string>> where;  // subject -> folders holding it
};

Shelf shelve(const fs::path& mailbox) {
  Shelf s;
  for (const char* folder : kFolders) {
    for (const char* sub : {"cur", "new"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(mailbox / folder / sub, ec))
        s.where[header_of(testing::read_file(e.path()), "Subject")].push_back(*folder ? folder : "Inbox");
    }
  }
  return s;
}

class CrashSafety : public ::testing::TestWithParam<Stack> {};

TEST_P(CrashSafety, KilledChecksRerunToOneFilingOfEveryMail) {
  // How long a run takes here (the sanitizer tree is several times slower): start-up alone,
  // and the cost of one mail, from a small installation run to its end twice.
  testing::TempDir cal;
  auto cal_site = CrashSite::make(GetParam(), cal.path(), 10);
  if (!cal_site) GTEST_SKIP() << "PostgreSQL, IMAP or the SMTP sink not configured";
  ASSERT_FALSE(HasFailure());
  const double with_mails = seconds_of_run(cal.path());
  // The Inbox holds no submission now; the quicker of two runs, so that one slowed by a busy
  // machine does not swallow the cost of the mails.
  const double first_empty = seconds_of_run(cal.path());
  const double startup = std::min(first_empty, seconds_of_run(cal.path()));
  const double per_mail = std::max(0.001, (with_mails - startup) / 10);

  // Fewer on the servers, where each mail costs more; the kills still land all along.
  testing::TempDir dir;
  const int kSubmissions = GetParam() == Stack::maildir_sqlite ? 100 : 60;
  tools::SampleMailCounts made;
  auto site = CrashSite::make(GetParam(), dir.path(), kSubmissions, &made);
  ASSERT_TRUE(site);
  ASSERT_FALSE(HasFailure());
  const std::size_t mails = shelve(site->mailbox()).where.size();
  ASSERT_EQ(mails, static_cast<std::size_t>(made.mails));
  const std::size_t submissions = made.submissions + made.portal;

  // Each run is killed somewhere between its start and about ten mails in, so twenty kills
  // land all along the whole check. VEXRA_CRASH_SEED varies the moments when hunting.
  const char* seed = std::getenv("VEXRA_CRASH_SEED");
  std::mt19937 rng(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20240305u);
  std::uniform_real_distribution<double> when(0.0, startup + 10 * per_mail);
  int killed = 0, ended_first = 0;
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = testing::spawn_vexra(dir.path(), kCheckSubs);
    ASSERT_GT(pid, 0);
    const auto deadline = Clock::now() + std::chrono::duration<double>(when(rng));
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (done == pid) {
      ++ended_first;
      // A killed run's lock must never keep the next one out.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == app::kExitOk)
          << "round " << round << " ended with status " << status;
      continue;
    }
    ::kill(pid, SIGKILL);
    testing::wait_vexra(pid);
    ++killed;
  }
  std::cout << "[ crash    ] start-up " << startup << " s, " << per_mail << " s a mail; " << killed
            << " runs killed, " << ended_first << " ended before their kill\n";
  EXPECT_GT(killed, 0);
  ASSERT_EQ(testing::run_vexra(dir.path(), kCheckSubs), app::kExitOk);

  // Every mail sits in one folder, once.
  const Shelf shelf = shelve(site->mailbox());
  EXPECT_EQ(shelf.where.size(), mails);
  std::set<std::string> filed_tags, inbox_tags;  // submissions only
  for (const auto& [subject, folders] : shelf.where) {
    EXPECT_EQ(folders.size(), 1u) << "\"" << subject << "\" is in " << joined(folders);
    if (folders.size() != 1 || (subject.find("Householder application") == std::string::npos &&
                                subject.find("Planning application") == std::string::npos)) {
      continue;
    }
    EXPECT_NE(folders[0], ".Lodgeport Failure") << "\"" << subject << "\"";
    (folders[0] == "Inbox" ? inbox_tags : filed_tags).insert(tag_of(subject));
  }

  // One registered log row per tag; every filed mail registered.
  const std::string registered = " WHERE \"RECEIPTREF\" IS NULL OR \"RECEIPTREF\" <> 'NOT REGISTERED'";
  std::set<std::string> registered_tags;
  for (const auto& r : site->rows("VEXRA", "SUBMISSIONLOG",
                                  "SELECT \"LGPREF\" AS T, COUNT(*) AS N FROM {T}" + registered + " GROUP BY \"LGPREF\"")) {
    EXPECT_EQ(r.text("N"), "1") << r.text("T") << " is registered more than once";
    registered_tags.insert(r.text("T"));
  }
  for (const auto& t : filed_tags) EXPECT_TRUE(registered_tags.count(t)) << t << " was filed but not registered";
  // A submission left in the Inbox may only be one registered before its move was cut short.
  for (const auto& t : inbox_tags) EXPECT_TRUE(registered_tags.count(t)) << t << " stays in the Inbox unregistered";
  EXPECT_EQ(registered_tags.size(), submissions);
  std::cout << "[ crash    ] " << inbox_tags.size() << " registered submissions left in the Inbox\n";

  // The register holds the documents of registered submissions only, each once.
  const std::set<std::string> subs =
      site->column("VEXRA", "SUBMISSIONLOG", "SELECT \"SUBID\" AS V FROM {T}" + registered);
  for (const auto& s : site->column("VEXRA", "SUBDETAILS", "SELECT \"SUBID\" AS V FROM {T}"))
    EXPECT_TRUE(subs.count(s)) << "submission-table row of " << s << ", which is not registered";
  for (const auto& s : site->column("MAIN", "NEWMAIN", "SELECT DISTINCT \"DVUSER1\" AS V FROM {T}"))
    EXPECT_TRUE(subs.count(s)) << "register rows of " << s << ", which is not registered";
  EXPECT_TRUE(site->column("MAIN", "NEWMAIN",
                           "SELECT \"DWGNO\" || ' ' || \"SHEETNO\" AS V FROM {T} GROUP BY \"DWGNO\", "
                           "\"SHEETNO\" HAVING COUNT(*) > 1")
                  .empty());
  const std::set<std::string> named = site->column("MAIN", "NEWMAIN", "SELECT \"FILEDESC\" AS V FROM {T}");
  EXPECT_EQ(named.size(), static_cast<std::size_t>(made.documents));  // the workbook and each drawing

  // One receipt for each registered submission, logged once and sent once: a receipt sent
  // again after a kill keeps its Message-ID.
  std::set<std::string> receipted;
  for (const auto& r : site->rows("VEXRA", "RECLOG", "SELECT \"SUBID\" AS S, COUNT(*) AS N FROM {T} GROUP BY \"SUBID\"")) {
    EXPECT_EQ(r.text("N"), "1") << r.text("S") << " has more than one receipt";
    receipted.insert(r.text("S"));
  }
  EXPECT_EQ(receipted, subs);
  const std::vector<std::string> sent = site->receipts_sent();
  std::set<std::string> message_ids, subjects;
  for (const auto& t : sent) {
    message_ids.insert(header_of(t, "Message-Id"));
    subjects.insert(header_of(t, "Subject"));
  }
  EXPECT_EQ(subjects.size(), subs.size()) << "submissions receipted";
  EXPECT_EQ(message_ids.size(), subs.size()) << "receipts sent";
  if (!site->sends_over_smtp()) {
    EXPECT_EQ(sent.size(), subs.size()) << "receipts in the outbox";
  }
  std::cout << "[ crash    ] " << sent.size() - message_ids.size() << " receipts sent again\n";

  // Each registered submission's log row names its receipt.
  std::map<std::string, std::string> receipt_ids;
  for (const auto& r : site->rows("VEXRA", "RECLOG", "SELECT \"SUBID\" AS S, \"SUBRECID\" AS R FROM {T}"))
    receipt_ids[r.text("S")] = r.text("R");
  for (const auto& r : site->rows("VEXRA", "SUBMISSIONLOG", "SELECT \"SUBID\" AS S, \"RECEIPTREF\" AS R FROM {T}" + registered))
    EXPECT_EQ(r.text("R"), receipt_ids[r.text("S")]) << "the receipt reference of " << r.text("S");

  // The daily log keeps the filing of every registered submission, whichever run filed it.
  std::string daily;
  for (const auto& e : fs::directory_iterator(dir / "central")) {
    if (e.path().filename().string().rfind("VEXRALOG", 0) == 0) daily += testing::read_file(e.path());
  }
  std::vector<std::string> unlogged;
  for (const auto& s : subs) {
    if (daily.find("\t" + s + ":Docvane Excel Entry Success ") == std::string::npos) unlogged.push_back(s);
  }
  EXPECT_TRUE(unlogged.empty()) << "filed without their line in the daily log: " << joined(unlogged);

  // Storage holds only files the register names; the work folders are gone.
  std::vector<std::string> unnamed;
  for (const auto& e : fs::recursive_directory_iterator(dir / "store" / "P1")) {
    if (!e.is_regular_file()) continue;
    fs::path stem = e.path();
    stem.replace_extension();
    if (!named.count(stem.string())) unnamed.push_back(e.path().filename().string());
  }
  EXPECT_TRUE(unnamed.empty()) << "stored but not registered: " << joined(unnamed);
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "temp" / "VEXRA", ec)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "work folders left: " << joined(left);
}

INSTANTIATE_TEST_SUITE_P(Stacks, CrashSafety, ::testing::Values(Stack::maildir_sqlite, Stack::imap_postgres),
                         [](const ::testing::TestParamInfo<Stack>& p) {
                           return p.param == Stack::maildir_sqlite ? "MaildirSqlite" : "ImapPostgres";
                         });

}  // namespace
}  // namespace vexra
