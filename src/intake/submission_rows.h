// The rows one e-submission writes to the register and the server database, held in open
// transactions until the submission is logged, so that a run killed part-way leaves none of
// them and the mail is handled afresh by the next check.
//
// In Jet mode the register (MAIN) and the server database (VEXRA) are separate files: the
// register commits first, so a kill between the two commits can at worst leave a registered
// submission that the next check files again, never a logged one whose documents are lost.
// In SQL mode nothing is held unless asked for: a failed statement spoils a PostgreSQL
// transaction, and the road's statements are not written to roll back to a savepoint of
// their own. A caller that gives up at its first failure may ask for the one transaction of
// the shared connection.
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
  // Opens both transactions; a failure is logged and leaves the rows written as they come.
  explicit SubmissionRows(Server& server, bool in_sql_mode_too = false);
  ~SubmissionRows();
  SubmissionRows(const SubmissionRows&) = delete;
  SubmissionRows& operator=(const SubmissionRows&) = delete;

  // Makes the rows written since the start lasting; a failure is logged and returned.
  Status commit();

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
