// The server database's tables.
#pragma once

#include "platform/db/schema_registry.h"

namespace vexra::store {

// Adds the server database's settings, maps, rules, templates, document defaults, counters
// and activity logs to the VEXRA database. The document defaults mirror columns of the
// register's NEWMAIN, so the register's tables must be registered first.
void register_tables(platform::db::SchemaRegistry& schema);

}  // namespace vexra::store
