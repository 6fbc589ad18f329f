// The manual task list: a list holding every task type, what each does, which rows remain,
// and the payment requests.
#include <gtest/gtest.h>

#include "app/assembly.h"
#include "platform/text/case.h"
#include "core/text_routines.h"
#include "tasks/payment.h"
#include "tasks/registration.h"
#include "tasks/server.h"
#include "tasks/task_list.h"
#include "tasks_site.h"

namespace vexra::tasks {
namespace {

namespace db = platform::db;
using testing::DecidedSite;

// TaskSite adds seeding of TASKLIST and PAYREQUESTLOG rows to DecidedSite, plus readers for the
// remaining task ids and for counts of sent mails by subject.
struct TaskSite : DecidedSite {
  using DecidedSite::DecidedSite;

  void task(const std::string& id, const std::string& type, const std::string& sub_id,
            std::optional<std::string> sub_type = std::nullopt) {
    // An absent sub_type is stored as SQL NULL in TaskSubType, not as an empty string. That is how
    // the "no result given" RESULT task is made.
    insert("VEXRA", "TASKLIST", {{"TASKID", id}, {"SUBID", sub_id}, {"TaskType", type},
                                 {"TaskSubType", sub_type ? db::Value(*sub_type) : db::Value(nullptr)},
                                 {"TaskDateTime", db::DateTime{2026, 3, 1, 9, 0, 0}}});
  }
  // The default value 1234.5 is what FillsTheBodyAndTheDocument expects rendered as "1,234.50"
  // after the currency prefix.
  void payment_request(const std::string& sub_id, const std::string& client_email, double value = 1234.5) {
    insert("VEXRA", "PAYREQUESTLOG", {{"LGP_SUBID", sub_id}, {"PAYMENTUNIQUEID", "PAY-" + sub_id},
                                      {"CLIENTNAME", "Ann Lee"}, {"CLIENTEMAIL", client_email},
                                      {"APPTYPENAME", "Householder"}, {"PAYMENTNAME", "Plan fee"},
                                      {"PAYMENTDESC", "Fee & charge"}, {"PAYMENTVALUE", value},
                                      {"REQUESTDATE", db::DateTime{2026, 3, 1, 0, 0, 0}}, {"PROCESSSTATUS", "NEW"}});
  }
  // Ids are ordered as text, so "10" follows "09" only because the first test pads its ids to two
  // digits.
  std::vector<std::string> task_ids() {
    std::vector<std::string> out;
    for (const auto& r : rows("VEXRA", "TASKLIST", "TASKID")) out.push_back(r.text("TASKID"));
    return out;
  }
  std::size_t mails_with_subject(const std::string& subject) {
    std::size_t n = 0;
    // The comparison adds 1 for each exact subject match, so subjects that differ only in spacing
    // are not counted.
    for (const auto& m : sent()) n += m.subject() == subject;
    return n;
  }
};

// Ten rows run in one pass, and only tasks that finish are deleted. 02 and 03 (lowercase type and
// result) mail and go, and 07 goes. 01 mails but stays. 04 has no result, 05 and 06 have no active
// gateway, 08 is of unknown type, 09 has no request row, and 10 has no address; all of these stay.
TEST(PerformVexraTask, EveryTaskTypeRunsOnceAndOnlyDoneRowsGo) {
  TaskSite site;
  site.submission("SUB1", "ann@example.org");
  site.submission("SUB2", "");  // nobody to send its result to
  site.payment_request("SUB1", "payer@example.org");
  site.task("01", "PAYMENT", "SUB1");
  site.task("02", "RESULT", "SUB1", "APPROVED");
  site.task("03", "result", "SUB1", "rejected");
  site.task("04", "RESULT", "SUB1");  // no result given
  site.task("05", "SYNC", "SUB1", "MANAGER");
  site.task("06", "BC-SYNC", "SUB1", "MANAGER");
  site.task("07", "CHECKSUBS", "");
  site.task("08", "ARCHIVE", "SUB1");
  site.task("09", "PAYMENT", "SUB7");  // no payment request row
  site.task("10", "RESULT", "SUB2", "APPROVED");
  site.insert("VEXRA", "TASKDOC", {{"TASKID", "02"}, {"DWGNO", "X1"}, {"SHEETNO", "01"}});
  site.insert("VEXRA", "TASKDOC", {{"TASKID", "05"}, {"DWGNO", "X2"}, {"SHEETNO", "01"}});

  PerformVexraTask(site.server, app::mail_handlers(site.server));

  // The count covers every row read, kept or not.
  EXPECT_TRUE(site.logged("Tasks to do :10"));
  EXPECT_EQ(site.task_ids(), (std::vector<std::string>{"01", "04", "05", "06", "08", "09", "10"}));
  auto docs = site.rows("VEXRA", "TASKDOC");
  // TASKDOC rows follow their task: 02's document goes with it, and 05's stays because 05 stays.
  ASSERT_EQ(docs.size(), 1u);  // the done task's document went with it
  EXPECT_EQ(docs[0].text("TASKID"), "05");
  EXPECT_EQ(site.mails_with_subject(" Payment Request"), 1u);  // once in the pass, for all the deletions
  EXPECT_EQ(site.mails_with_subject("Lodgeport Council - Approval of SUB1"), 1u);
  EXPECT_EQ(site.mails_with_subject("Lodgeport Council - Rejection of SUB1"), 1u);
  // The total is three mails: 01's payment request, 02's approval and 03's rejection. 10's result
  // for SUB2 could not be sent.
  EXPECT_EQ(site.sent().size(), 3u);
  EXPECT_TRUE(site.logged("ER:TASK=05 UNABLE TO SYNC LINKRA IS NOT ACTIVE"));
  EXPECT_TRUE(site.logged("ER:PERFORMVEXRATASK:ATTEMPT TO USE LINKRA (NOT AVAILABLE)SUB1"));
  // The gateway being off writes no error-log rows; the payment and result failures do.
  std::size_t payment = 0, result = 0, sync = 0;
  // rfind(prefix, 0) == 0 matches only at the start of the description, while find counts "Sync"
  // anywhere in it.
  for (const auto& e : site.error_log()) {
    payment += e.rfind("Payment request not sent: there is no payment request", 0) == 0;
    result += e.rfind("Result ", 0) == 0;
    sync += e.find("Sync") != std::string::npos;
  }
  EXPECT_EQ(payment, 1u);
  EXPECT_EQ(result, 2u);  // the empty result and the result nobody could be sent
  EXPECT_EQ(sync, 0u);

  // Kept rows run again on the next pass: the payment request goes out again.
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  // 01 is still in the list, so its payment request mails again. No other kept row succeeds, so
  // the seven rows stay.
  EXPECT_EQ(site.mails_with_subject(" Payment Request"), 2u);
  EXPECT_EQ(site.task_ids().size(), 7u);
}

TEST(PerformVexraTask, AMailboxCheckThatIsRefusedKeepsItsTask) {
  TaskSite site;
  site.task("1", "CHECKALL", "");
  site.task("2", "CHECKSUBS", "");
  // While a mailbox check is marked as running, CHECKALL and CHECKSUBS are refused, so both rows
  // stay.
  site.server.run.check_in_progress = true;
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  EXPECT_EQ(site.task_ids(), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(site.logged("Checking Worklow Prompts"));  // CHECKALL still chases
  site.server.run.check_in_progress = false;
  // Once the flag is cleared, both checks run and both rows are deleted.
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  EXPECT_TRUE(site.task_ids().empty());
}

// Between two tasks, where a waiting back-office request is served, the task before is done
// and gone; there is none before the first task or after the last.
TEST(PerformVexraTask, SafePointsFallBetweenFinishedTasks) {
  // There are three tasks, so the safe point is called twice. After task 1 it sees task 1 already
  // deleted, giving {"2","3"}. After task 2, which is kept, it sees the same list. There is no
  // call after task 3.
  TaskSite site;
  site.submission("SUB1", "ann@example.org");
  site.task("1", "RESULT", "SUB1", "APPROVED");
  site.task("2", "ARCHIVE", "SUB1");  // of no known type: stays
  site.task("3", "RESULT", "SUB1", "REJECTED");
  std::vector<std::vector<std::string>> seen;
  auto handlers = app::mail_handlers(site.server);
  // The hook captures site by reference and snapshots TASKLIST at each call.
  handlers.safe_point = [&] { seen.push_back(site.task_ids()); };
  PerformVexraTask(site.server, handlers);
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"2", "3"}, {"2", "3"}}));
  EXPECT_EQ(site.task_ids(), std::vector<std::string>{"2"});
}

