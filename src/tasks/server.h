// The context of the scheduled jobs: the intake and everything below it, and the jobs' state.
#pragma once

#include "intake/server.h"
#include "tasks/tasks_state.h"

namespace vexra::tasks {

struct Server : intake::Server {
  explicit Server(platform::ui::Host& host) : core::Server(host), intake::Server(host) {}
  TasksState tasks;
};

}  // namespace vexra::tasks
