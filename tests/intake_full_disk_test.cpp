// A full or read-only disk under the temporary or the storage folder is a passing fault: both
// roads leave their mail in the Inbox with nothing of it kept or stored, the error line names
// the folder, and the check after the disk is back files the mail. On a Maildir over SQLite,
// and on dovecot IMAP with the SMTP sink over PostgreSQL; the disk is a small tmpfs mounted
// over the folder (the test is skipped where mounting is not allowed).
#include <gtest/gtest.h>

#include <set>

#include "app/assembly.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"
#include "platform/text/case.h"
#include "support/small_disk.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::esubmission_raw;
using testing::Stack;

class FullDiskTest : public testing::RoadSite {
 protected:
  void SetUp() override {
    RoadSite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    set_up_portal_road();
  }
  fs::path temp() const { return f_.dir / "temp"; }
  std::size_t stored_files() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(storage_, ec)) n += e.is_regular_file();
    return n;
  }
  std::size_t error_rows() {
    std::size_t n = 0;
    for (const auto& r : rows("VEXRA", "ERRORLOG")) n += r.text("ERRORDESCRIPTION").find("Check Complete") == std::string::npos;
    return n;
  }
  // The work folders under TEMPDIR/VEXRA that name no logged submission.
  std::vector<std::string> stray_work_folders() {
    std::set<std::string> logged;
    for (const auto& r : rows("VEXRA", "SUBMISSIONLOG")) logged.insert(r.text("SUBID"));
    std::vector<std::string> stray;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp() / "VEXRA", ec)) {
      if (!logged.count(e.path().filename().string())) stray.push_back(e.path().filename().string());
    }
    return stray;
  }
};

TEST_P(FullDiskTest, LeavesBothRoadsMailInTheInboxUntilTheDiskIsBack) {
  struct Case {
    const char* name;
    fs::path folder;
    bool read_only;    // else full
    const char* says;  // as the error line has it, upper-cased
  };
  const Case cases[] = {
      {"full storage", storage_, false, "IS FULL"},
      {"read-only storage", storage_, true, "CANNOT BE WRITTEN"},
      {"full temporary folder", temp(), false, "IS FULL"},
      {"read-only temporary folder", temp(), true, "CANNOT BE WRITTEN"},
  };
  std::size_t filed = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::string tag = "{d" + std::to_string(n) + "}", portal = "{q" + std::to_string(n) + "}";
    deliver(esubmission_raw(tag + " Extension", testing::complete_parts(tag, "AB1 2CD", applicant_)));
    deliver(esubmission_raw(portal + " Planning application", testing::planning_parts(applicant_)));
    const std::size_t documents = rows("MAIN", "NEWMAIN").size(), errors = error_rows();
    {
      testing::SmallDisk disk(c.folder, 256 * 1024);
      if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
      ASSERT_TRUE(c.read_only ? disk.read_only(true) : disk.fill());
      f_.host.verbose.clear();
      mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
      EXPECT_EQ(count_in("INBOX"), 2u);
      EXPECT_EQ(count_in(kFailureFolder), 0u);
      EXPECT_EQ(count_in(kSuccessFolder), filed);
      EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), filed);
      EXPECT_EQ(rows("MAIN", "NEWMAIN").size(), documents);
      EXPECT_EQ(error_rows(), errors);
      EXPECT_EQ(sent_containing(applicant_).size(), filed);
      // Each road names the folder (or the one in it that it was writing to).
      std::size_t naming = 0;
      for (const auto& line : f_.host.verbose) {
        naming += line.find("THE FOLDER " + platform::text::to_upper(c.folder.string())) != std::string::npos &&
                  line.find(c.says) != std::string::npos && line.find("STAYS IN THE INBOX") != std::string::npos;
      }
      EXPECT_EQ(naming, 2u);
      if (c.folder == storage_) {
        EXPECT_EQ(stored_files(), c.read_only ? 0u : 1u) << "only the filler";
      }
    }
    EXPECT_EQ(stray_work_folders(), std::vector<std::string>{});
    EXPECT_EQ(stored_files(), rows("MAIN", "NEWMAIN").size()) << "stored but not registered";

    mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
    filed += 2;
    EXPECT_EQ(count_in("INBOX"), 0u);
    EXPECT_EQ(count_in(kFailureFolder), 0u);
    EXPECT_EQ(count_in(kSuccessFolder), filed);
    EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG", "\"RECEIPTREF\" <> ?", {std::string(kNotRegistered)}).size(), filed);
    EXPECT_EQ(sent_containing(applicant_).size(), filed);
  }
}

INSTANTIATE_TEST_SUITE_P(Stacks, FullDiskTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Maildir_SQLite" : "IMAP_PostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
