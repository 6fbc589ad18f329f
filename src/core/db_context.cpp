/*
 * Builds a DbContext from a Server, sharing its connection registry by reference.
 */
#include "core/db_context.h"

#include "core/server.h"
#include "platform/text/case.h"

namespace vexra::core {

DbContext::DbContext(Server& server) : LogContext(server), db(server.db) {}

bool DbContext::sql_mode() const { return platform::text::ascii_iequals(local.DatabaseKind, "ADOSQL"); }

}  // namespace vexra::core
