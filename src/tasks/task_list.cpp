/*
 * Runs the manual task list and manages its rows. PerformVexraTask reads every TASKLIST row in
 * TASKID order and dispatches each by type through run_task. It deletes a row, with DeleteTask,
 * only when its work is reported done. ReadTaskDoc, DeleteTaskDoc and delete_tasks open TASKLIST
 * and TASKDOC through VEXRADB; delete_tasks removes task rows and their document rows together in
 * one transaction.
 */
#include "tasks/task_list.h"

#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "mail/mailbox_check.h"
#include "platform/db/connection.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "mail/error_log.h"
#include "tasks/payment.h"
#include "tasks/registration_tasks.h"
#include "tasks/reminders.h"
#include "tasks/result_mail.h"
#include "tasks/server.h"

namespace vexra::tasks {

namespace db = platform::db;

namespace {

// The prefix of every error line of the pass; the reason is appended directly after it.
constexpr const char* kWhere = "PerformVexraTask:Error in PerformVexraTask ";

// Column names are quoted by the database layer before they are put into SQL text.
std::string q(const char* name) { return db::quote_ident(name); }

// Loads the whole list with one query. TASKID and SUBID are cleaned, while the type fields are
// kept raw for run_task to trim.
Result<std::vector<TaskRecord>> read_tasks(const core::DbContext& dbs) {
  auto t = core::OpenDBTable(dbs, "TASKLIST", "VEXRADB");
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " ORDER BY " + q("TASKID"));
  if (!rows) return rows.error();
  std::vector<TaskRecord> out;
  for (const auto& r : *rows) {
    out.push_back({core::CleanStr(r.text("TASKID")), core::CleanStr(r.text("SUBID")), r.datetime("TaskDateTime"),
                   r.text("TaskType"), r.text("TaskSubType")});
  }
  return out;
}

// Runs one task; true when its row is done with.
bool run_task(Server& server, const TaskRecord& task, const mail::MailHandlers& handlers) {
  // Matching ignores surrounding blanks and case, so " result " and "Result" both run the result
  // mail.
  const std::string type = platform::text::to_upper(platform::text::trim_blanks(task.TaskType));
  if (type == "PAYMENT") {
    // PAYMENT never counts as done here, so its row is left in the list.
    subSendPaymentRequest(server, task.SUBID);
    return false;
  }
  if (type == "CHECKSUBS" || type == "CHECKALL") {
    // For CHECKALL the reminders run after the check whatever it returned, but only the check's
    // status decides whether the row goes.
    Status checked = mail::run_mailbox_check(server, "", handlers);  // the check logs how it ended
    if (type == "CHECKALL") CHECKCHASING(server);
    return checked.ok();
  }
  // TaskSubType carries the result word. A refused or undelivered mail keeps the row for the next
  // pass.
  if (type == "RESULT") return SendResult(server, task.SUBID, task.TaskSubType);
  if (type == "SYNC") {
    // Without a configured gateway the row stays and is tried again on every pass.
    if (!server.tasks.gateway_on()) {
      core::log_error_line(server, "Task=" + task.TASKID + " Unable to Sync Linkra is not active");
      return false;
    }
    const bool done = fnSyncPPApplication(server, task);
    // The outcome is written to the error log whether it succeeded or failed, with no submission
    // ID.
    mail::subLogError(server, "DC-SYNC", done ? "DC-Sync Check Complete" : "DC-Sync Check Failed", server.now(), "",
                       "None");
    return done;
  }
  if (type == "BC-SYNC") {
    if (!server.tasks.gateway_on()) {
      core::log_error_line(server, "PerformVexraTask:Attempt to use Linkra (not available)" + task.SUBID);
      return false;
    }
    return sync_building_control(server, task);
  }
  core::log_line(server, "Task=" + task.TASKID + " is of no known type (" + task.TaskType + ") and stays in the list");
  return false;
}

}  // namespace

void PerformVexraTask(Server& server, const mail::MailHandlers& handlers) {
  core::log_line(server, "Checking Task List");
  // If the list cannot be read, the pass ends with an error line and no task runs.
  auto tasks = read_tasks(server);
  if (!tasks) {
    core::log_error_line(server, kWhere + tasks.error().message);
  } else {
    core::log_line(server, "Tasks to do :" + std::to_string(tasks->size()));
    // One pass over what was listed at its start: every task runs once.
    for (const TaskRecord& task : *tasks) {
      // The safe point runs only between tasks, never before the first one, and only when the
      // handlers supply one.
      if (&task != &tasks->front() && handlers.safe_point) handlers.safe_point();
      const bool done = run_task(server, task, handlers);
      // The host is pumped after every task, done or not.
      server.host.pump();
      if (!done) {
        core::log_line(server, "Task=" + task.TASKID + " stays in the task list");
        continue;
      }
      // Deleting a single task also removes its TASKDOC rows. A failed delete stops the pass, so
      // the rest of the list waits for a later pass.
      if (Status st = DeleteTask(server, task.TASKID, false); !st.ok()) {
        core::log_error_line(server, kWhere + std::string("the task ") + task.TASKID +
                                         " was done but could not be deleted; the pass ends here");
        break;
      }
    }
  }
  core::log_line(server, "Completed Task List");
}

