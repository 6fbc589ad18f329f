/*
 * Lists TASKLIST one page at a time and deletes one task after confirmation, exposed as tasks.list
 * and tasks.delete. subViewManualTasks returns failures for the caller to log, while subDeleteTask
 * logs its own and reports each outcome in a message box.
 */
#include "console/task_view.h"

#include "core/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/sql.h"
#include "tasks/server.h"
#include "tasks/task_list.h"

namespace vexra::console {

namespace db = platform::db;
namespace ui = platform::ui;

Result<GridPage> subViewManualTasks(const core::DbContext& dbs, const PageRange& range) {
  auto t = core::OpenDBTable(dbs, "TASKLIST", "VEXRADB");
  if (!t) return t.error();
  PagedQuery q;
  q.header = kTaskHeader;
  q.cells = {{"TASKID", CellForm::clean},
             {"SUBID", CellForm::clean},
             {"TaskDateTime", CellForm::stamp},
             {"TaskType"},
             {"TaskSubType"}};
  q.range = range;
  // The order in which the task job takes them.
  q.order_by = db::quote_ident("TASKID");
  return read_page(*t, q);
}

bool subDeleteTask(const core::DbContext& dbs, const std::string& task_id) {
  ui::Box ask{"Are you sure you would like to delete task :" + task_id, "", ui::Icon::question, ui::Buttons::yes_no};
  if (dbs.host().message_box(ask) != ui::Answer::yes) return false;
  // Stays 0 when the delete fails, so a failing statement and a task with no rows both show the
  // failure message and return false.
  std::int64_t deleted = 0;
  if (auto n = tasks::DeleteTasksOf(dbs, tasks::TasksOf::task, task_id); !n) {
    core::log_failure(dbs, "subDeleteTask", n.error());
  } else {
    deleted = *n;
  }
  if (deleted == 0) {
    dbs.host().message_box({"Deleteion of :" + task_id + " Failed", "", ui::Icon::exclamation});
    return false;
  }
  dbs.host().message_box({"Task :" + task_id + " Deleted", ""});
  return true;
}

void register_tasks_calls(ApiTable& table) {
  table.add("tasks.list", [](Server& server, const Json& args) -> Result<Json> {
    auto range = page_range_arg(args);
    if (!range) return range.error();
    auto page = subViewManualTasks(server, *range);
    if (!page) {
      // The list call logs the failure itself, since subViewManualTasks does not.
      core::log_failure(server, "subViewManualTasks", page.error());
      return page.error();
    }
    return grid_json(*page);
  });
  table.add("tasks.delete", [](Server& server, const Json& args) -> Result<Json> {
    // The id must be a string; a number is refused rather than converted.
    if (!args.is_object() || !args.contains("taskId") || !args["taskId"].is_string()) {
      return Error(Errc::invalid_argument, "taskId must be a text");
    }
    // False also when the operator declines the question.
    return Json{{"deleted", subDeleteTask(server, args["taskId"].get<std::string>())}};
  });
}

}  // namespace vexra::console
