// The context of the operator console: every subsystem below it.
#pragma once

#include "tasks/server.h"

namespace vexra::console {

struct Server : tasks::Server {
  explicit Server(platform::Env& env) : core::Server(env), tasks::Server(env) {}
};

}  // namespace vexra::console
