// The system's schema: every subsystem's tables, registered in layer order. The server, the
// installation maker and the tests all build it here, so each sees the same definitions.
#pragma once

#include "platform/db/schema_registry.h"

namespace vexra::app {

// Declares every database and adds each subsystem's tables.
void register_tables(platform::db::SchemaRegistry& schema);

// The same, built once, for code that has no Server (the installation maker, tests).
const platform::db::SchemaRegistry& system_schema();

}  // namespace vexra::app
