// The console's log views, submission report and task view, called through the named calls
// table on both engines with seeded rows.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "app/server.h"
#include "console/api.h"
#include "console/log_views.h"
#include "console/report_view.h"
#include "console/task_view.h"
#include "platform/text/case.h"
#include "store_site.h"

namespace vexra::console {
namespace {

namespace db = platform::db;
namespace ui = platform::ui;
using testing::StoreSite;

// Runs on the StoreSite fixture, with the test parameter choosing the engine. SetUp registers the
// log, report and task calls into `calls_`, and the tests reach them only by name.
class Views : public StoreSite {
 protected:
  void SetUp() override {
    StoreSite::SetUp();
    // When the base setup skips the test, no calls are registered.
    if (IsSkipped()) return;
    register_logs_calls(calls_);
    register_report_calls(calls_);
    register_tasks_calls(calls_);
  }

  // Looks a call up by name and runs it against the fixture's server. An unknown name throws, so a
  // misspelt call fails the test instead of passing as a refused call.
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    const ApiHandler* h = calls_.find(name);
    if (!h) throw std::runtime_error("no call " + name);
    return (*h)(f.server, args);
  }

  // Unwraps a successful answer. An error throws with the call name and message, so every test
  // that uses `ok` also requires success.
  Json ok(const std::string& name, const Json& args = Json::object()) {
    auto r = call(name, args);
    if (!r) throw std::runtime_error(name + ": " + r.error().message);
    return *r;
  }

  // Column `col` of every row of a grid answer.
  static std::vector<std::string> column(const Json& grid, size_t col = 0) {
    std::vector<std::string> out;
    // `get<std::string>` throws on a non-text cell, so every use also checks that the view renders
    // cells as text.
    for (const auto& row : grid["rows"]) out.push_back(row[col].get<std::string>());
    return out;
  }

  // Seeds one SUBMISSIONLOG row with the sub id, the date, "From <id>" as sender and 3 documents.
  // Any extra fields are appended after these four.
  void submission(const std::string& sub_id, const db::Value& date, const Fields& more = {}) {
    Fields row = {{"SubID", sub_id}, {"MailDate", date}, {"MailFrom", "From " + sub_id}, {"NUMDOCS", 3}};
    row.insert(row.end(), more.begin(), more.end());
    insert("SUBMISSIONLOG", row);
  }

