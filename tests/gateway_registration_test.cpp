// Back-office registration and ID updates against the fake back office over real HTTP, on
// the sample installation (SQLite files, and PostgreSQL).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/assembly.h"
#include "gateway_site.h"
#include "platform/gateway/result_codes.h"
#include "platform/text/case.h"
#include "support/sheet_cells.h"
#include "tasks/id_updates.h"
#include "tasks/registration_bc.h"
#include "tasks/registration_pp.h"
#include "tasks/task_list.h"

namespace vexra::tasks {
namespace {

namespace fs = std::filesystem;
using testing::FakeReply;

class Registration : public testing::GatewaySite {
 protected:
  // The portal submission's proposal document as the register names it.
  fs::path proposal_file() {
    auto r = rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ? AND \"DRGTYPE\" = ?", {portal_, "DVPlanningPortalProposal1_1"});
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? fs::path() : fs::path(r[0].get("FILEDESC")->as_text() + r[0].get("EXT")->as_text());
  }

  std::string inbound_url() {
    return "http://127.0.0.1:" + std::to_string(f_.server.tasks.gateway.inbound->port());
  }
};

TEST_P(Registration, BuildingControlSpreadsTheIdOverEveryRecord) {
  const std::string applicant = value("VEXRA", "SUBDETAILS", "APPNAME", "\"SUBID\" = ?", {esub_});
  BcRegistration r = subBC_RegisterApp(f_.server, esub_);
  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.partial);
  EXPECT_EQ(r.bc_id, "BC1001");

  auto sent = office_->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].schema, "XMLSchema");
  EXPECT_EQ(sent[0].value("SUBID"), esub_);
  EXPECT_EQ(sent[0].value("APPNAME"), applicant);
  const auto& id = sent[0].identity;
  EXPECT_EQ(id.ProductName, "VexraServer");
  EXPECT_EQ(id.CompanyName, "Korvane Ltd");
  EXPECT_EQ(id.EXEName, "VexraServer");
  EXPECT_EQ(id.Major, 6);
  EXPECT_EQ(id.Minor, 8);
  EXPECT_EQ(id.Revision, 88);
  ASSERT_FALSE(office_->hellos().empty());
  EXPECT_EQ(office_->hellos()[0].ProductName, "Vexra Server");
  EXPECT_EQ(office_->hellos()[0].Major, 2);

  EXPECT_EQ(bcref(esub_), "BC1001");
  EXPECT_EQ(app_no(esub_), "BC1001");
  EXPECT_EQ(value("VEXRA", "SUBDETAILS", "APPNAME", "\"SUBID\" = ?", {esub_}), applicant);
  auto docs = documents(esub_);
  ASSERT_EQ(docs.size(), 5u);
  for (const auto& d : docs) EXPECT_EQ(d.get("DVUSER2")->as_text(), "BC1001") << d.get("DWGNO")->as_text();
  EXPECT_EQ(testing::saved_cell(sheet_file(esub_), 1, "D1"), "BC1001") << sheet_file(esub_);
  EXPECT_TRUE(logged("Attachments to update =5"));

  // A reply that carries only APPNO and a SUBID of its own: nothing else is blanked, and the
  // row stays the submission's.
  // A column the reply's value does not fit is left and recorded.
  exec("VEXRA", "SUBDETAILS", "ALTER TABLE {T} ADD COLUMN \"FEE\" INTEGER");
  FakeReply terse;
  terse.echo = false;
  terse.app_no = "BC2000";
  terse.extra = {{"SUBID", "EVIL"}, {"FEE", "a lot"}};
  office_->reply_with(terse);
  r = subBC_RegisterApp(f_.server, esub_);
  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.partial);
  auto errors = rows("VEXRA", "ERRORLOG", "\"ERRORTYPE\" = ?", {std::string("SAVELKXML")});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].get("ERRORDESCRIPTION")->as_text().find("Unable to Update all fields - "), std::string::npos);
  EXPECT_EQ(errors[0].get("SUBID")->as_text(), esub_);
  EXPECT_EQ(app_no(esub_), "BC2000");
  EXPECT_EQ(value("VEXRA", "SUBDETAILS", "APPNAME", "\"SUBID\" = ?", {esub_}), applicant);
  EXPECT_TRUE(rows("VEXRA", "SUBDETAILS", "\"SUBID\" = ?", {std::string("EVIL")}).empty());
  EXPECT_EQ(bcref(esub_), "BC2000");
  EXPECT_EQ(testing::saved_cell(sheet_file(esub_), 1, "A1"), applicant);
}

