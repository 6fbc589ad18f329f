// The context of the scheduled jobs: the intake and everything below it, and the jobs' state.
#pragma once

#include "intake/server.h"
#include "tasks/tasks_state.h"

namespace vexra::tasks {

struct Server : intake::Server {
  explicit Server(platform::Env& env) : core::Server(env), intake::Server(env) {}
  TasksState tasks;
};

}  // namespace vexra::tasks