TEST(PerformVexraTask, EmptyOrUnreadableListEndsThePass) {
  TaskSite site;
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  EXPECT_TRUE(site.logged("Tasks to do :0"));
  auto t = core::OpenDBTable(site.server, "TASKLIST", "VEXRADB");
  ASSERT_TRUE(t.ok());
  // Dropping TASKLIST makes the next read fail. The pass logs an error line and still ends with
  // "Completed Task List".
  ASSERT_TRUE(t->conn().execute("DROP TABLE " + t->quoted()).ok());
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  EXPECT_TRUE(site.logged("ER:PERFORMVEXRATASK:ERROR IN PERFORMVEXRATASK"));
  EXPECT_TRUE(site.logged("Completed Task List"));
}

TEST(DeleteTask, OneTaskOrAllWithTheirDocuments) {
  TaskSite site;
  for (const char* id : {"1", "2", "3"}) {
    site.task(id, "ARCHIVE", "SUB1");
    site.insert("VEXRA", "TASKDOC", {{"TASKID", id}, {"DWGNO", std::string("D") + id}, {"SHEETNO", "01"}});
  }
  // With an id and false, only that task and its TASKDOC rows go. With an empty id and true, every
  // task and document goes.
  ASSERT_TRUE(DeleteTask(site.server, "2", false).ok());
  EXPECT_EQ(site.task_ids(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(site.rows("VEXRA", "TASKDOC").size(), 2u);
  auto doc = ReadTaskDoc(site.server, "3");
  // ReadTaskDoc gives a Result holding an optional: ok with a value when a document exists.
  ASSERT_TRUE(doc.ok() && doc->has_value());
  EXPECT_EQ((*doc)->DWGNO, "D3");
  ASSERT_TRUE(DeleteTaskDoc(site.server, "3", "D3", "01").ok());
  // After DeleteTaskDoc the read still succeeds but holds no value.
  EXPECT_FALSE(ReadTaskDoc(site.server, "3")->has_value());
  ASSERT_TRUE(DeleteTask(site.server, "", true).ok());
  EXPECT_TRUE(site.task_ids().empty());
  EXPECT_TRUE(site.rows("VEXRA", "TASKDOC").empty());
}

// A gateway that answers as it is told, for the registration tasks.
struct ScriptedGateway : Registration {
  // Every call gets the same scripted answer. An empty bc_ref is treated as a refusal in the
  // building control test.
  std::string bc_ref, planning_id;
  std::vector<std::string> calls;
  Result<std::string> register_planning(Server&, const std::filesystem::path& file, const std::string& app) override {
    // Only the file name is recorded with the application type, so calls stay independent of the
    // scratch directory.
    calls.push_back("PP " + file.filename().string() + " " + app);
    return planning_id;
  }
  Result<std::string> register_building_control(Server&, const std::string& sub_id) override {
    calls.push_back("BC " + sub_id);
    return bc_ref;
  }
};

// There are two BC-SYNC rows in each of two passes, so the gateway is called four times. The
// refused pass keeps both rows and writes two Failure messages to MAILTBL. The second pass stores
// BCREF, writes two Success messages and, with SendWebsiteReceipts on, mails two website notices
// carrying BC_ID.
TEST(PerformVexraTask, BuildingControlRegistrationStoresTheReferenceAndTellsTheRequester) {
  TaskSite site;
  site.submission("SUB1", "ann@example.org");
  auto gateway = std::make_shared<ScriptedGateway>();
  site.server.tasks.registration = gateway;
  site.server.store.general.SendWebsiteReceipts = true;
  site.task("1", "BC-SYNC", "SUB1", "CLERK");
  site.task("2", "BC-SYNC", "SUB1", "CLERK");

  gateway->bc_ref = "";  // refused: both rows stay, the requester hears of it
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  EXPECT_EQ(site.task_ids().size(), 2u);
  gateway->bc_ref = "BC/77";
  PerformVexraTask(site.server, app::mail_handlers(site.server));
  EXPECT_TRUE(site.task_ids().empty());

  EXPECT_EQ(site.submission_row("SUB1").text("BCREF"), "BC/77");
  std::vector<std::string> subjects;
  // Messages to the requester go to MAILTBL rows, not to the outbox.
  for (const auto& r : site.rows("KRVDB", "MAILTBL")) subjects.push_back(r.text("Subject"));
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "BC Registration - Failure"), 2);
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "BC Registration - Success"), 2);
  std::size_t website = 0;
  for (const auto& m : site.sent()) website += m.text().find("BC_ID=BC/77") != std::string::npos;
  EXPECT_EQ(website, 2u);
  EXPECT_EQ(gateway->calls.size(), 4u);
}

