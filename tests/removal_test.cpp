// Removing and archiving a submission that the intake filed, through the console's calls and
// through the routines, on both stacks.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/assembly.h"
#include "console/api.h"
#include "console/removal.h"
#include "docreg/workflow_tables.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"
#include "store/tracking_columns.h"

namespace vexra::console {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using testing::esubmission_raw;
using testing::Stack;

// The removal.run outcomes must list these eleven DELETE codes in exactly this order, with the
// applicant's mail (TELLLGP) first.
const std::vector<std::string> kDeleteOrder = {"TELLLGP",          "DELTASK",     "DELETEORIGINALDOC",
                                               "DELWORKFLOWDOC",   "DELCHASELOG", "DELTRACKRESPONSE",
                                               "DELTRACKLOG",      "DELWEBREC",   "DELETEDVATTACH",
                                               "DELATT",           "DELSUB"};

// Each test runs on both stacks (local files and servers), as set by the instantiation below.
class RemovalTest : public testing::RoadSite {
 protected:
  void SetUp() override {
    RoadSite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Fills api_ with the removal.* handlers that call() looks up.
    register_removal_calls(api_);
    // The result mail goes out from the information mailbox: here the submissions account.
    auto& boxes = f_.server.store.working_mailboxes;
    boxes.INFORMATION = boxes.SUBMISSIONS;
  }

  // SUB1 filed by the intake, with the rows a removal must find: a revision history on the
  // submission document and an attachment, a tree group, a tracking mail and a manual task.
  void file_esubmission() {
    // The intake files the mail as SUB1 with four register rows. The rows added next are the
    // extras a removal must carry off, or must leave in place.
    deliver(esubmission_raw("{ab12} Extension", testing::complete_parts("{ab12}", "AB1 2CD", applicant_)));
    mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
    ASSERT_EQ(register_rows().size(), 4u);
    // One history row for the submission document and one for an attachment. A deletion must drop
    // the first and keep the second; an archive moves both.
    for (const char* doc : {"SUB1/A", "SUB1-1-101/A"}) {
      insert("MAIN", "HISTORY", {{"Dwgno", doc}, {"Sheetno", "01"}, {"Revfrom", "-"}, {"Revto", "A"},
                                 {"revDate", "01-01-2026"}, {"Revby", "jo"}, {"reason", "filed"}, {"WfId", ""}});
    }
    insert("MAIN", "DEVHISTORY", {{"Dwgno", "SUB1/A"}, {"Sheetno", "01"}, {"Revfrom", "1"}, {"revDate", "d"},
                                  {"revtime", "t"}, {"Revby", "jo"}, {"reason", "draft"}});
    insert("MAIN", "TREEGROUP", {{"DWGNO", "SUB1/A"}, {"SHEETNO", "01"}, {"CONTAINER", "Plans"}});
    // The tracking mail and the manual task are linked only through SUB1, so their removal shows
    // the run finds rows by submission id.
    insert("VEXRA", "TRACKINGLOG", {{"TrackID", "TR1"}, {"MailSubID", "SUB1"}});
    insert("VEXRA", "TASKLIST", {{"TASKID", "T1"}, {"SUBID", "SUB1"}, {"TaskType", "OTHER"}});
  }

