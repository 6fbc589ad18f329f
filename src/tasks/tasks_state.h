// Reminders, task list and gateway state held for the run.
#pragma once

namespace vexra::tasks {

struct TasksState {};

}  // namespace vexra::tasks
