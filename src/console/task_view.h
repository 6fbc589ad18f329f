// The manual task view: the rows of TASKLIST in the order the task job takes them, one page at
// a time, and the deletion of one task after the operator confirms it. The view never adds a
// task; deleting one takes its TASKDOC rows with it.
//
// Calls:
//   "tasks.list"   {"offset", "limit"} -> the page (grid_json)
//   "tasks.delete" {"taskId"} -> {"deleted": bool}; asks first, then tells how it went.
#pragma once

#include <string>

#include "console/api.h"
#include "console/grid_page.h"
#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::console {

inline constexpr const char* kTaskHeader = "<Task ID|<Sub ID|<Date|<Value|<Type";

// One page of the task list; failures are returned, not logged.
Result<GridPage> subViewManualTasks(const core::DbContext& dbs, const PageRange& range);

// Asks, deletes the task's TASKLIST rows with its TASKDOC rows (one transaction) and tells the
// operator the outcome. True when a row was deleted. A failing statement is logged
// ("subDeleteTask:") and told as a failed deletion.
bool subDeleteTask(const core::DbContext& dbs, const std::string& task_id);

void register_tasks_calls(ApiTable& table);

}  // namespace vexra::console
