#include "intake/submission_rows.h"

#include "intake/server.h"

#include "core/databases.h"
#include "core/status_log.h"

namespace vexra::intake {

namespace db = platform::db;

namespace {

bool hold(Server& server, const char* table, const char* key, std::optional<core::TableAccess>& access,
          std::optional<db::Transaction>& tx) {
  auto t = core::OpenDBTable(server, table, key);
  if (!t) return false;  // logged by the open
  access.emplace(std::move(*t));
  auto begun = db::Transaction::begin(access->conn());
  if (!begun) {
    core::log_error_line(server, std::string("SubmissionRows:") + key + " " + begun.error().message);
    return false;
  }
  tx.emplace(std::move(*begun));
  return true;
}

}  // namespace

SubmissionRows::SubmissionRows(Server& server, bool in_sql_mode_too) : server_(server) {
  if (core::sql_mode(server)) {
    // Every key shares the one connection there.
    if (in_sql_mode_too) held_ = hold(server, "NEWMAIN", "MAIN", register_, register_tx_);
    return;
  }
  held_ = hold(server, "NEWMAIN", "MAIN", register_, register_tx_);
  held_ = hold(server, "SUBMISSIONLOG", "VEXRA", server_db_, server_tx_) && held_;
}

SubmissionRows::~SubmissionRows() {
  // Uncommitted: roll back before the accesses may close their connections.
  server_tx_.reset();
  register_tx_.reset();
}

Status SubmissionRows::commit() {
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
