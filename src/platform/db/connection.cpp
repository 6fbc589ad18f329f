/*
 * Keeps count of nested transactions on top of each engine's statements. depth_ counts the open
 * levels: the outermost uses the engine's begin statements, and each inner level uses a savepoint
 * named vx_sp plus the depth it opened at. commit and rollback each close one level. What the
 * catalog learnt is settled only when the outermost level commits, and it is forgotten on every
 * rollback. Transaction owns one level and rolls it back on destruction unless commit succeeded.
 */
#include "platform/db/connection.h"

#include <fmt/format.h>

namespace vexra::platform::db {

// The full query runs, and any rows after the first are dropped.
Result<std::optional<Row>> Connection::query_one(std::string_view sql, const Params& params) {
  auto rows = query(sql, params);
  if (!rows) return rows.error();
  if (rows->empty()) return std::optional<Row>();
  return std::optional<Row>(std::move(rows->rows.front()));
}

Status Connection::begin(TxKind kind) {
  // The savepoint is named before depth_ is raised. The first inner begin at depth 1 makes vx_sp1,
  // and the commit at depth 2 releases vx_sp{depth_-1}, which is that same vx_sp1.
  if (depth_ > 0) {
    auto r = execute(fmt::format("SAVEPOINT vx_sp{}", depth_));
    if (!r) return r.error();
    ++depth_;
    return ok_status();
  }
  // This is reset only for an outermost begin, so a lock missed at any inner level stays flagged
  // until the whole transaction ends.
  lock_missed_ = false;
  auto stmts = begin_statements(kind);
  for (size_t i = 0; i < stmts.size(); ++i) {
    auto r = execute(stmts[i]);
    if (!r) {
      // depth_ becomes 1 once the first statement has succeeded. A later failure, such as a lock
      // statement after BEGIN, is rolled back and the depth goes back to 0. A failed first
      // statement leaves nothing open.
      if (i > 0) {
        depth_ = 0;
        ignore_failure(execute("ROLLBACK"), "the failed begin is what goes back");
      }
      return r.error();
    }
    if (i == 0) depth_ = 1;
  }
  return ok_status();
}

Status Connection::commit() {
  if (depth_ == 0) return Error(Errc::internal, "commit without a transaction");
  std::string sql = depth_ == 1 ? "COMMIT" : fmt::format("RELEASE SAVEPOINT vx_sp{}", depth_ - 1);
  auto r = execute(sql);
  if (!r) return r.error();
  // Only the outermost commit makes what was learnt final.
  if (--depth_ == 0) known_tables_.settle();
  return ok_status();
}

Status Connection::rollback() {
  if (depth_ == 0) return Error(Errc::internal, "rollback without a transaction");
  // Forgetting happens at every level, but settling happens only when the outermost transaction
  // ends.
  known_tables_.forget();  // it may hold a schema that is being rolled back
  if (depth_ == 1) known_tables_.settle();
  if (depth_ == 1) {
    --depth_;  // whatever ROLLBACK reports, the transaction is over
    auto r = execute("ROLLBACK");
    if (!r) return r.error();
    return ok_status();
  }
  // ROLLBACK TO keeps the savepoint open, so it is released afterwards; otherwise it would outlive
  // this level.
  std::string sp = fmt::format("vx_sp{}", depth_ - 1);
  --depth_;
  auto r = execute("ROLLBACK TO SAVEPOINT " + sp);
  if (!r) return r.error();
  auto rel = execute("RELEASE SAVEPOINT " + sp);
  if (!rel) return rel.error();
  return ok_status();
}

Result<Transaction> Transaction::begin(Connection& conn, TxKind kind) {
  VEXRA_TRY(conn.begin(kind));
  return Transaction(conn);
}

Transaction::Transaction(Transaction&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }

Transaction::~Transaction() {
  // A moved-from or finished guard has a null conn_ and rolls nothing back.
  if (conn_) ignore_failure(rollback(), "left without commit, the caller has gone with its own answer");
}

Status Transaction::commit() {
  if (!conn_) return Error(Errc::internal, "transaction already ended");
  Connection* c = conn_;
  auto r = c->commit();
  // conn_ is kept after a failed commit, so the guard stays active and its destructor still rolls
  // back.
  if (r) conn_ = nullptr;
  return r;
}

Status Transaction::rollback() {
  if (!conn_) return ok_status();
  Connection* c = conn_;
  // Clearing conn_ first means the level is rolled back at most once, even if the rollback fails.
  // A second call returns ok.
  conn_ = nullptr;
  return c->rollback();
}

// For "'ORDERS.ID' may not be null" this gives "ORDERS.ID". A message without both quotes gives
// "".
std::string error_object(const Error& e) {
  auto a = e.message.find('\'');
  if (a == std::string::npos) return "";
  auto b = e.message.find('\'', a + 1);
  if (b == std::string::npos) return "";
  return e.message.substr(a + 1, b - a - 1);
}

}  // namespace vexra::platform::db
