#include "intake/submission_rows.h"

#include "intake/server.h"

#include "core/databases.h"
#include "core/status_log.h"
#include "platform/db/pg_connection.h"

namespace vexra::intake {

namespace db = platform::db;

namespace {

bool hold(const core::DbContext& dbs, const char* table, const char* key, std::optional<core::TableAccess>& access,
          std::optional<db::Transaction>& tx) {
  auto t = core::OpenDBTable(dbs, table, key);
  if (!t) return false;  // logged by the open
  access.emplace(std::move(*t));
  // On SQLite the write lock from the start: a statement that meets another process's lock
  // then waits here, not fails half-way through the submission. PostgreSQL locks rows.
  const db::TxKind kind = dbs.sql_mode() ? db::TxKind::deferred : db::TxKind::immediate;
  auto begun = db::Transaction::begin(access->conn(), kind);
  if (!begun) {
    core::log_error_line(dbs, std::string("SubmissionRows:") + key + " " + begun.error().message);
    return false;
  }
  tx.emplace(std::move(*begun));
  return true;
}

}  // namespace

SubmissionRows::SubmissionRows(Server& server) : server_(server) {
  held_ = hold(server, "NEWMAIN", "MAIN", register_, register_tx_);
  // Every key shares the one connection in SQL mode.
  if (core::sql_mode(server)) {
    if (held_) db::set_statement_savepoints(register_->conn(), true);
    return;
  }
  held_ = hold(server, "SUBMISSIONLOG", "VEXRA", server_db_, server_tx_) && held_;
}

SubmissionRows::~SubmissionRows() {
  // Uncommitted: roll back before the accesses may close their connections.
  server_tx_.reset();
  register_tx_.reset();
  if (register_) db::set_statement_savepoints(register_->conn(), false);
}

Result<db::Transaction> SubmissionRows::savepoint() {
  if (!register_tx_) return Error(Errc::internal, "the register's rows are not held");
  return db::Transaction::begin(register_->conn());
}

Status SubmissionRows::commit() {
  // A statement that met another process's lock was left out: the rows are not whole.
  for (auto* access : {&register_, &server_db_}) {
    if (!*access || !(*access)->conn().lock_missed()) continue;
    server_tx_.reset();
    register_tx_.reset();
    Error e(Errc::busy, (*access)->conn().target() + " was locked by another process past the busy time-out");
    core::log_error_line(server_, "SubmissionRows:" + e.message);
    return e;
  }
  for (auto* tx : {&register_tx_, &server_tx_}) {
    if (!*tx) continue;
    Status st = (*tx)->commit();
    tx->reset();
    if (!st.ok()) {
      core::log_error_line(server_, "SubmissionRows:" + st.error().message);
      return st;
    }
  }
  return ok_status();
}

}  // namespace vexra::intake
