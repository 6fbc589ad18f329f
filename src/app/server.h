// The whole program's context: every subsystem's state, assembled by the app.
#pragma once

#include "app/inbound_gate.h"
#include "console/server.h"

namespace vexra::app {

class ConsoleWeb;

struct Server : console::Server {
  explicit Server(platform::Env& env) : core::Server(env), console::Server(env) {}
  // Requests from the back office wait here for the work thread.
  InboundGate inbound_gate;
  // The work thread that runs Main: everything that touches the Server runs on it.
  WorkThread* work = nullptr;
  // Manual mode's console; null in command-line runs.
  ConsoleWeb* console = nullptr;
};

}  // namespace vexra::app