TEST_P(Registration, EveryBuildingControlResultIsLoggedAndWritesNothing) {
  struct Case {
    int code;
    const char* line;  // after the Sub ID
    bool error;
  };
  const Case cases[] = {
      {0, " Linkra did not find a listening Application", true},
      {1, " Linkra returned RESULT FAILED", true},
      {2, " Linkra returned RESULT CANCEL", true},
      {3, " Linkra Failed To Register with BC App", false},
      {4, " Linkra returned RESENED REQUEST", true},
      {5, " Linkra returned NO CLIENT RESPONSE", true},
      {6, " Linkra returned UNKNOWN APPLICATION TYPE", true},
      {7, " Linkra returned INVALID XML", true},
      {8, " Linkra returned UNIQUE ID NOT FOUND", true},
      {9, " Linkra Failed To Register with BC App", false},
      {10, " Linkra Failed To Register with BC App", false},
      {11, " Linkra Failed To Register with BC App", false},
  };
  for (const Case& c : cases) {
    f_.host.verbose.clear();
    office_->reply_with(FakeReply::with_result(c.code));
    BcRegistration r = subBC_RegisterApp(f_.server, esub_);
    EXPECT_FALSE(r.success) << c.code;
    EXPECT_EQ(r.bc_id, "") << c.code;
    std::string line = esub_ + c.line;
    if (c.error) line = "ER:" + platform::text::to_upper(line);
    EXPECT_TRUE(logged(line)) << c.code << ": " << line;
  }
  // Success without an ID registers nothing either.
  FakeReply no_id;
  no_id.echo = false;
  no_id.give_app_no = false;
  office_->reply_with(no_id);
  EXPECT_FALSE(subBC_RegisterApp(f_.server, esub_).success);
  EXPECT_EQ(bcref(esub_), "");
  EXPECT_EQ(app_no(esub_), "");
  for (const auto& d : documents(esub_)) EXPECT_EQ(d.get("DVUSER2")->as_text(), "");
}

TEST_P(Registration, NoAnswerWithinTheTimeOutIsNoResponse) {
  FakeReply late;
  late.delay = std::chrono::milliseconds(2500);
  office_->reply_with(late);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(subBC_RegisterApp(f_.server, esub_).success);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  EXPECT_TRUE(logged("ER:" + platform::text::to_upper(esub_) + " LINKRA RETURNED NO CLIENT RESPONSE"));
  EXPECT_EQ(bcref(esub_), "");
}

TEST_P(Registration, PlanningSendsTheProposalsApplication) {
  EXPECT_EQ(subPP_RegisterApp(f_.server, proposal_file(), "Householder"), "BC1001");
  auto sent = office_->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].schema, "LKPPHouseholder1_0");
  EXPECT_EQ(sent[0].value("SubID"), "1001");
  EXPECT_EQ(sent[0].value("RefNum"), "1001");
  EXPECT_EQ(sent[0].value("FormattedRefNum"), "PP/1001");
  EXPECT_EQ(sent[0].value("DateSubmittedToPortal"), "02/03/2026 09:30:00");
  EXPECT_EQ(sent[0].value("Description"), "Householder");
  EXPECT_EQ(sent[0].value("PlanningPortalXML").rfind("<Householder><Site>11 Mill Lane", 0), 0u)
      << sent[0].value("PlanningPortalXML");
  EXPECT_EQ(sent[0].identity.ProductName, "VexraServer");
  EXPECT_TRUE(logged("App Form Index =1"));
  EXPECT_TRUE(logged("Got Unique ID 'BC1001' Register Doc In Docvane"));

  // No application of the type asked for: nothing is sent.
  EXPECT_EQ(subPP_RegisterApp(f_.server, proposal_file(), "Listed"), "");
  EXPECT_EQ(office_->requests().size(), 1u);

  for (auto [code, text] : std::vector<std::pair<int, const char*>>{
           {8, "ER:SUBPP_REGISTERAPP:LINKRA SESSION UNIQUE ID NOT FOUND"},
           {0, "ER:SUBPP_REGISTERAPP:LINKRA REQUEST ERROR UNKNOWN OR UNABLE TO FIND PLANNING SYSTEM"},
           {11, "ER:SUBPP_REGISTERAPP:LINKRA REQUEST ERROR UNKNOWN OR UNABLE TO FIND PLANNING SYSTEM"},
           {5, "ER:SUBPP_REGISTERAPP:LINKRA SESSION NO RESPONSE"}}) {
    office_->reply_with(FakeReply::with_result(code));
    f_.host.verbose.clear();
    EXPECT_EQ(subPP_RegisterApp(f_.server, proposal_file(), "Householder"), "") << code;
    EXPECT_TRUE(logged(text)) << code;
  }
}

