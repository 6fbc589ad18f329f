// The context the server database works in: the core context and the settings, maps, rules
// and templates held for the run.
#pragma once

#include "core/server.h"
#include "store/store_state.h"

namespace vexra::store {

struct Server : virtual core::Server {
  explicit Server(platform::Env& env) : core::Server(env) {}
  StoreState store;
};

}  // namespace vexra::store