  // Register rows of submission SUB1 (DVUSER1 column), in MAIN by default, or in ARCH to check an
  // archive.
  platform::db::Rows register_rows(const std::string& key = "MAIN") {
    return rows(key, "NEWMAIN", "\"DVUSER1\" = ? ORDER BY \"DWGNO\"", {"SUB1"});
  }
  std::size_t count(const std::string& key, const std::string& table, const std::string& where,
                    const platform::db::Params& params) {
    return rows(key, table, where, params).size();
  }
  std::vector<std::string> stored_files() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(storage_)) out.push_back(e.path().filename().string());
    return out;
  }

  // An unregistered name comes back as a not_found error, not a null call.
  Result<Json> call(const std::string& name, const Json& args) {
    const ApiHandler* h = api_.find(name);
    if (!h) return Error(Errc::not_found, name);
    return (*h)(f_.server, args);
  }

  // The workflow instances the look-up by document key finds for SUB1/A.
  std::string workflow_ids() {
    docreg::DocumentRecord d;
    d.DWGNO = "SUB1/A";
    d.SHEETNO = "01";
    std::string ids;
    Status st = docreg::ListDocWorkflowIds(f_.server, d, "ALL", ids);
    EXPECT_TRUE(st.ok()) << st.error().message;
    return ids;
  }

  // Every code the task list offers for the mode, in its own order, ready to pass as removal.run's
  // "codes".
  Json all_codes(const std::string& mode) {
    Json codes = Json::array();
    for (const auto& t : removal_tasks(mode)) codes.push_back(t.code);
    return codes;
  }

  ApiTable api_;
};