TEST(PerformVexraTask, PlanningRegistrationStoresTheIdOnTheTaskDocument) {
  TaskSite site;
  // DvSubIDField names the NEWMAIN column that links a document to its submission. DvBcIDField
  // names the column that receives the id the gateway returns.
  site.server.store.general.DvSubIDField = "DVUSER1";
  site.server.store.general.DvBcIDField = "DVUSER2";
  // A portal submission <n>: its proposal stored as `file`, its application APP<n>, task <n>.
  auto portal = [&](const std::string& n, const std::string& file) {
    store::SubmissionRecord sub;
    sub.SubID = "SUB" + n;
    // SUB2, made by submission(), has no PPREF, and that is what makes its SYNC fail.
    sub.PPREF = "PP-100" + n;
    ASSERT_TRUE(store::subSaveSubLog(site.server, sub).ok());
    testing::write_file(site.dir / "store" / file, "<Proposal/>");
    site.insert("KRVDB", "NEWMAIN", {{"DWGNO", "PROP" + n}, {"SHEETNO", "01"}, {"DVUSER1", sub.SubID},
                                     {"DRGTYPE", "DVPlanningPortalProposal1_1"},
                                     {"FILEDESC", (site.dir / "store" / ("PROP" + n)).string()}, {"EXT", ".XML"}});
    site.insert("KRVDB", "NEWMAIN", {{"DWGNO", "APP" + n}, {"SHEETNO", "01"}, {"DRGTYPE", "Householder"}});
    // The task document points at the application's NEWMAIN row. That row's DRGTYPE,
    // "Householder", is what the gateway receives.
    site.insert("VEXRA", "TASKDOC", {{"TASKID", n}, {"DWGNO", "APP" + n}, {"SHEETNO", "01"}, {"DBSOURCE", "MAIN"}});
  };
  portal("1", "PROP1.XML");
  site.submission("SUB2", "ann@example.org");  // no Planning Portal reference
  // Filed by an earlier version: the row says .XML, the stored file kept the .xml it came with.
  portal("3", "PROP3.xml");
  site.task("1", "SYNC", "SUB1", "CLERK");
  site.task("2", "SYNC", "SUB2", "CLERK");
  site.task("3", "SYNC", "SUB3", "CLERK");
  auto gateway = std::make_shared<ScriptedGateway>();
  gateway->planning_id = "PLAN/9";
  site.server.tasks.registration = gateway;

  PerformVexraTask(site.server, app::mail_handlers(site.server));

  EXPECT_EQ(site.task_ids(), (std::vector<std::string>{"2"}));
  // PROP3's call uses "PROP3.xml", the name the file actually has on disk, even though its row
  // says ".XML".
  EXPECT_EQ(gateway->calls, (std::vector<std::string>{"PP PROP1.XML Householder", "PP PROP3.xml Householder"}));
  EXPECT_TRUE(site.rows("VEXRA", "TASKDOC").empty());
  for (const auto& r : site.rows("KRVDB", "NEWMAIN")) {
    if (r.text("DWGNO") == "APP1" || r.text("DWGNO") == "APP3") {
      // The returned id lands in DVUSER2, the DvBcIDField column, of each application's register
      // row.
      EXPECT_EQ(r.text("DVUSER2"), "PLAN/9");
    }
  }
  EXPECT_TRUE(site.logged("ER:COULDNT FIND PP REFERENCE FOR SUB SUB2"));
  // The line appears once for each of the three tasks, the failed SUB2 one included.
  EXPECT_EQ(site.lines_with(":PP Sync Complete").size(), 3u);
  std::vector<std::string> syncs;
  for (const auto& e : site.error_log())
    if (e.find("DC-Sync") != std::string::npos) syncs.push_back(e);
  // Each task writes one ERRORLOG entry, in task order, with SUB2's in the middle.
  EXPECT_EQ(syncs, (std::vector<std::string>{"DC-Sync Check Complete", "DC-Sync Check Failed", "DC-Sync Check Complete"}));
}

