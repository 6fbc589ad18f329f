// A submissions check killed at random moments and run again must leave every mail filed
// once, every submission (e-submission and portal mail) registered once and receipted once,
// and nothing behind in storage or the work folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "app/startup.h"
#include "fixtures/sample_maildir_site.h"
#include "platform/db/sqlite_connection.h"
#include "sample_mails.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace vexra {
namespace {

const std::vector<std::string> kCheckSubs{"[START=CHECKSUBS]", "[END=AUTO]"};
const char* const kFolders[] = {"", ".Lodgeport Success", ".Lodgeport Failure"};

// A sample installation with its Submissions mailbox on a Maildir and `submissions` sample
// e-submissions waiting, with a quarter as many portal mails; work folders are cleared after
// each submission.
fs::path make_site(const fs::path& root, int submissions, tools::SampleMailCounts* counts = nullptr) {
  const fs::path mail = root / "mail";
  auto site = testing::make_sample_maildir_site(root);
  EXPECT_TRUE(site.ok()) << site.error().message;
  auto db = platform::db::open_sqlite(root / "data" / "Vexra.mdb");
  EXPECT_TRUE(db.ok());
  if (db.ok()) {
    EXPECT_TRUE((*db)->execute("UPDATE \"GENERALSETTINGS\" SET \"AutoTempDelete\" = ?", {true}).ok());
  }
  tools::SampleMailOptions mails;
  mails.seed = 7;
  auto made = tools::write_sample_mails(mail / "submissions", submissions, mails);
  EXPECT_TRUE(made.ok());
  if (made.ok() && counts) *counts = *made;
  return mail / "submissions";
}

double seconds_of_run(const fs::path& root) {
  const auto t0 = Clock::now();
  EXPECT_EQ(testing::run_vexra(root, kCheckSubs), 0);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The mail's own name: a Maildir file keeps it through moves, flags after ':' aside.
std::string mail_name(const fs::path& p) {
  const std::string n = p.filename().string();
  return n.substr(0, n.find(':'));
}

std::string subject_of(const fs::path& p) {
  const std::string text = testing::read_file(p);
  const auto at = text.find("\nSubject: ");
  if (at == std::string::npos) return "";
  return text.substr(at + 10, text.find('\r', at) - at - 10);
}

std::string tag_of(const std::string& subject) {
  return subject.rfind('{', 0) == 0 ? subject.substr(0, subject.find('}') + 1) : "";
}

struct Shelf {
  std::map<std::string, std::vector<std::string>> where;  // mail name -> folders holding it
  std::map<std::string, std::string> subject;             // mail name -> its subject
};

Shelf shelve(const fs::path& inbox) {
  Shelf s;
  for (const char* folder : kFolders) {
    for (const char* sub : {"cur", "new"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(inbox / folder / sub, ec)) {
        s.where[mail_name(e.path())].push_back(*folder ? folder : "Inbox");
        s.subject[mail_name(e.path())] = subject_of(e.path());
      }
    }
  }
  return s;
}

std::set<std::string> column(platform::db::Connection& c, const std::string& sql) {
  std::set<std::string> out;
  auto rows = c.query(sql);
  EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().message);
  if (rows.ok())
    for (const auto& r : *rows) out.insert(r.text("V"));
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

TEST(CrashSafety, KilledChecksRerunToOneFilingOfEveryMail) {
  // How long a run takes here (the sanitizer tree is several times slower): start-up alone,
  // and the cost of one mail, from a small installation run to its end twice.
  testing::TempDir cal;
  make_site(cal.path(), 10);
  const double with_mails = seconds_of_run(cal.path());
  const double startup = seconds_of_run(cal.path());  // the Inbox holds no submission now
  const double per_mail = std::max(0.001, (with_mails - startup) / 10);

  testing::TempDir dir;
  const int kSubmissions = 100;
  tools::SampleMailCounts made;
  const fs::path inbox = make_site(dir.path(), kSubmissions, &made);
  const std::size_t mails = shelve(inbox).where.size();
  ASSERT_EQ(mails, static_cast<std::size_t>(made.mails));
  const std::size_t submissions = made.submissions + made.portal;

  // Each run is killed somewhere between its start and about ten mails in, so twenty kills
  // land all along the whole check.
  std::mt19937 rng(20240305);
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
  const Shelf shelf = shelve(inbox);
  EXPECT_EQ(shelf.where.size(), mails);
  std::set<std::string> filed_tags, inbox_tags;  // submissions only
  for (const auto& [name, folders] : shelf.where) {
    const std::string& subject = shelf.subject.at(name);
    EXPECT_EQ(folders.size(), 1u) << name << " \"" << subject << "\" is in " << joined(folders);
    if (folders.size() != 1 || (subject.find("Householder application") == std::string::npos &&
                                subject.find("Planning application") == std::string::npos)) {
      continue;
    }
    EXPECT_NE(folders[0], ".Lodgeport Failure") << name << " \"" << subject << "\"";
    (folders[0] == "Inbox" ? inbox_tags : filed_tags).insert(tag_of(subject));
  }

  // One registered log row per tag; every filed mail registered.
  auto vexra_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(vexra_db.ok());
  auto rows = (*vexra_db)->query(
      "SELECT \"LGPREF\" AS T, COUNT(*) AS N FROM \"SUBMISSIONLOG\" WHERE \"ReceiptRef\" IS NULL OR "
      "\"ReceiptRef\" <> 'NOT REGISTERED' GROUP BY \"LGPREF\"");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  std::set<std::string> registered_tags;
  for (const auto& r : *rows) {
    EXPECT_EQ(r.text("N"), "1") << r.text("T") << " is registered more than once";
    registered_tags.insert(r.text("T"));
  }
  for (const auto& t : filed_tags) EXPECT_TRUE(registered_tags.count(t)) << t << " was filed but not registered";
  // A submission left in the Inbox may only be one registered before its move was cut short.
  for (const auto& t : inbox_tags) EXPECT_TRUE(registered_tags.count(t)) << t << " stays in the Inbox unregistered";
  EXPECT_EQ(registered_tags.size(), submissions);
  std::cout << "[ crash    ] " << inbox_tags.size() << " registered submissions left in the Inbox\n";

  // The register holds the documents of registered submissions only, each once.
  const std::set<std::string> subs = column(
      **vexra_db, "SELECT \"SubID\" AS V FROM \"SUBMISSIONLOG\" WHERE \"ReceiptRef\" IS NULL OR \"ReceiptRef\" <> "
                  "'NOT REGISTERED'");
  for (const auto& s : column(**vexra_db, "SELECT \"SUBID\" AS V FROM \"SUBDETAILS\""))
    EXPECT_TRUE(subs.count(s)) << "submission-table row of " << s << ", which is not registered";
  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  for (const auto& s : column(**reg, "SELECT DISTINCT \"DVUSER1\" AS V FROM \"NEWMAIN\""))
    EXPECT_TRUE(subs.count(s)) << "register rows of " << s << ", which is not registered";
  EXPECT_TRUE(column(**reg, "SELECT \"DWGNO\" || ' ' || \"SHEETNO\" AS V FROM \"NEWMAIN\" GROUP BY \"DWGNO\", "
                            "\"SHEETNO\" HAVING COUNT(*) > 1")
                  .empty());
  const std::set<std::string> named = column(**reg, "SELECT \"FILEDESC\" AS V FROM \"NEWMAIN\"");
  EXPECT_EQ(named.size(), static_cast<std::size_t>(made.documents));  // the workbook and each drawing

  // One receipt for each registered submission, logged once and sent once.
  auto receipts = (*vexra_db)->query("SELECT \"SUBID\" AS S, COUNT(*) AS N FROM \"RECLOG\" GROUP BY \"SUBID\"");
  ASSERT_TRUE(receipts.ok()) << receipts.error().message;
  std::set<std::string> receipted;
  for (const auto& r : *receipts) {
    EXPECT_EQ(r.text("N"), "1") << r.text("S") << " has more than one receipt";
    receipted.insert(r.text("S"));
  }
  EXPECT_EQ(receipted, subs);
  std::size_t sent = 0;
  for (const char* sub : {"cur", "new"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "mail" / "outbox" / sub, ec)) {
      sent += subject_of(e.path()).find(" Receipt") != std::string::npos;
    }
  }
  EXPECT_EQ(sent, subs.size()) << "receipts sent";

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

}  // namespace
}  // namespace vexra
