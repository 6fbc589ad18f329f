// The rows one submission writes to the register and the server database, held in open
// transactions until the submission is logged, so that a run killed part-way leaves none of
// them and the mail is handled afresh by the next check.
//
// In Jet mode the register (MAIN) and the server database (VEXRA) are separate files: the
// register commits first, so a kill between the two commits can at worst leave a registered
// submission that was never logged; the next check removes it with its stored files before
// filing the mail again (clear_interrupted_submissions).
// In SQL mode both are one transaction of the shared connection, each statement under its
// own savepoint, so that a refused row does not spoil the rest of the submission.
#pragma once

#include <optional>

#include "core/table_access.h"
#include "platform/db/connection.h"
#include "platform/result.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

class SubmissionRows {
 public:
  // Opens both transactions, each holding its database's write lock (waited for up to the
  // busy time-out); a failure is logged, and the caller leaves the mail for the next check.
  explicit SubmissionRows(Server& server);
  ~SubmissionRows();
  SubmissionRows(const SubmissionRows&) = delete;
  SubmissionRows& operator=(const SubmissionRows&) = delete;

  // Makes the rows written since the start lasting; a failure is logged and returned. When a
  // statement of the unit met another process's lock past the busy time-out, nothing is
  // kept (Errc::busy): the submission is to be handled again once the lock is gone.
  Status commit();

  // A savepoint in the register's transaction: rolling it back takes out what was registered
  // since (in SQL mode every row written since).
  Result<platform::db::Transaction> savepoint();

  // Whether every transaction asked for was opened.
  bool held() const { return held_; }

 private:
  // The accesses keep the connections open for as long as the transactions run.
  std::optional<core::TableAccess> register_, server_db_;
  std::optional<platform::db::Transaction> register_tx_, server_tx_;
  Server& server_;
  bool held_ = false;
};

}  // namespace vexra::intake
