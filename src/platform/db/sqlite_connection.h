// The SQLite engine: one database file per database key, under the file name the key has
// always had (KRVDB.MDB, Vexra.mdb, ...). Files are opened in WAL mode with
// foreign keys off and a busy timeout, so two processes can share them.
//
// open_sqlite_memory() gives a private in-memory database with the same behaviour: it is
// the fake to use in unit tests of the code above this layer.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/db/connection.h"

namespace vexra::platform::db {

struct SqliteOptions {
  bool create = false;          // make the file when missing (else Errc::not_found)
  int busy_timeout_ms = 10000;  // how long to wait for another process's write lock
};

// A connection object on `path`, not yet open.
std::unique_ptr<Connection> make_sqlite_connection(std::filesystem::path path,
                                                   SqliteOptions options = {});
// The same, opened.
Result<std::unique_ptr<Connection>> open_sqlite(std::filesystem::path path, SqliteOptions options = {});
Result<std::unique_ptr<Connection>> open_sqlite_memory();

}  // namespace vexra::platform::db
