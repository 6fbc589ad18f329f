// Reminders, task list and gateway state held for the run.
#pragma once

#include <memory>

#include "tasks/registration.h"
#include "tasks/gateway_state.h"

namespace vexra::tasks {

struct TasksState {
  // The back-office gateway; null while none is configured (the gateway is off).
  std::shared_ptr<Registration> registration;

  bool gateway_on() const { return registration != nullptr; }

  GatewayState gateway;
};

}  // namespace vexra::tasks