  ApiTable calls_;
};

using Strings = std::vector<std::string>;

// Every tree log view lists its rows latest first; with a Sub ID only that submission's rows.
TEST_P(Views, EachLogListsLatestFirstAndFiltersBySubId) {
  // Gives each log its key column, the column holding the sub id, and the date column it sorts by.
  struct Case {
    const char* table;
    const char* key;
    const char* sub_column;
    const char* date_column;  // nullptr: listed by key
  };
  const Case cases[] = {
      {"RECLOG", "SubRecID", "SUBID", "SubRecDate"},       {"ATTACHLOG", "AttachID", "SubId", nullptr},
      {"TRACKINGLOG", "TrackID", "MailSubID", "MailDate"},  {"TRACKLOGOUT", "TrackOutID", "MailSubID", "MailDate"},
      {"CHASELOG", "ChaseID", "MailSubID", "MailDate"},     {"ERRORLOG", "ErrorID", "SUBID", "ErrorTime"},
      {"RESULTSLOG", "ResultID", "SUBID", "ResultDate"},    {"WEBRECEIPT", "WebRecID", "SUBID", "WebRecDate"},
  };
  // Every table gets the same three rows, and SCOPED_TRACE names the table in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // Inserted out of date order; K10 sorts after K9 as a number would.
    const std::vector<std::tuple<std::string, std::string, db::DateTime>> seed = {
        {"K9", "SUB1", {2026, 3, 1}}, {"K10", "SUB2", {2026, 3, 3, 8, 15, 0}}, {"K2", "SUB1", {2026, 3, 2}}};
    // By date, K10 (3 Mar 08:15) is latest, then K2 (2 Mar), then K9 (1 Mar), so dated views list
    // K10, K2, K9. Without a date the order is K10, K9, K2, the keys descending by number.
    for (const auto& [key, sub, date] : seed) {
      Fields row = {{c.key, key}, {c.sub_column, sub}};
      if (c.date_column) row.emplace_back(c.date_column, date);
      insert(c.table, row);
    }
    const LogViewDef* view = find_log_view(c.table);
    ASSERT_NE(view, nullptr);
    Json all = ok("logs.list", {{"log", c.table}});
    EXPECT_EQ(all["header"], view->header);
    EXPECT_EQ(all["total"], 3);
    // When the view's first cell is the sub-id column, the key sits in column 1. Otherwise it is
    // column 0.
    const size_t key_col = platform::text::ascii_iequals(c.sub_column, view->cells[0].column) ? 1 : 0;
    EXPECT_EQ(column(all, key_col), (c.date_column ? Strings{"K10", "K2", "K9"} : Strings{"K10", "K9", "K2"}));
    // Filtering by SUB1 keeps K9 and K2 in the same relative order as the full list.
    Json one = ok("logs.list", {{"log", c.table}, {"subId", "SUB1"}});
    EXPECT_EQ(column(one, key_col), (c.date_column ? Strings{"K2", "K9"} : Strings{"K9", "K2"}));
    EXPECT_EQ(one["total"], 2);
    // Row 0 is K10, shown as "03/03/2026 08:15:00". Row 1 is K2, whose midnight time is dropped,
    // giving "02/03/2026".
    if (c.date_column) {
      // The date alone at midnight, with its time otherwise.
      const auto& row = all["rows"][0];
      EXPECT_NE(std::find(row.begin(), row.end(), "03/03/2026 08:15:00"), row.end());
      EXPECT_NE(std::find(all["rows"][1].begin(), all["rows"][1].end(), "02/03/2026"), all["rows"][1].end());
    }
  }
}

// R1 to R5 fall on 1 to 5 March, and the undated R0 goes last, so the order is R5 R4 R3 R2 R1 R0.
// Offset 2 with limit 2 gives R3 R2. Offset 4 gives R1 R0, and offset 6 is past the end and
// returns no rows.
TEST_P(Views, LogPagesAreSlicesOfTheLatestFirstOrder) {
  for (int i = 1; i <= 5; ++i) {
    insert("RECLOG", {{"SubRecID", "R" + std::to_string(i)}, {"SUBID", "SUB1"}, {"SubRecDate", db::DateTime{2026, 3, i}}});
  }
  // No date: listed after every dated row; null cells are empty.
  insert("RECLOG", {{"SubRecID", "R0"}, {"SUBID", "SUB1"}});
  // The lower-case "reclog" is accepted, so the log name matches regardless of case.
  Json page = ok("logs.list", {{"log", "reclog"}, {"offset", 2}, {"limit", 2}});
  EXPECT_EQ(page["total"], 6);
  EXPECT_EQ(column(page), (Strings{"R3", "R2"}));
  Json last = ok("logs.list", {{"log", "RECLOG"}, {"offset", 4}, {"limit", 2}});
  EXPECT_EQ(column(last), (Strings{"R1", "R0"}));
  // R0 has only its key and sub id. Its other six cells, the date among them, are empty text and
  // not null.
  EXPECT_EQ(last["rows"][1], Json({"R0", "SUB1", "", "", "", "", "", ""}));
  EXPECT_EQ(last["wide"], 7);
  EXPECT_EQ(ok("logs.list", {{"log", "RECLOG"}, {"offset", 6}})["rows"].size(), 0u);
}

// T2's sub id "O" is a prefix of the searched "O'BRIEN-1" and must not match. The value built like
// an always-true condition matches only the row that stores it.
TEST_P(Views, ASubIdHoldingAQuoteFindsExactlyItsRows) {
  insert("TRACKINGLOG", {{"TrackID", "T1"}, {"MailSubID", "O'BRIEN-1"}});
  insert("TRACKINGLOG", {{"TrackID", "T2"}, {"MailSubID", "O"}});
  insert("TRACKINGLOG", {{"TrackID", "T3"}, {"MailSubID", "O' OR '1'='1"}});
  EXPECT_EQ(column(ok("logs.list", {{"log", "TRACKINGLOG"}, {"subId", "O'BRIEN-1"}}), 1), (Strings{"T1"}));
  EXPECT_EQ(column(ok("logs.list", {{"log", "TRACKINGLOG"}, {"subId", "O' OR '1'='1"}}), 1), (Strings{"T3"}));
}

