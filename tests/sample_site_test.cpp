// The sample installation: seeded settings and sample mails make a run of the built binary
// file every e-submission, keep the rest in the Inbox, and send the receipts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/db/sqlite_connection.h"
#include "sample.h"
#include "site.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

std::map<std::string, std::string> maildir_files(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const char* sub : {"cur", "new"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / sub, ec))
      out[e.path().filename().string()] = testing::read_file(e.path());
  }
  return out;
}

TEST(SampleSite, RunFilesSubmissionsKeepsOtherMailAndSendsReceipts) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail";
  for (const char* box : {"submissions", "outbox"})
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / box / sub);
  tools::SiteOptions o;
  o.root = dir.path();
  o.manager_password = "manager";
  o.extra_ini = "[account Submissions]\nStoreUrl = maildir://" + (mail / "submissions").string() +
                "\nTransportUrl = maildir://" + (mail / "outbox").string() +
                "\nFromAddress = submissions@vexra.example\nDefault = yes\n";
  ASSERT_TRUE(tools::create_site(o).ok());
  auto seeded = tools::seed_sample_settings(dir.path());
  ASSERT_TRUE(seeded.ok()) << seeded.error().message;
  auto written = tools::write_sample_mails(mail / "submissions", 2);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(*written, 4);  // two submissions, a tracking request, a junk mail

  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"}), 0);

  EXPECT_EQ(maildir_files(mail / "submissions" / ".Lodgeport Success").size(), 2u);
  EXPECT_EQ(maildir_files(mail / "submissions").size(), 2u);
  std::size_t stored = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir / "store" / "P1")) stored += e.is_regular_file();
  EXPECT_EQ(stored, 8u);  // per submission: the workbook and three drawings
  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  auto rows = (*reg)->query("SELECT COUNT(*) AS N FROM \"NEWMAIN\"");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].find("N")->as_text(), "8");
  auto sent = maildir_files(mail / "outbox");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& [name, text] : sent) EXPECT_NE(text.find("Receipt"), std::string::npos) << name;
}

TEST(SampleMails, SameSeedGivesSameMails) {
  testing::TempDir dir;
  for (const char* box : {"a", "b", "c"})
    for (const char* sub : {"new", "tmp"}) fs::create_directories(dir / box / sub);
  ASSERT_TRUE(tools::write_sample_mails(dir / "a", 3, 7).ok());
  ASSERT_TRUE(tools::write_sample_mails(dir / "b", 3, 7).ok());
  ASSERT_TRUE(tools::write_sample_mails(dir / "c", 3, 8).ok());
  auto a = maildir_files(dir / "a");
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a, maildir_files(dir / "b"));
  std::size_t same = 0;
  auto c = maildir_files(dir / "c");
  for (auto ia = a.begin(), ic = c.begin(); ia != a.end() && ic != c.end(); ++ia, ++ic) same += ia->second == ic->second;
  EXPECT_LT(same, a.size());
}

TEST(SampleSite, MissingInstallationOrMaildirIsAnError) {
  testing::TempDir dir;
  EXPECT_FALSE(tools::seed_sample_settings(dir / "nothing").ok());
  EXPECT_FALSE(tools::write_sample_mails(dir / "nothing", 1).ok());
  EXPECT_FALSE(fs::exists(dir / "nothing"));
}

}  // namespace
}  // namespace vexra
