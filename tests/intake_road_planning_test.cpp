// The Planning Portal road end to end, on both stacks.
#include <gtest/gtest.h>

#include <set>

#include "app/assembly.h"
#include "store/tracking_columns.h"
#include "intake/planning.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"
#include "support/scoped_umask.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::esubmission_raw;
using testing::Stack;

// Adds the portal road's default project and log column on top of the shared site.
class PlanningRoadTest : public testing::RoadSite {
 protected:
  void SetUp() override {
    RoadSite::SetUp();
    // RoadSite::SetUp may have skipped (no servers configured) or failed an assertion; going on
    // would update tables of a site never built.
    if (IsSkipped() || HasFatalFailure()) return;
    set_up_portal_road();
  }
};

// One portal mail goes through the full mailbox check with the application's handlers.
TEST_P(PlanningRoadTest, PortalSubmissionIsFiledLinkedLoggedAndReceipted) {
  deliver(esubmission_raw("{pp7} Planning application", testing::planning_parts(applicant_)));
  mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));

  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
  // '-' sorts before '/', so the three document numbers (SUB1/PP-...) come before the
  // spreadsheet's SUB1/PP/0123/A, which ends up at index 3.
  auto docs = rows("MAIN", "NEWMAIN", "\"DWGNO\" LIKE 'SUB1/%' ORDER BY \"DWGNO\"");
  ASSERT_EQ(docs.size(), 4u);
  EXPECT_EQ(docs[0].text("DWGNO"), "SUB1/PP-123-1-101/A");
  // "Reader" comes from the AppsTable row mapping .PDF to it in lay_out_settings.
  EXPECT_EQ(docs[0].text("APP"), "Reader");
  EXPECT_EQ(docs[1].text("DWGNO"), "SUB1/PP-123-2-102/A");
  EXPECT_EQ(docs[1].text("APP"), "Reader");
  EXPECT_EQ(docs[2].text("DWGNO"), "SUB1/PP-123-3-F1/A");
  EXPECT_EQ(docs[3].text("DWGNO"), "SUB1/PP/0123/A");
  EXPECT_EQ(docs[3].text("DRGTYPE"), "Planning Application");
  EXPECT_EQ(docs[3].text("TITLE"), "Site plan(SUB1 Submission from:Ann Lee)");

  // The elevation hangs under the form it belongs to, the others under the spreadsheet.
  auto under_sheet = rows("MAIN", "FOLDERTBL", "\"FDWGNO\" = ? AND \"CDWGNO\" <> ?", {"SUB1/PP/0123/A", "SUB1/PP/0123/A"});
  EXPECT_EQ(under_sheet.size(), 2u);
  auto under_form = rows("MAIN", "FOLDERTBL", "\"FDWGNO\" = ?", {"SUB1/PP-123-3-F1/A"});
  ASSERT_EQ(under_form.size(), 1u);
  EXPECT_EQ(under_form[0].text("CDWGNO"), "SUB1/PP-123-2-102/A");

  // The stored name is the register number with slashes as dashes, then sheet 01 and revision A.
  EXPECT_EQ(testing::read_file(storage_ / "SUB1-PP-123-1-101_01_A.PDF"), "site plan");
  // PPREF exists only because set_up_portal_road ran subCheckSubLogPPRef.
  auto log = rows("VEXRA", "SUBMISSIONLOG");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text("PPREF"), "PP/0123");
  EXPECT_EQ(log[0].text("LGPREF"), "{pp7}");
  EXPECT_EQ(log[0].text("ReceiptRef"), "REC1");
  EXPECT_EQ(rows("VEXRA", "ATTACHLOG", "\"SUBID\" = ?", {"SUB1"}).size(), 4u);
  // Exactly one receipt is expected for this test's applicant address.
  EXPECT_EQ(sent_containing(applicant_).size(), 1u);
}

// Every file the intake stores is the one its row names (FILEDESC and EXT), in the one mode
// the umask gives, on both roads: lower-case names out of a portal cabinet and out of an
// e-submission's zip, parts saved from the mail, the workbooks.
TEST_P(PlanningRoadTest, EveryStoredFileIsTheOneItsRowNamesInOneMode) {
  // With umask 027 a file created with 0666 ends up 0666 & ~027 = 0640, the mode checked below.
  testing::ScopedUmask mask(027);
  auto parts = testing::complete_parts("{LC1}");
  // Replaces part 4 with a zip holding a lower-case name, to show names from a zip too end up as
  // the row names them.
  parts[4].data = testing::zip_bytes({{"drawing1.pdf", "%PDF-1.4 site drawing"}});
  deliver(esubmission_raw("{LC1} Plans", parts));
  deliver(esubmission_raw("{pp7} Planning application", testing::planning_parts(applicant_)));
  mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
  ASSERT_EQ(count_in(kSuccessFolder), 2u);

  std::set<fs::path> named, stored;
  for (const auto& doc : rows("MAIN", "NEWMAIN")) {
    // FILEDESC and EXT together are expected to give the full path of the stored file.
    const fs::path file = doc.text("FILEDESC") + doc.text("EXT");
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(testing::mode_of(file), 0640u) << file;
    named.insert(file);
  }
  // Walks the whole project folder so that any file stored but named by no row makes the two sets
  // differ.
  for (const auto& e : fs::recursive_directory_iterator(storage_)) {
    if (e.is_regular_file()) stored.insert(e.path());
  }
  // Two roads, each a workbook plus three documents: 2 × 4 = 8.
  EXPECT_EQ(named.size(), 8u);  // each road: the workbook and three documents
  EXPECT_EQ(stored, named);
}

// Each mail lacks what the planning road needs: the reference number, the planning file, or a
// readable cabinet.
TEST_P(PlanningRoadTest, UnreadablePortalMailsAreFailuresWithoutReceipts) {
  auto parts = testing::planning_parts(applicant_);
  struct Case {
    const char* what;
    std::vector<testing::MailPart> parts;
  } cases[] = {
      {"no RefNum", testing::planning_parts(applicant_, false)},
      {"no planning file", {parts[1]}},
      {"broken cabinet", {parts[0], {"FULLPLANNINGPROPOSAL.CAB", "not a cabinet"}}},
  };
  // Each case takes the next submission id, so the nth case's error rows are under "SUB" followed
  // by n.
  std::size_t n = 0;
  for (const auto& c : cases) {
    deliver(esubmission_raw("{PP8}", c.parts));
    // Calls the planning road directly on the Inbox; earlier cases are already in the failure
    // folder, so each pass sees only the new mail.
    road_on_inbox(subActionSubPlanning);
    EXPECT_EQ(count_in(kFailureFolder), ++n) << c.what;
    EXPECT_FALSE(rows("VEXRA", "ERRORLOG", "\"SUBID\" = ?", {"SUB" + std::to_string(n)}).empty()) << c.what;
  }
  EXPECT_EQ(count_in("INBOX"), 0u);
  // No log row, no receipt record and no mail to the applicant for any of the three failures.
  EXPECT_TRUE(rows("VEXRA", "SUBMISSIONLOG").empty());
  EXPECT_TRUE(rows("VEXRA", "RECLOG").empty());
  EXPECT_TRUE(sent_containing(applicant_).empty());
}

// Runs each test on both stacks, named after mailbox and database.
INSTANTIATE_TEST_SUITE_P(Stacks, PlanningRoadTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "MaildirSQLite" : "ImapPostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