// An older submission log names its back-office column DVREFERENCE: the view renames it and
// shows the stored references at once.
TEST_P(Views, SubmissionLogRenamesTheOldReferenceColumnAndShowsEveryCell) {
  // Before the call the table still has DVREFERENCE. After the listing BCREF exists, so the
  // listing itself renames the column.
  ASSERT_TRUE(has_column("SUBMISSIONLOG", "DVREFERENCE"));
  submission("SUB1", db::DateTime{2026, 3, 1, 9, 0, 0},
             {{"DVREFERENCE", "BC-7"}, {"MailText", "  two\r\nlines "}, {"SubApproved", true}, {"SubComplete", false}});
  submission("SUB2", db::DateTime{2026, 3, 2});
  Json all = ok("logs.list", {{"log", "SUBMISSIONLOG"}, {"subId", "SUB1"}});  // always every row
  EXPECT_TRUE(has_column("SUBMISSIONLOG", "BCREF"));
  EXPECT_EQ(column(all), (Strings{"SUB2", "SUB1"}));
  // The view has 12 columns. Column 3, "NOA", is right-aligned and holds NUMDOCS as "3". Column 4
  // keeps the 09:00:00 time because it is not midnight.
  EXPECT_EQ(all["columns"].size(), 12u);
  EXPECT_EQ(all["columns"][3], Json({{"caption", "NOA"}, {"left", false}}));
  const Json& sub1 = all["rows"][1];
  EXPECT_EQ(sub1[1], "BC-7");
  EXPECT_EQ(sub1[3], "3");
  EXPECT_EQ(sub1[4], "01/03/2026 09:00:00");
  // Spaces at both ends are cut, but the inner CR LF survives.
  EXPECT_EQ(sub1[8], "two\r\nlines");  // trimmed
  // The booleans show as "Yes" and "No".
  EXPECT_EQ(sub1[10], "Yes");
  EXPECT_EQ(sub1[11], "No");
  EXPECT_EQ(all["wide"], nullptr);
}

