// A core server with the core's tables, for the core's unit tests.
#pragma once

#include "core/server.h"
#include "core/tables.h"
#include "support/layer_fixture.h"

namespace vexra::testing {

inline void connect_core(core::Server& server) { core::register_tables(server.db.schema); }

using CoreFixture = LayerFixture<core::Server, connect_core>;

}  // namespace vexra::testing