TEST_P(RemovalTest, DeleteThroughTheCallsRemovesTheSubmissionAndTellsTheApplicant) {
  file_esubmission();
  ASSERT_FALSE(HasFatalFailure());
  // Counted first, so the check at the end measures only the mail the removal sends.
  const std::size_t mails_before = sent_containing(applicant_).size();

  auto listed = call("removal.tasks", {{"subId", "SUB1"}, {"mode", "DELETE"}});
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  EXPECT_EQ((*listed)["caption"], "Vexra Server Submission Removal");
  ASSERT_EQ((*listed)["tasks"].size(), 11u);
  // Each task is offered unticked: the caller picks codes explicitly.
  for (const auto& t : (*listed)["tasks"]) EXPECT_FALSE(t["ticked"].get<bool>()) << t["code"];
  EXPECT_EQ((*listed)["tasks"][2]["caption"], "DELETE Attachments in Docvane & folder");

  // Declining the confirmation does nothing.
  f_.host.answers = {Answer::no};
  auto declined = call("removal.run", {{"subId", "SUB1"}, {"mode", "DELETE"}, {"codes", all_codes("DELETE")}});
  ASSERT_TRUE(declined.ok());
  EXPECT_TRUE((*declined)["cancelled"].get<bool>());
  EXPECT_EQ(register_rows().size(), 4u);
  ASSERT_FALSE(f_.host.boxes.empty());
  EXPECT_NE(f_.host.boxes.back().text.find("SUB1"), std::string::npos);

  // Filing gave SUB1/A at least one workflow instance, so the empty result after removal shows
  // they were removed.
  EXPECT_NE(workflow_ids(), "");
  f_.host.answers = {Answer::yes};
  auto ran = call("removal.run", {{"subId", "SUB1"}, {"mode", "DELETE"}, {"codes", all_codes("DELETE")}});
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  std::vector<std::string> order;
  for (const auto& o : (*ran)["outcomes"]) {
    order.push_back(o["code"]);
    EXPECT_TRUE(o["ok"].get<bool>()) << o["code"] << ": " << o["error"];
  }
  EXPECT_EQ(order, kDeleteOrder);
  EXPECT_EQ((*ran)["message"], "DELETE Operation Complete");

  EXPECT_TRUE(register_rows().empty());
  // A deletion puts nothing into the archive.
  EXPECT_TRUE(register_rows("ARCH").empty());
  EXPECT_TRUE(stored_files().empty());
  for (auto [table, column] : std::vector<std::pair<const char*, const char*>>{
           {"SUBMISSIONLOG", "SUBID"}, {"ATTACHLOG", "SUBID"}, {"WEBRECEIPT", "SUBID"},
           {"TRACKINGLOG", "MAILSUBID"}, {"TASKLIST", "SUBID"}}) {
    EXPECT_EQ(count("VEXRA", table, std::string("\"") + column + "\" = ?", {"SUB1"}), 0u) << table;
  }
  EXPECT_EQ(count("MAIN", "FOLDERTBL", "\"FDWGNO\" = ? OR \"CDWGNO\" = ?", {"SUB1/A", "SUB1/A"}), 0u);
  EXPECT_EQ(count("MAIN", "WORKFLOWDOCS", "\"DOCUMENT\" LIKE ?", {"SUB1/A%"}), 0u);
  EXPECT_EQ(workflow_ids(), "") << "the look-up by key follows the removal";
  // The submission document goes with its history; the attachments keep theirs.
  EXPECT_EQ(count("MAIN", "HISTORY", "\"DWGNO\" = ?", {"SUB1/A"}), 0u);
  EXPECT_EQ(count("MAIN", "DEVHISTORY", "\"DWGNO\" = ?", {"SUB1/A"}), 0u);
  EXPECT_EQ(count("MAIN", "HISTORY", "\"DWGNO\" = ?", {"SUB1-1-101/A"}), 1u);

  auto mails = sent_containing(applicant_);
  // Exactly one more mail reaches the applicant, and at least one of the applicant's mails carries
  // the deletion notice.
  ASSERT_EQ(mails.size(), mails_before + 1);
  bool told = false;
  for (const auto& m : mails) told = told || m.find("Application manually Deleted") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_P(RemovalTest, ArchiveThroughTheRoutinesMovesTheDocumentsAndMailsNobody) {
  file_esubmission();
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t mails_before = sent_containing(applicant_).size();

  std::vector<std::string> codes;
  // The routine is called directly with every ARCHIVE code, bypassing the calls and their
  // confirmation.
  for (const auto& t : removal_tasks("ARCHIVE")) codes.push_back(t.code);
  // ARCHIVE offers no applicant mail, and the end of the test checks that none was sent.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "TELLLGP"), 0);
  auto ran = run_removal(f_.server, "ARCHIVE", "SUB1", codes);
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  for (const auto& o : *ran) EXPECT_TRUE(o.ok) << o.code << ": " << o.error;

  EXPECT_TRUE(register_rows().empty());
  auto archived = register_rows("ARCH");
  ASSERT_EQ(archived.size(), 4u);
  for (const auto& r : archived) {
    EXPECT_EQ(r.text("ISSUE"), "ARCHIVED");
    EXPECT_EQ(r.text("DBSOURCE"), "ARCH");
    // rfind(prefix, 0) == 0 tests that FILEDESC starts with OLDIDG/D, the path of the moved,
    // D-prefixed file.
    EXPECT_EQ(r.text("FILEDESC").rfind((f_.central() / "OLDIDG" / "D").string(), 0), 0u) << r.text("FILEDESC");
  }
  EXPECT_TRUE(stored_files().empty());
  // Archived files gain a "D" prefix, so SUB1-1-101_01_A.PDF becomes DSUB1-1-101_01_A.PDF, with
  // its bytes unchanged.
  EXPECT_EQ(testing::read_file(f_.central() / "OLDIDG" / "DSUB1-1-101_01_A.PDF"), "%PDF-1.4 plan one");
  EXPECT_TRUE(fs::is_regular_file(f_.central() / "OLDIDG" / "DSUB1_01_A.xlsx"));

  // Links, tree group and histories moved with the submission document.
  EXPECT_EQ(count("MAIN", "FOLDERTBL", "\"FDWGNO\" = ?", {"SUB1/A"}), 0u);
  auto folder = rows("ARCH", "FOLDERTBL", "\"FDWGNO\" = ?", {"SUB1/A"});
  EXPECT_EQ(folder.size(), 4u);  // its own row and three links
  for (const auto& r : folder) EXPECT_EQ(r.text("FDBSOURCE"), "ARCH");
  EXPECT_EQ(count("ARCH", "TREEGROUP", "\"DWGNO\" = ? AND \"CONTAINER\" = ?", {"SUB1/A", "Plans"}), 1u);
  EXPECT_EQ(count("MAIN", "TREEGROUP", "\"DWGNO\" = ?", {"SUB1/A"}), 0u);
  EXPECT_EQ(count("ARCH", "HISTORY", "\"DWGNO\" IN (?, ?)", {"SUB1/A", "SUB1-1-101/A"}), 2u);
  EXPECT_EQ(count("MAIN", "HISTORY", "\"DWGNO\" IN (?, ?)", {"SUB1/A", "SUB1-1-101/A"}), 0u);
  EXPECT_EQ(count("ARCH", "DEVHISTORY", "\"DWGNO\" = ?", {"SUB1/A"}), 1u);

  EXPECT_EQ(count("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {"SUB1"}), 0u);
  EXPECT_EQ(count("VEXRA", "TASKLIST", "\"SUBID\" = ?", {"SUB1"}), 0u);
  EXPECT_EQ(sent_containing(applicant_).size(), mails_before);
}

// The archive cannot write into its folder: the document that was being archived stays whole
// in MAIN, rows, links, histories and files, and the window says which task failed.
TEST_P(RemovalTest, FailedArchiveLeavesTheDocumentWholeInItsSource) {
  file_esubmission();
  ASSERT_FALSE(HasFatalFailure());
  fs::create_directories(f_.central());
  // A plain file named OLDIDG takes the place of the archive folder, so no file can be written
  // into it.
  testing::write_file(f_.central() / "OLDIDG", "in the way");
  const auto files_before = stored_files();

  f_.host.answers = {Answer::yes};
  // Only the one archive task runs, so its single outcome is the failure.
  auto ran = call("removal.run", {{"subId", "SUB1"}, {"mode", "ARCHIVE"}, {"codes", {"ARCHIVEORIGINALDOC"}}});
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  ASSERT_EQ((*ran)["outcomes"].size(), 1u);
  EXPECT_FALSE((*ran)["outcomes"][0]["ok"].get<bool>());
  // A failed task leaves the run incomplete, and its message avoids "Operation Complete".
  EXPECT_FALSE((*ran)["complete"].get<bool>());
  EXPECT_EQ((*ran)["message"].get<std::string>().find("Operation Complete"), std::string::npos);

  EXPECT_EQ(register_rows().size(), 4u);
  EXPECT_TRUE(register_rows("ARCH").empty());
  // All four folder rows, its own and three links, are still in MAIN.
  EXPECT_EQ(count("MAIN", "FOLDERTBL", "\"FDWGNO\" = ?", {"SUB1/A"}), 4u);
  EXPECT_EQ(count("ARCH", "FOLDERTBL", "\"FDWGNO\" = ?", {"SUB1/A"}), 0u);
  EXPECT_EQ(count("MAIN", "HISTORY", "\"DWGNO\" = ?", {"SUB1/A"}), 1u);
  EXPECT_EQ(count("ARCH", "HISTORY", "\"DWGNO\" = ?", {"SUB1/A"}), 0u);
  EXPECT_EQ(count("MAIN", "TREEGROUP", "\"DWGNO\" = ?", {"SUB1/A"}), 1u);
  EXPECT_EQ(stored_files(), files_before);
  EXPECT_TRUE(logged("ARCHIVEORIGINALDOC"));
  // Nothing is left for the next start to finish.
  EXPECT_FALSE(fs::exists(f_.central() / "REMOVALS") && !fs::is_empty(f_.central() / "REMOVALS"));
}

TEST_P(RemovalTest, CallsRefuseBadArguments) {
  // Modes are matched case-sensitively, and subId is required.
  EXPECT_EQ(call("removal.tasks", {{"subId", "SUB1"}, {"mode", "delete"}}).error().code, Errc::invalid_argument);
  EXPECT_EQ(call("removal.tasks", {{"mode", "DELETE"}}).error().code, Errc::invalid_argument);
  // TELLLGP is a DELETE task only, so asking for it under ARCHIVE is refused.
  EXPECT_EQ(call("removal.run", {{"subId", "SUB1"}, {"mode", "ARCHIVE"}, {"codes", {"TELLLGP"}}}).error().code,
            Errc::invalid_argument);
  auto nothing = call("removal.run", {{"subId", "SUB1"}, {"mode", "DELETE"}, {"codes", Json::array()}});
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ((*nothing)["message"].get<std::string>().find("Operation Complete"), std::string::npos);
  // Running no codes asks no confirmation and reports no completion.
  EXPECT_TRUE(f_.host.boxes.empty());  // no confirmation for nothing
}

// The name function gives readable instance names, Local and Servers, in test output.
INSTANTIATE_TEST_SUITE_P(Stacks, RemovalTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Local" : "Servers"; });

// A Planning Portal submission, whose documents are numbered from its portal reference.
class PlanningRemovalTest : public RemovalTest {
 protected:
  void SetUp() override {
    RemovalTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The default project is stored, then loaded into the server's settings, since the update
    // alone does not reach the settings.
    exec("VEXRA", "GENERALSETTINGS", "UPDATE {T} SET \"DEFAULTPROJECT\" = 'P1'");
    store::LoadGeneralSettings(f_.server);
    store::subCheckSubLogPPRef(f_.server);
  }
};

TEST_P(PlanningRemovalTest, PortalSubmissionIsDeletedAndAnotherArchived) {
  deliver(esubmission_raw("{pp7} Planning application", testing::planning_parts(applicant_)));
  deliver(esubmission_raw("{pp8} Planning application", testing::planning_parts(applicant_)));
  mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
  // Two portal submissions become SUB1 and SUB2, four register rows each.
  ASSERT_EQ(rows("MAIN", "NEWMAIN", "\"DVUSER1\" IN (?, ?)", {"SUB1", "SUB2"}).size(), 8u);

  // One yes and one ok are queued for each of the two runs, consumed in run order.
  f_.host.answers = {Answer::yes, Answer::ok, Answer::yes, Answer::ok};
  auto deleted = call("removal.run", {{"subId", "SUB1"}, {"mode", "DELETE"}, {"codes", all_codes("DELETE")}});
  ASSERT_TRUE(deleted.ok()) << deleted.error().message;
  EXPECT_EQ((*deleted)["message"], "DELETE Operation Complete") << (*deleted).dump();
  auto archived = call("removal.run", {{"subId", "SUB2"}, {"mode", "ARCHIVE"}, {"codes", all_codes("ARCHIVE")}});
  ASSERT_TRUE(archived.ok()) << archived.error().message;
  EXPECT_EQ((*archived)["message"], "ARCHIVE Operation Complete") << (*archived).dump();

  EXPECT_TRUE(rows("MAIN", "NEWMAIN", "\"DVUSER1\" IN (?, ?)", {"SUB1", "SUB2"}).empty());
  EXPECT_TRUE(rows("ARCH", "NEWMAIN", "\"DVUSER1\" = ?", {"SUB1"}).empty());
  EXPECT_EQ(rows("ARCH", "NEWMAIN", "\"DVUSER1\" = ?", {"SUB2"}).size(), 4u);
  // The archived folder row keeps the portal-based number SUB2/PP-123-3-F1/A.
  EXPECT_EQ(count("ARCH", "FOLDERTBL", "\"FDWGNO\" = ?", {"SUB2/PP-123-3-F1/A"}), 1u);
  // The LIKE pattern "SUB%" covers both submissions' folder rows, as owner or as child, in MAIN.
  EXPECT_EQ(count("MAIN", "FOLDERTBL", "\"FDWGNO\" LIKE ? OR \"CDWGNO\" LIKE ?", {"SUB%", "SUB%"}), 0u);
  EXPECT_TRUE(stored_files().empty());
  EXPECT_EQ(count("VEXRA", "SUBMISSIONLOG", "\"SUBID\" IN (?, ?)", {"SUB1", "SUB2"}), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stacks, PlanningRemovalTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Local" : "Servers"; });

}  // namespace
}  // namespace vexra::console