TEST(SubSendPaymentRequest, FillsTheBodyAndTheDocument) {
  TaskSite site;
  site.submission("SUB1", "ann@example.org");
  // The SUBDETAILS table is named by VEXRASUBTABLE and is created by hand so that [LOC_ADD1] has a
  // value to fill.
  auto made = core::OpenDBTable(site.server, "SUBDETAILS", "VEXRA");
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(made->conn()
                  .execute("CREATE TABLE " + made->quoted() + " (\"SUBID\" VARCHAR(50), \"LOC_ADD1\" VARCHAR(100))")
                  .ok());
  site.insert("VEXRA", "SUBDETAILS", {{"SUBID", "SUB1"}, {"LOC_ADD1", "1 <High> Street"}});
  site.payment_request("SUB1", "payer@example.org");

  ASSERT_TRUE(subSendPaymentRequest(site.server, "SUB1"));
  auto mails = site.sent();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to().at(0).address, "payer@example.org");
  EXPECT_EQ(mails[0].sender().address, "subs@council.example");
  // [PAY_CLIENTNAME] becomes CLIENTNAME, and [PAY_VALUE] becomes 1234.5 with a thousands comma and
  // two decimals. Both [LGP-REF] and [LGP_REF] become the LGPRef.
  EXPECT_NE(mails[0].text().find("Dear Ann Lee, please pay \xC2\xA3" "1,234.50 for {SUB1-REF}/{SUB1-REF}."),
            std::string::npos)
      << mails[0].text();
  ASSERT_EQ(mails[0].attachments().size(), 1u);
  EXPECT_EQ(mails[0].attachments()[0].name(), "PAYSUB1.HTM");
  // [PAY_NAME] becomes PAYMENTNAME. The address "<High>" is HTML-escaped in the document.
  EXPECT_NE(mails[0].attachments()[0].data()->find("Plan fee (SUB1, 1 &lt;High&gt; Street)"), std::string::npos);
}

