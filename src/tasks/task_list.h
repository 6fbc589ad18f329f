// The manual task list: other programs ask the server for work by writing TASKLIST rows
// (payment requests, result mails, mailbox checks, back-office registrations). One pass runs
// every row once, in TASKID order, and deletes the rows whose work was done, with their
// TASKDOC rows; a row whose work failed or is never finished by the server stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/db_context.h"
#include "mail/handlers.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::tasks {

struct Server;

struct TaskRecord {
  std::string TASKID;  // trimmed
  std::string SUBID;   // trimmed
  std::optional<platform::db::DateTime> TaskDateTime;
  std::string TaskType;
  std::string TaskSubType;  // Null read as ""
};

// The document a task names (its first TASKDOC row), each value trimmed.
struct TaskDoc {
  std::string DWGNO, SHEETNO, DBSOURCE;
};

// One pass, by TaskType (any case):
//   PAYMENT    the payment request is mailed; the row stays (its sender removes it)
//   CHECKSUBS  the full mailbox check; done when the check ran to its end
//   CHECKALL   the full mailbox check, then the workflow reminders; done as CHECKSUBS
//   RESULT     the result mail of TaskSubType; done when it went out
//   SYNC       planning registration through the gateway; done when the ID was stored
//   BC-SYNC    building-control registration through the gateway, with notices; done when
//              the gateway gave a reference
//   other      nothing; the row stays
// A task list that cannot be read, or a done row that cannot be deleted, ends the pass with
// an error line ("PerformVexraTask:"). The mailbox checks hand their mails to `handlers`,
// whose safe point is also called between two tasks.
void PerformVexraTask(Server& server, const mail::MailHandlers& handlers);

// The first TASKDOC row of the task; nullopt when it has none.
Result<std::optional<TaskDoc>> ReadTaskDoc(const core::DbContext& dbs, const std::string& task_id);

// Deletes the task's TASKDOC rows of that document.
Status DeleteTaskDoc(const core::DbContext& dbs, const std::string& task_id, const std::string& dwgno,
                     const std::string& sheetno);

// Deletes the TASKLIST rows of the task with their TASKDOC rows, or with `all` every row of
// both tables. Failures are logged ("DeleteTask:") and returned.
Status DeleteTask(const core::DbContext& dbs, const std::string& task_id, bool all);

// Deletes the TASKLIST rows of one task (its TASKID) or of every task of one submission (its
// SUBID), with the TASKDOC rows of those tasks, in one transaction: the number of TASKLIST
// rows deleted. Failures are returned, not logged.
enum class TasksOf { task, submission };
Result<std::int64_t> DeleteTasksOf(const core::DbContext& dbs, TasksOf which, const std::string& id);

}  // namespace vexra::tasks
