// The jobs' tables in the server database.
#pragma once

#include "platform/db/schema_registry.h"

namespace vexra::tasks {

// Adds the manual task list (TASKLIST with its documents TASKDOC) and the payment requests
// (PAYREQUESTLOG) to the VEXRA database, which core::register_tables declared.
void register_tables(platform::db::SchemaRegistry& schema);

}  // namespace vexra::tasks
