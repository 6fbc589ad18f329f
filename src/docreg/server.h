// The context the document register works in: the core context and the register's own state.
#pragma once

#include "core/server.h"
#include "docreg/docreg_state.h"

namespace vexra::docreg {

struct Server : virtual core::Server {
  explicit Server(platform::Env& env) : core::Server(env) {}
  DocRegState docreg;
};

}  // namespace vexra::docreg