TEST_P(Registration, PlanningPicksTheApplicationAndNeedsItsSchema) {
  testing::write_file(f_.dir / "two.xml",
                      "<Proposal><RefNum>77</RefNum><FormattedRefNum>PP/77</FormattedRefNum><Applications>"
                      "<Listed><A>1</A></Listed><Householder><B>2</B></Householder></Applications></Proposal>");
  EXPECT_EQ(subPP_RegisterApp(f_.server, f_.dir / "two.xml", "Householder"), "BC1001");
  ASSERT_EQ(office_->requests().size(), 1u);
  EXPECT_EQ(office_->requests()[0].value("PlanningPortalXML"), "<Householder><B>2</B></Householder>");
  EXPECT_EQ(office_->requests()[0].value("DateSubmittedToPortal"), "");
  EXPECT_TRUE(logged("App Form Index =2"));

  EXPECT_EQ(subPP_RegisterApp(f_.server, f_.dir / "two.xml", "Listed"), "");
  EXPECT_TRUE(logged("ER:SCHEMA NOT FOUND PATH"));
  EXPECT_EQ(office_->requests().size(), 1u);

  testing::write_file(f_.dir / "none.xml", "<Proposal><Applications/></Proposal>");
  EXPECT_EQ(subPP_RegisterApp(f_.server, f_.dir / "none.xml", "Householder"), "");
  EXPECT_TRUE(logged("ER:PP XML EXTRACT ERROR - NO APPLICATIONS"));
  EXPECT_TRUE(office_->schemas_asked().size() == 2u);  // not asked for the unreadable file
}

