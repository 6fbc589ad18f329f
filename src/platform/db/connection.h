// A connection to one database. The contract every engine keeps:
//  - statements carry `?` markers and their values separately (never spliced into the text);
//    one statement per call; names quoted with quote_ident (sql.h);
//  - failures come back as typed errors: Errc::missing_table, missing_column,
//    value_too_long, duplicate, connection_lost, busy, else Errc::database. The message starts
//    with the object concerned in single quotes where the engine names one (see
//    error_object; a value refused by a NOT NULL column names 'TABLE.COLUMN'), and never
//    holds a password or a bound value;
//  - flags are stored as -1 / 0, dates at second precision;
//  - on PostgreSQL a failed statement spoils the transaction it ran in: roll that
//    transaction (or the Transaction guard's savepoint) back before going on;
//  - a connection may be closed and opened again on the same target (open() on an open
//    connection does nothing); is_open() turns false once the link to a server is lost.
//
// Engines: sqlite_connection.h (one file per database; also an in-memory database, which
// is the fake for unit tests of the code above this layer) and pg_connection.h.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/known_tables.h"
#include "platform/db/row.h"
#include "platform/db/sql.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::platform::db {

using Params = std::vector<Value>;

enum class TxKind {
  deferred,   // plain BEGIN
  // Read-modify-write: waits for, then excludes, every other immediate transaction on the
  // same database (SQLite BEGIN IMMEDIATE; on PostgreSQL a transaction-scoped advisory lock).
  immediate,
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Dialect dialect() const = 0;
  // The file name or "host/database" of the target, for log lines (no secret in it).
  virtual std::string target() const = 0;

  virtual Status open() = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;

  // Runs one statement and returns its rows (none for a statement that gives none).
  virtual Result<Rows> query(std::string_view sql, const Params& params = {}) = 0;
  // Runs one statement and returns the number of rows it changed.
  virtual Result<std::int64_t> execute(std::string_view sql, const Params& params = {}) = 0;

  // The first row, or nullopt when there is none.
  Result<std::optional<Row>> query_one(std::string_view sql, const Params& params = {});

  // Transactions nest: an inner begin makes a savepoint. Prefer the Transaction guard.
  Status begin(TxKind kind = TxKind::deferred);
  Status commit();
  Status rollback();
  int transaction_depth() const { return depth_; }
  // Whether a statement of the open transaction failed because another session held a lock
  // past the busy time-out (Errc::busy). Such a unit of work is not whole even when its
  // caller went on (a savepoint took the statement back): it should not be committed.
  bool lock_missed() const { return lock_missed_; }

  // What the catalog learnt of this connection's schema, kept here so that it lives as long
  // as the connection; only the catalog reads or writes it.
  KnownTables& known_tables() { return known_tables_; }

 protected:
  Connection() = default;
  // Engines call this when a connection is (re)opened or lost: no transaction survives it.
  void reset_transactions() {
    depth_ = 0;
    lock_missed_ = false;
    known_tables_.forget();
  }
  // Engines pass every failed statement's error through here; the error comes back.
  Error note_failure(Error e) {
    if (depth_ > 0 && e.code == Errc::busy) lock_missed_ = true;
    return e;
  }
  // The statements that open an outermost transaction.
  virtual std::vector<std::string> begin_statements(TxKind kind) const = 0;

 private:
  int depth_ = 0;
  bool lock_missed_ = false;
  KnownTables known_tables_;
};

// Rolls back on destruction unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn, TxKind kind = TxKind::deferred);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Status commit();
  Status rollback();
  bool active() const { return conn_ != nullptr; }

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
};

// The name an error's message gives first between single quotes (the table, column or
// constraint concerned), or "" when it names none.
std::string error_object(const Error& e);

}  // namespace vexra::platform::db
