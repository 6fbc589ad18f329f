// The document register's tables.
#pragma once

#include "platform/db/schema_registry.h"

namespace vexra::docreg {

// Adds the register's tables to the system, archive, scan, parts, QORIS and desktop
// databases, which core::register_tables declared.
void register_tables(platform::db::SchemaRegistry& schema);

}  // namespace vexra::docreg
