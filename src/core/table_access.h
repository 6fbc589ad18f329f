// Table access by database key. Every table access of the system goes through OpenDBTable:
// it hands back the key's connection, opened when it was closed, and the table name to use
// (SQL mode: the key's stored name). The access closes the connection again when it goes
// out of scope only if it was the one that opened it, so nested accesses to the same key
// are safe.
//
//   auto t = OpenDBTable(server, "COUNTERTBL", "KRVDB");
//   if (!t) return t.error();                       // logged and shown already
//   t->conn().query("SELECT * FROM " + t->quoted() + " WHERE ...", {...});
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/connection.h"
#include "platform/result.h"

namespace vexra::core {

class TableAccess {
 public:
  TableAccess(const DbContext& dbs, platform::db::Connection& conn, std::string key, std::string table,
              int previous_state)
      : dbs_(dbs), conn_(&conn), key_(std::move(key)), table_(std::move(table)),
        previous_state_(previous_state) {}
  TableAccess(TableAccess&& o) noexcept
      : dbs_(o.dbs_), conn_(o.conn_), key_(std::move(o.key_)), table_(std::move(o.table_)),
        previous_state_(o.previous_state_) {
    o.moved_from_ = true;
  }
  TableAccess(const TableAccess&) = delete;
  TableAccess& operator=(const TableAccess&) = delete;
  TableAccess& operator=(TableAccess&&) = delete;
  ~TableAccess();

  platform::db::Connection& conn() const { return *conn_; }
  // The table name to build SQL with (mapped in SQL mode), and its quoted form.
  const std::string& table() const { return table_; }
  std::string quoted() const;
  // 0: the connection was closed and this access opened it; 1: it was open.
  int previous_state() const { return previous_state_; }
  const std::string& key() const { return key_; }

 private:
  DbContext dbs_;
  bool moved_from_ = false;
  platform::db::Connection* conn_;
  std::string key_;
  std::string table_;
  int previous_state_;
};

// Errors: a key of no database gives Errc::not_found silently; a connection that cannot be
// opened is logged (ErrorLog.txt, source "OpenDBTable"), shown ("OpenDBTable:Unable top open
// database ...") and returned.
Result<TableAccess> OpenDBTable(const DbContext& dbs, const std::string& table, const std::string& key);

// Closes the key's connection when it is one that is closed after use (Jet mode only).
void CloseDBTable(const DbContext& dbs, const std::string& key);

// The stored name of a table of a key in SQL mode (unchanged otherwise unless forced).
std::string MapTableName(bool sql_mode, const std::string& key, const std::string& table,
                         bool force = false);

// Whether the key's database has the table (names compared without regard to case); with
// create, a missing table is made (from its schema definition when it has one). Failures
// are logged (source "dvDBFunctions.DoesTableExist") and answer false. In SQL mode a table of
// the key VEXRA that is missing asks whether the database, not populated for this server,
// is to be used at all; No (the default, and the answer of an unattended run) sets
// run.end_requested, which ends the start-up, and nothing is made.
bool DoesTableExist(const DbContext& dbs, const std::string& key, const std::string& table, bool create);

// The connection of a key for catalog work (desktop keys: the desktop database), opened
// when closed. Released like a table access.
Result<TableAccess> ConnectCatalog(const DbContext& dbs, const std::string& key, const std::string& table);

}  // namespace vexra::core