TEST(SubSendPaymentRequest, RefusesWhatCannotBeSentAndSaysWhy) {
  TaskSite site;
  site.submission("SUB1", "ann@example.org");
  site.payment_request("SUB1", "payer@example.org");
  // Each refusal below writes one ERRORLOG row, in call order. "../SUB2" is turned away by the
  // SubID check before any lookup, SUB3's row lacks PAYMENTUNIQUEID, SUB4 has no row, and an empty
  // PAYMENTTEMPLATE stops SUB1.
  site.payment_request("../SUB2", "payer@example.org");
  site.insert("VEXRA", "PAYREQUESTLOG", {{"LGP_SUBID", "SUB3"}, {"CLIENTNAME", "Ann"}});  // values missing
  EXPECT_FALSE(subSendPaymentRequest(site.server, "../SUB2"));
  EXPECT_FALSE(subSendPaymentRequest(site.server, "SUB3"));
  EXPECT_FALSE(subSendPaymentRequest(site.server, "SUB4"));
  site.server.store.templates.PAYMENTTEMPLATE = {};
  EXPECT_FALSE(subSendPaymentRequest(site.server, "SUB1"));
  EXPECT_TRUE(site.sent().empty());
  auto errors = site.error_log();
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find("not a plain Sub ID"), std::string::npos);
  EXPECT_NE(errors[1].find("has no PAYMENTUNIQUEID"), std::string::npos);
  EXPECT_NE(errors[2].find("no payment request"), std::string::npos);
  EXPECT_NE(errors[3].find("no payment template"), std::string::npos);
}

TEST(PaymentText, PlainSubIdsAndAmounts) {
  for (const char* good : {"SUB1", "VX-00042", "7"}) EXPECT_TRUE(is_plain_sub_id(good)) << good;
  for (const char* bad : {"", "SUB", "SUB1.x", "../SUB1", "SUB 1", "1SUB"}) EXPECT_FALSE(is_plain_sub_id(bad)) << bad;
  EXPECT_EQ(currency_text(0), "\xC2\xA3" "0.00");
  // Amounts are rounded to two decimals with commas every three digits. A negative amount puts the
  // minus sign before the currency prefix.
  EXPECT_EQ(currency_text(1234567.891), "\xC2\xA3" "1,234,567.89");
  EXPECT_EQ(currency_text(-3), "-\xC2\xA3" "3.00");
  PaymentFill fill;
  fill.submission.SubID = "SUB1";
  fill.request.PAYMENTVALUE = 12;
  std::string text = "[pay_value] [SUBID] [PAY_NAME][UNKNOWN]";
  FillPaymentText(text, fill);
  // Placeholders match whatever their case. A known field with an empty value, such as PAY_NAME
  // here, becomes empty, while an unknown placeholder stays as written.
  EXPECT_EQ(text, "\xC2\xA3" "12.00 SUB1 [UNKNOWN]");
}

}  // namespace
}  // namespace vexra::tasks