// Every bad argument must fail with invalid_argument and a message containing the given text. The
// limit cases show that 0, 1001 and the text "10" are all refused.
TEST_P(Views, LogCallsRefuseBadArgumentsAndReportAMissingTable) {
  struct Bad {
    Json args;
    const char* says;
  };
  const Bad bad[] = {{{{"log", "NEWMAIN"}}, "no log view"},
                     {{{"log", 5}}, "log must be a text"},
                     {{{"log", "RECLOG"}, {"subId", 1}}, "subId must be a text"},
                     {{{"log", "RECLOG"}, {"offset", -1}}, "offset"},
                     {{{"log", "RECLOG"}, {"limit", 0}}, "limit"},
                     {{{"log", "RECLOG"}, {"limit", 1001}}, "limit"},
                     {{{"log", "RECLOG"}, {"limit", "10"}}, "limit"}};
  for (const Bad& b : bad) {
    auto r = call("logs.list", b.args);
    ASSERT_FALSE(r.ok()) << b.args.dump();
    EXPECT_EQ(r.error().code, Errc::invalid_argument);
    EXPECT_NE(r.error().message.find(b.says), std::string::npos) << r.error().message;
  }
  // Dropping ERRORLOG makes its query fail. The call returns an error and writes one error line
  // tagged SUBDISPLAYERRORLOG:.
  run("ERRORLOG", "DROP TABLE {T}");
  auto r = call("logs.list", {{"log", "ERRORLOG"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_lines("SUBDISPLAYERRORLOG:"), 1);
}

// The day choices run 1 to 60, then 365 and 730, for 62 entries. Each of the 7 pages names a log
// view that has a filter column.
TEST_P(Views, ReportOpensWithTheDaysListAndTheSubmissionPages) {
  Json open = ok("report.open");
  ASSERT_EQ(open["days"].size(), 62u);
  EXPECT_EQ(open["days"][0], "1");
  EXPECT_EQ(open["days"][59], "60");
  EXPECT_EQ(open["days"][60], "365");
  EXPECT_EQ(open["days"][61], "730");
  ASSERT_EQ(open["pages"].size(), 7u);
  EXPECT_EQ(open["pages"][4], Json({{"caption", "Workfllow Prompts"}, {"log", "CHASELOG"}}));
  for (const auto& p : open["pages"]) {
    const LogViewDef* view = find_log_view(p["log"].get<std::string>());
    ASSERT_NE(view, nullptr) << p.dump();
    EXPECT_NE(view->filter_column, nullptr) << p.dump();
  }
}

// The clock of the tests stands at 2026-03-04 05:06:07.
TEST_P(Views, ReportListsByDaysFromMidnightToTomorrowMidnight) {
  // With the clock at 4 Mar 05:06:07 and days 1, the window runs from 3 Mar 00:00 to 5 Mar 00:00
  // with both ends included. That drops TOO-EARLY, one second before, and TOO-LATE, one second
  // after. With 730 days the window reaches back to 4 Mar 2024, so five rows match.
  submission("YESTERDAY", db::DateTime{2026, 3, 3});
  submission("TOO-EARLY", db::DateTime{2026, 3, 2, 23, 59, 59});
  submission("TOMORROW", db::DateTime{2026, 3, 5});
  submission("TOO-LATE", db::DateTime{2026, 3, 5, 0, 0, 1});
  submission("TWO-YEARS", db::DateTime{2024, 3, 4});
  submission("TODAY", db::DateTime{2026, 3, 4, 5, 0, 0});
  EXPECT_EQ(column(ok("report.find", {{"days", 1}})), (Strings{"TOMORROW", "TODAY", "YESTERDAY"}));
  EXPECT_EQ(column(ok("report.find", {{"days", 365}})), (Strings{"TOMORROW", "TODAY", "YESTERDAY", "TOO-EARLY"}));
  // In latest-first order the five are TOMORROW, TODAY, YESTERDAY, TOO-EARLY and TWO-YEARS. Offset
  // 3 with limit 2 leaves the last two.
  Json two_years = ok("report.find", {{"days", 730}, {"limit", 2}, {"offset", 3}});
  EXPECT_EQ(two_years["total"], 5);
  EXPECT_EQ(column(two_years), (Strings{"TOO-EARLY", "TWO-YEARS"}));
  EXPECT_EQ(two_years["header"], kReportHeader);
}

TEST_P(Views, ReportSearchesSubIdsThatHoldTheText) {
  submission("SUB1", db::DateTime{2026, 1, 1}, {{"MailSubject", "Extension"}, {"LGPREF", "PP-1"}});
  submission("SUB10", db::DateTime{2026, 1, 3});
  submission("XSUB1", db::DateTime{2026, 1, 2});
  submission("O'HARA_1", db::DateTime{2026, 1, 4});
  submission("OXHARA%1", db::DateTime{2026, 1, 5});
  // The case-insensitive "contains" search matches SUB1, SUB10 and XSUB1, listed latest first:
  // SUB10 (3 Jan), XSUB1 (2 Jan), SUB1 (1 Jan).
  EXPECT_EQ(column(ok("report.find", {{"search", "sub1"}})), (Strings{"SUB10", "XSUB1", "SUB1"}));
  // An empty search with days 0 counts all five rows.
  EXPECT_EQ(ok("report.find", {{"search", ""}, {"days", 0}})["total"], 5);
  // Quotes and LIKE wildcards in the text are plain characters.
  EXPECT_EQ(column(ok("report.find", {{"search", "o'h"}})), (Strings{"O'HARA_1"}));
  // A literal underscore keeps "OXHARA%1" out, since that id has "A%1" and not "A_1".
  EXPECT_EQ(column(ok("report.find", {{"search", "A_1"}})), (Strings{"O'HARA_1"}));
  EXPECT_EQ(column(ok("report.find", {{"search", "%"}})), (Strings{"OXHARA%1"}));
  // Offset 2 picks the third of SUB10, XSUB1 and SUB1. Its date shows without a time, and LGPREF
  // lands in the last of the 10 cells.
  const Json sub1 = ok("report.find", {{"search", "SUB1"}, {"offset", 2}})["rows"][0];
  EXPECT_EQ(sub1, Json({"SUB1", "", "From SUB1", "3", "01/01/2026", "Extension", "", "", "", "PP-1"}));
}

TEST_P(Views, ReportTellsOfADatabaseFailureAndListsNothing) {
  // A text days value, a numeric search and days 100001 are each refused.
  for (const Json& bad : {Json{{"days", "7"}}, Json{{"search", 7}}, Json{{"days", 100001}}}) {
    auto r = call("report.find", bad);
    ASSERT_FALSE(r.ok()) << bad.dump();
    EXPECT_EQ(r.error().code, Errc::invalid_argument);
  }
  // With the table gone, the call still succeeds with an empty grid and the header. It shows one
  // exclamation box and logs one error line.
  run("SUBMISSIONLOG", "DROP TABLE {T}");
  Json empty = ok("report.find", {{"days", 7}});
  EXPECT_EQ(empty["rows"].size(), 0u);
  EXPECT_EQ(empty["header"], kReportHeader);
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "Failed to get information from Database ");
  EXPECT_EQ(f.host.boxes[0].icon, ui::Icon::exclamation);
  EXPECT_EQ(error_lines("SUBDISPLAYSUBMISSIONREPORT:"), 1);
}

TEST_P(Views, ReportActionsAskForASubmissionAndReprocessingAReference) {
  submission("SUB1", db::DateTime{2026, 3, 1});
  submission("SUB2", db::DateTime{2026, 3, 1}, {{"DVREFERENCE", "BC-9"}});
  // Only the empty sub id raises a box, once for each action, which gives two boxes.
  for (const char* action : {"ARCHIVE", "DELETE"}) {
    EXPECT_EQ(ok("report.confirm", {{"action", action}, {"subId", "SUB1"}})["proceed"], true);
    EXPECT_EQ(ok("report.confirm", {{"action", action}, {"subId", ""}})["proceed"], false);
  }
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.host.boxes[1].text, "Select a sub from the list first");
  EXPECT_EQ(f.host.boxes[1].title, "Vexra Server");

  f.host.boxes.clear();
  // BC-REG without a sub id shows its own box and stops. SUB1 has no stored reference, so it
  // proceeds without asking.
  EXPECT_EQ(ok("report.confirm", {{"action", "BC-REG"}})["proceed"], false);
  EXPECT_EQ(ok("report.confirm", {{"action", "BC-REG"}, {"subId", "SUB1"}})["proceed"], true);
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "You need to select a Sub No first");
  // A stored reference: No is the default and stops; Yes goes on.
  EXPECT_EQ(ok("report.confirm", {{"action", "BC-REG"}, {"subId", "SUB2"}})["proceed"], false);
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.host.boxes[1].text,
            "This application appears to already have a BC-Ref\r\nAre you sure you wish to reprocess it ?");
  EXPECT_EQ(f.host.boxes[1].buttons, ui::Buttons::yes_no);
  f.host.answers = {ui::Answer::yes};
  EXPECT_EQ(ok("report.confirm", {{"action", "BC-REG"}, {"subId", "SUB2"}})["proceed"], true);
  // An action that is not known is refused as an error.
  EXPECT_FALSE(call("report.confirm", {{"action", "REMOVE"}, {"subId", "SUB1"}}).ok());
}