Result<std::optional<TaskDoc>> ReadTaskDoc(const core::DbContext& dbs, const std::string& task_id) {
  using Out = Result<std::optional<TaskDoc>>;
  auto t = core::OpenDBTable(dbs, "TASKDOC", "VEXRADB");
  if (!t) return Out(t.error());
  // query_one gives at most one row, and no row yields nullopt rather than an error.
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + q("TASKID") + " = ?", {task_id});
  if (!row) return Out(row.error());
  if (!*row) return Out(std::optional<TaskDoc>());
  const db::Row& r = **row;
  return Out(TaskDoc{platform::text::trimmed(r.text("DWGNO")), platform::text::trimmed(r.text("SHEETNO")),
                     platform::text::trimmed(r.text("DBSOURCE"))});
}

// Removes every TASKDOC row that matches all three values, and succeeds when none matches. Unlike
// delete_tasks, it logs its own failure under "DeleteTask".
Status DeleteTaskDoc(const core::DbContext& dbs, const std::string& task_id, const std::string& dwgno,
                     const std::string& sheetno) {
  auto t = core::OpenDBTable(dbs, "TASKDOC", "VEXRADB");
  if (!t) return t.error();
  auto n = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + q("TASKID") + " = ? AND " + q("DWGNO") +
                                 " = ? AND " + q("SHEETNO") + " = ?",
                             {task_id, dwgno, sheetno});
  if (!n) {
    core::log_failure(dbs, "DeleteTask", n.error());
    return n.error();
  }
  return ok_status();
}

namespace {

// The TASKLIST rows whose `column` is the value given (every row when no column) with the
// TASKDOC rows of their tasks, in one transaction; the number of TASKLIST rows deleted.
Result<std::int64_t> delete_tasks(const core::DbContext& dbs, const char* column, const db::Params& params) {
  auto tasks = core::OpenDBTable(dbs, "TASKLIST", "VEXRADB");
  if (!tasks) return tasks.error();
  auto docs = core::OpenDBTable(dbs, "TASKDOC", "VEXRADB");
  if (!docs) return docs.error();
  // With no column, where is empty and both DELETEs hit every row.
  const std::string where = column ? " WHERE " + q(column) + " = ?" : "";
  // A submission's documents are found through its tasks, before those go.
  const std::string docs_where = column && std::string_view(column) == "SUBID"
                                     ? " WHERE " + q("TASKID") + " IN (SELECT " + q("TASKID") + " FROM " +
                                           tasks->quoted() + where + ")"
                                     : where;
  // Both tables are deleted through the TASKLIST connection, so both statements fall in the one
  // transaction begun on it.
  db::Connection& conn = tasks->conn();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return tx.error();
  // Documents go first, because for a SUBID delete the subquery needs the TASKLIST rows still
  // present. The same params fit both statements, since each has exactly one placeholder, or none
  // when all rows go.
  VEXRA_TRY(conn.execute("DELETE FROM " + docs->quoted() + docs_where, params));
  auto deleted = conn.execute("DELETE FROM " + tasks->quoted() + where, params);
  if (!deleted) return deleted.error();
  VEXRA_TRY(tx->commit());
  // The count is of TASKLIST rows only; removed TASKDOC rows are not counted.
  return *deleted;
}

}  // namespace

Result<std::int64_t> DeleteTasksOf(const core::DbContext& dbs, TasksOf which, const std::string& id) {
  // TasksOf::task matches TASKID, while submission matches SUBID, whose document rows are found
  // through the subquery.
  return delete_tasks(dbs, which == TasksOf::task ? "TASKID" : "SUBID", {id});
}

Status DeleteTask(const core::DbContext& dbs, const std::string& task_id, bool all) {
  // With all set, task_id is ignored and both tables are emptied.
  auto deleted = all ? delete_tasks(dbs, nullptr, {}) : DeleteTasksOf(dbs, TasksOf::task, task_id);
  if (!deleted) {
    core::log_failure(dbs, "DeleteTask", deleted.error());
    return deleted.error();
  }
  return ok_status();
}

}  // namespace vexra::tasks
