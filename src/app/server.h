// The whole program's context: every subsystem's state, assembled by the app.
#pragma once

#include "console/server.h"

namespace vexra::app {

struct Server : console::Server {
  explicit Server(platform::ui::Host& host) : core::Server(host), console::Server(host) {}
};

}  // namespace vexra::app