TEST_P(Views, TaskListShowsTasksInTaskIdOrder) {
  Json empty = ok("tasks.list");
  EXPECT_EQ(empty["rows"].size(), 0u);
  EXPECT_EQ(empty["header"], kTaskHeader);
  // The rows go in as T2, T1, T3 but come back in TASKID order.
  insert("TASKLIST", {{"TASKID", "T2"}, {"SUBID", "SUB2"}, {"TaskDateTime", db::DateTime{2026, 3, 2, 14, 5, 9}},
                      {"TaskType", "RESULT"}, {"TaskSubType", "APPROVE"}});
  insert("TASKLIST", {{"TASKID", "T1"}, {"SUBID", "SUB1"}, {"TaskDateTime", db::DateTime{2026, 3, 3}},
                      {"TaskType", "PAYMENT"}});
  insert("TASKLIST", {{"TASKID", "T3"}, {"SUBID", "SUB3"}, {"TaskType", "SYNC"}});
  Json all = ok("tasks.list");
  // A task's date always shows its time, even at midnight, and missing values are empty text.
  EXPECT_EQ(all["rows"], Json({{"T1", "SUB1", "03/03/2026 00:00:00", "PAYMENT", ""},
                               {"T2", "SUB2", "02/03/2026 14:05:09", "RESULT", "APPROVE"},
                               {"T3", "SUB3", "", "SYNC", ""}}));
  EXPECT_EQ(column(ok("tasks.list", {{"offset", 1}, {"limit", 1}})), (Strings{"T2"}));
}

