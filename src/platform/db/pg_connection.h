// The PostgreSQL engine: one database holds every key's tables (told apart by table-name
// suffixes). Text columns are citext, so = and LIKE ignore case as the original engine did.
#pragma once

#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace vexra::platform::db {

struct PgOptions {
  std::string conninfo;   // libpq connection string (host, port, dbname, ...)
  std::string login;      // SQL login; empty: whatever the conninfo or libpq defaults say
  std::string password;   // never logged, never put into an error text
  int connect_timeout_s = 10;
  // How long a statement waits for a lock another session holds, then fails Errc::busy
  // (the session's lock_timeout), instead of waiting for ever.
  int lock_timeout_ms = 10000;
};

std::unique_ptr<Connection> make_pg_connection(PgOptions options);
Result<std::unique_ptr<Connection>> open_pg(PgOptions options);

// While on, a statement that fails inside a transaction of `conn` undoes only itself (a
// savepoint around each statement), so that a long unit of work can go on past a refused row
// instead of losing the whole transaction. Other engines behave so already: no-op there.
void set_statement_savepoints(Connection& conn, bool on);

}  // namespace vexra::platform::db