TEST_P(Registration, TheBackOfficesIdUpdate) {
  ASSERT_EQ(subBC_RegisterApp(f_.server, esub_).bc_id, "BC1001");
  const std::string url = inbound_url();
  auto send = [&](int kind, const std::string& old_id, const std::string& new_id) {
    return testing::FakeBackOffice::send_request(url, kToken, kind, {{"SubID", old_id}, {"APPNO", new_id}})
        .value_or(99);
  };
  EXPECT_EQ(send(1, "BC1001", "BC9000"), platform::gateway::kInvalidRequest);
  EXPECT_EQ(send(3, "NOSUCH", "BC9000"), platform::gateway::kIdNotFound);
  EXPECT_EQ(bcref(esub_), "BC1001");
  auto refused = testing::FakeBackOffice::send_request(url, "wrong", 3, {{"SubID", "BC1001"}, {"APPNO", "BC9000"}});
  EXPECT_FALSE(refused.ok());

  EXPECT_EQ(send(3, " BC1001 ", " BC9000 "), platform::gateway::kSuccess);
  EXPECT_EQ(bcref(esub_), "BC9000");
  EXPECT_EQ(app_no(esub_), "BC9000");
  for (const auto& d : documents(esub_)) {
    EXPECT_EQ(d.get("DVUSER2")->as_text(), "BC9000");
    EXPECT_EQ(d.get("DVUSER1")->as_text(), esub_);
  }
  EXPECT_EQ(testing::saved_cell(sheet_file(esub_), 1, "D1"), "BC9000");
  EXPECT_TRUE(logged("Request received from Linkra for an ID Update"));
  EXPECT_TRUE(logged("Updating Subtable with new ID :BC9000"));
  // The old ID no longer finds it.
  EXPECT_EQ(send(3, "BC1001", "BC9001"), platform::gateway::kIdNotFound);

  // While the work thread is inside its work the request waits, then is asked to come again.
  std::promise<void> go_on;
  auto job = work_.request_job("CHECKPLANNING", [&, go = go_on.get_future().share()] {
    go.wait();
    mail::subCheckMailBox(f_.server, "PLANNING", app::mail_handlers(f_.server));  // files the portal mail, leaves the rest
  });
  EXPECT_EQ(send(3, "BC9000", "BC9001"), platform::gateway::kResend);
  EXPECT_EQ(bcref(esub_), "BC9000");

  // ... unless the work reaches a point between two mails of a check within the wait.
  ASSERT_TRUE(tools::write_sample_mails(f_.dir / "mail" / "submissions", 1).ok());
  auto waiting = std::async(std::launch::async, [&] { return send(3, "BC9000", "BC9001"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the request is waiting
  go_on.set_value();
  EXPECT_EQ(waiting.get(), platform::gateway::kSuccess);
  EXPECT_TRUE(job.get().ok());
  EXPECT_EQ(bcref(esub_), "BC9001");
}

// The command line moves each record as it goes: the submission table's rows of the Sub ID
// (none added), every document found, and BCREF also when there are no documents. No
// spreadsheet file is touched.
TEST_P(Registration, CommandLineUpdateStoresTheNewIdAlsoWithoutDocuments) {
  ASSERT_EQ(subBC_RegisterApp(f_.server, esub_).bc_id, "BC1001");
  const fs::path result_file = f_.local() / "UpdateResult.txt";

  int result = fnUpdateID(f_.server, "COMM-LINE", "NOSUCH", "BC9000");
  EXPECT_EQ(result, platform::gateway::kIdNotFound);
  ASSERT_TRUE(subSaveUpdateResult(f_.server, result).ok());
  EXPECT_EQ(testing::read_file(result_file), " 8 \r\n04/03/26 05:06:07\r\n");
  EXPECT_EQ(bcref(esub_), "BC1001");
  EXPECT_EQ(app_no(esub_), "BC1001");

  // Without documents: both rows of the submission table and BCREF take the new ID.
  const std::string lone = "SUBLONE";
  exec("VEXRA", "SUBMISSIONLOG", "INSERT INTO {T} (\"SUBID\", \"BCREF\") VALUES (?, ?)", {lone, std::string("BCLONE")});
  for (const char* name : {"first", "second"}) {
    exec("VEXRA", "SUBDETAILS", "INSERT INTO {T} (\"SUBID\", \"APPNAME\", \"APPNO\") VALUES (?, ?, ?)",
         {lone, std::string(name), std::string("BCLONE")});
  }
  result = fnUpdateID(f_.server, "COMM-LINE", "BCLONE", "BCNEW");
  EXPECT_EQ(result, platform::gateway::kFailed);
  ASSERT_TRUE(subSaveUpdateResult(f_.server, result).ok());
  EXPECT_EQ(testing::read_file(result_file), " 1 \r\n04/03/26 05:06:07\r\n");
  EXPECT_TRUE(logged("ER:NO DOCUMENTS FOUND RELATING TO SUBLONE"));
  EXPECT_EQ(bcref(lone), "BCNEW");
  auto lone_rows = rows("VEXRA", "SUBDETAILS", "\"SUBID\" = ?", {lone});
  ASSERT_EQ(lone_rows.size(), 2u);
  for (const auto& r : lone_rows) EXPECT_EQ(r.get("APPNO")->as_text(), "BCNEW") << r.get("APPNAME")->as_text();
  EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", "BCLONE", "BCNEWER"), platform::gateway::kIdNotFound);

  // No row in the submission table: none is added.
  exec("VEXRA", "SUBMISSIONLOG", "INSERT INTO {T} (\"SUBID\", \"BCREF\") VALUES (?, ?)",
       {std::string("SUBBARE"), std::string("BCBARE")});
  EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", "BCBARE", "BCBARE2"), platform::gateway::kFailed);
  EXPECT_EQ(bcref("SUBBARE"), "BCBARE2");
  EXPECT_TRUE(rows("VEXRA", "SUBDETAILS", "\"SUBID\" = ?", {std::string("SUBBARE")}).empty());

  // Blanks dropped; every document found is saved with both IDs (the sample's field map names
  // no register column); the unissued spreadsheet keeps its file.
  const std::string sheet_before = testing::read_file(sheet_file(esub_));
  f_.host.verbose.clear();
  result = fnUpdateID(f_.server, "COMM-LINE", " BC1001 ", " BC9001 ");
  EXPECT_EQ(result, platform::gateway::kSuccess);
  ASSERT_TRUE(subSaveUpdateResult(f_.server, result).ok());
  EXPECT_EQ(testing::read_file(result_file), "-1 \r\n04/03/26 05:06:07\r\n");
  EXPECT_EQ(bcref(esub_), "BC9001");
  EXPECT_EQ(app_no(esub_), "BC9001");
  auto docs = documents(esub_);
  ASSERT_EQ(docs.size(), 5u);
  for (const auto& d : docs) EXPECT_EQ(d.get("DVUSER2")->as_text(), "BC9001") << d.get("DWGNO")->as_text();
  EXPECT_EQ(testing::read_file(sheet_file(esub_)), sheet_before);
  EXPECT_EQ(testing::saved_cell(sheet_file(esub_), 1, "D1"), "BC1001");
  EXPECT_TRUE(logged("Request received via listener for an ID Update"));
  EXPECT_TRUE(logged("Attachments to update =5"));
  EXPECT_TRUE(logged("Updating D=" + esub_ + "/A Sht="));
  EXPECT_FALSE(logged("Updating XL Submission Doc"));
}

// The new ID must be there and fit every column it goes into (SUBMISSIONLOG.BCREF holds 30):
// else it is refused as a failed update and nothing moves, so the back office's next update
// still finds the submission. A huge value reaches no line of the daily log whole.
TEST_P(Registration, AnEmptyIdOrOneTooLongForAColumnIsRefusedAndWritesNothing) {
  f_.server.mail_client.LOGFILES = true;
  ASSERT_EQ(subBC_RegisterApp(f_.server, esub_).bc_id, "BC1001");
  const std::string url = inbound_url();
  auto send = [&](const std::string& old_id, const std::string& new_id) {
    return testing::FakeBackOffice::send_request(url, kToken, 3, {{"SubID", old_id}, {"APPNO", new_id}}).value_or(99);
  };
  auto unchanged = [&](const std::string& id) {
    EXPECT_EQ(bcref(esub_), "BC1001") << id.size();
    EXPECT_EQ(app_no(esub_), "BC1001") << id.size();
    for (const auto& d : documents(esub_)) EXPECT_EQ(d.get("DVUSER2")->as_text(), "BC1001") << id.size();
  };
  const std::string forty(40, '4'), huge(3'900'000, 'Z'), blank("  ");
  // The old ID is looked up first: one that no submission has answers 8 whatever the new ID.
  struct Case {
    std::string old_id;
    const std::string* new_id;
    int answer;
  };
  for (const auto& c : std::vector<Case>{{"BC1001", &forty, platform::gateway::kFailed},
                                         {"BC1001", &huge, platform::gateway::kFailed},
                                         {"BC1001", &blank, platform::gateway::kFailed},
                                         {"NOSUCH", &blank, platform::gateway::kIdNotFound},
                                         {"NOSUCH", &forty, platform::gateway::kIdNotFound},
                                         {"", &blank, platform::gateway::kIdNotFound}}) {
    const std::string& id = *c.new_id;
    EXPECT_EQ(send(c.old_id, id), c.answer) << c.old_id << " " << id.size();
    unchanged(id);
    EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", c.old_id, id), c.answer) << c.old_id << " " << id.size();
    unchanged(id);
  }
  EXPECT_TRUE(logged("SUBMISSIONLOG.BCREF HOLDS 30"));
  EXPECT_TRUE(logged("THE NEW ID IS EMPTY"));

  const std::string thirty(30, '3');
  EXPECT_EQ(send("BC1001", thirty), platform::gateway::kSuccess);
  EXPECT_EQ(bcref(esub_), thirty);
  EXPECT_EQ(send(thirty, "BC9000"), platform::gateway::kSuccess);  // found again by the whole ID

  std::ifstream log(core::daily_log_path(f_.server, f_.server.now()));
  ASSERT_TRUE(log);
  std::size_t longest = 0, lines = 0;
  for (std::string line; std::getline(log, line); ++lines) longest = std::max(longest, line.size());
  EXPECT_GT(lines, 10u);
  EXPECT_LE(longest, 5000u);
}

// A document that is gone when its turn comes is passed over with its line. A submission
// table that cannot take the ID is an error row: the command line goes on without it, the
// gateway changes nothing. A failure line names the road taken; on the command line what was
// written before the failure stays, and BCREF, written last, still finds the submission.
TEST_P(Registration, IdUpdateLinesOfEachRoad) {
  ASSERT_EQ(subBC_RegisterApp(f_.server, esub_).bc_id, "BC1001");
  // Listed by its Sub ID, but no sheet to read it back by.
  exec("MAIN", "NEWMAIN", "INSERT INTO {T} (\"DWGNO\", \"DVUSER1\") VALUES (?, ?)", {std::string("ODD1"), esub_});
  EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", "BC1001", "BC9000"), platform::gateway::kSuccess);
  EXPECT_TRUE(logged("Couldn't find record for D=ODD1 Sht= in Docvane"));
  EXPECT_EQ(bcref(esub_), "BC9000");

  auto& general = f_.server.store.general;
  const std::string table = general.VEXRASUBTABLE, sub_column = general.DvSubIDField;
  general.VEXRASUBTABLE = "NOSUCHTABLE";
  EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", "BC9000", "BC9001"), platform::gateway::kSuccess);
  EXPECT_EQ(bcref(esub_), "BC9001");
  for (const auto& d : documents(esub_)) {
    if (d.get("DWGNO")->as_text() == "ODD1") continue;  // not read back
    EXPECT_EQ(d.get("DVUSER2")->as_text(), "BC9001");
  }
  const std::string url = inbound_url();
  EXPECT_EQ(testing::FakeBackOffice::send_request(url, kToken, 3, {{"SubID", "BC9001"}, {"APPNO", "BC9002"}}).value_or(99),
            platform::gateway::kFailed);
  EXPECT_TRUE(logged("ER:ERROR IN LINKRA DATAWRITE REQUEST "));
  EXPECT_EQ(bcref(esub_), "BC9001");
  auto errors = rows("VEXRA", "ERRORLOG", "\"ERRORTYPE\" = ?", {std::string("subUpdateSubTableID")});
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].get("ERRORDESCRIPTION")->as_text().rfind("Unable to Update ID", 0), 0u);
  EXPECT_EQ(errors[0].get("SUBID")->as_text(), esub_);

  general.VEXRASUBTABLE = table;
  general.DvSubIDField = "";  // the documents cannot be listed
  EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", "BC9001", "BC9002"), platform::gateway::kFailed);
  EXPECT_TRUE(logged("ER:ERROR IN FNUPDATEID  "));
  EXPECT_EQ(app_no(esub_), "BC9002");
  EXPECT_EQ(bcref(esub_), "BC9001");
  general.DvSubIDField = sub_column;
  EXPECT_EQ(fnUpdateID(f_.server, "COMM-LINE", "BC9001", "BC9002"), platform::gateway::kSuccess);
  EXPECT_EQ(bcref(esub_), "BC9002");
}

// A SYNC task for a portal mail the intake filed finds the stored proposal its row names.
TEST_P(Registration, SyncTaskForAPortalMailTheIntakeFiled) {
  auto form = rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ? AND \"DRGTYPE\" = ?", {portal_, std::string("Householder")});
  ASSERT_EQ(form.size(), 1u);
  exec("VEXRA", "TASKLIST", "INSERT INTO {T} (\"TASKID\", \"SUBID\", \"TASKTYPE\", \"TASKSUBTYPE\") VALUES (?, ?, ?, ?)",
       {std::string("T1"), portal_, std::string("SYNC"), std::string("CLERK")});
  exec("VEXRA", "TASKDOC", "INSERT INTO {T} (\"TASKID\", \"DWGNO\", \"SHEETNO\", \"DBSOURCE\") VALUES (?, ?, ?, ?)",
       {std::string("T1"), form[0].get("DWGNO")->as_text(), form[0].get("SHEETNO")->as_text(), std::string("MAIN")});
  PerformVexraTask(f_.server, app::mail_handlers(f_.server));
  EXPECT_FALSE(logged(":Planning Portal XML File Missing"));
  EXPECT_TRUE(rows("VEXRA", "TASKLIST").empty());
  EXPECT_EQ(rows("VEXRA", "ERRORLOG", "\"ERRORDESCRIPTION\" = ?", {std::string("DC-Sync Check Complete")}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stacks, Registration, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSql" : "Sqlite"; });

}  // namespace
}  // namespace vexra::tasks
