// What a routine that reads or writes the databases uses: the connections by key, the local
// configuration (which engine, and the server folder whose ErrorLog.txt records a database
// that cannot be opened), the platform (clock, computer name, boxes) and the status log its
// own lines go to. Any Server converts to it, so a routine that takes one says it touches
// nothing else of the server.
#pragma once

#include "core/connection_registry.h"
#include "core/local_config.h"
#include "core/status_log.h"
#include "platform/env.h"

namespace vexra::core {

struct Server;

struct DbContext : LogContext {
  DbContext(Server& server);  // NOLINT(google-explicit-constructor): a Server is a DbContext

  bool sql_mode() const;

  ConnectionRegistry& db;
};

}  // namespace vexra::core
