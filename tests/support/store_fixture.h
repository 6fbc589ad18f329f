// A server-database server with the core's tables, for the store's unit tests. The store's own
// tables copy columns of the register's, which this layer cannot see: a test that needs them
// belongs to a higher layer.
#pragma once

#include "core/tables.h"
#include "store/server.h"
#include "support/layer_fixture.h"

namespace vexra::testing {

inline void connect_store(store::Server& server) { core::register_tables(server.db.schema); }

using StoreFixture = LayerFixture<store::Server, connect_store>;

}  // namespace vexra::testing