TEST_P(Views, TaskDeleteAsksThenDeletesExactlyThatTask) {
  // Each task gets one TASKDOC row. "T'1" checks that the quote still deletes exactly one task.
  for (const char* id : {"T1", "T'1", "T2"}) {
    insert("TASKLIST", {{"TASKID", id}, {"SUBID", "SUB1"}, {"TaskType", "PAYMENT"}});
    insert("TASKDOC", {{"TASKID", id}, {"DWGNO", "SUB1/A"}, {"SHEETNO", "01"}});
  }
  // No: nothing changes.
  f.host.answers = {ui::Answer::no};
  EXPECT_EQ(ok("tasks.delete", {{"taskId", "T'1"}})["deleted"], false);
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "Are you sure you would like to delete task :T'1");
  EXPECT_EQ(f.host.boxes[0].icon, ui::Icon::question);
  EXPECT_EQ(rows("TASKLIST").size(), 3u);

  f.host.boxes.clear();
  f.host.answers = {ui::Answer::yes};
  // After a yes there are two boxes, the question and "Task :T'1 Deleted". T1 and T2 remain.
  EXPECT_EQ(ok("tasks.delete", {{"taskId", "T'1"}})["deleted"], true);
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.host.boxes[1].text, "Task :T'1 Deleted");
  EXPECT_EQ(column(ok("tasks.list")), (Strings{"T1", "T2"}));
  EXPECT_EQ(rows("TASKDOC").size(), 2u);  // the task's documents went with it

  // A task gone since the list was shown.
  f.host.boxes.clear();
  f.host.answers = {ui::Answer::yes};
  // A missing task still gets the question first, then an exclamation box reports the failure.
  EXPECT_EQ(ok("tasks.delete", {{"taskId", "T9"}})["deleted"], false);
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.host.boxes[1].text, "Deleteion of :T9 Failed");
  EXPECT_EQ(f.host.boxes[1].icon, ui::Icon::exclamation);
  // A call without a taskId is refused.
  EXPECT_FALSE(call("tasks.delete", Json::object()).ok());
}

TEST_P(Views, TaskViewLogsAMissingTaskList) {
  // With TASKLIST gone, listing fails and logs a SUBVIEWMANUALTASKS: line. Deleting still asks,
  // then reports the failure and logs a SUBDELETETASK: line.
  run("TASKLIST", "DROP TABLE {T}");
  EXPECT_FALSE(call("tasks.list").ok());
  EXPECT_EQ(error_lines("SUBVIEWMANUALTASKS:"), 1);
  f.host.answers = {ui::Answer::yes};
  EXPECT_EQ(ok("tasks.delete", {{"taskId", "T1"}})["deleted"], false);
  EXPECT_EQ(error_lines("SUBDELETETASK:"), 1);
  EXPECT_EQ(f.host.boxes.back().text, "Deleteion of :T1 Failed");
}

// Each test runs once with the parameter false and once with true, and engine_name labels the two
// runs.
INSTANTIATE_TEST_SUITE_P(Engines, Views, ::testing::Values(false, true), testing::engine_name);

}  // namespace
}  // namespace vexra::console
