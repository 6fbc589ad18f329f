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
};

std::unique_ptr<Connection> make_pg_connection(PgOptions options);
Result<std::unique_ptr<Connection>> open_pg(PgOptions options);

}  // namespace vexra::platform::db
