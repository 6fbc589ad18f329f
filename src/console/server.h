// The context of the operator console: every subsystem below it.
#pragma once

#include "tasks/server.h"

namespace vexra::console {

struct Server : tasks::Server {
  explicit Server(platform::ui::Host& host) : core::Server(host), tasks::Server(host) {}
};

}  // namespace vexra::console
