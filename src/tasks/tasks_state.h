// Reminders, task list and gateway state held for the run.
#pragma once

#include "tasks/gateway_state.h"

namespace vexra::tasks {

struct TasksState {
  GatewayState gateway;
};

}  // namespace vexra::tasks
