// One transaction over the databases of several keys, so that a move between them is all or
// nothing. In SQL mode every key shares one connection and this is one transaction; with one
// file per key each connection gets its own, committed in the order the keys were named
// (name the receiving database first: a commit failing after it leaves a copy, never a loss).
// Nested inside another, each becomes a savepoint.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/table_access.h"
#include "platform/db/connection.h"
#include "platform/result.h"

namespace vexra::docreg {

class KeyTransaction {
 public:
  // (key, a table of that key) pairs; the table only picks the connection.
  static Result<KeyTransaction> begin(const core::DbContext& dbs,
                                      const std::vector<std::pair<std::string, std::string>>& keys);
  // Commits every connection's transaction in turn; `between` runs after each but the last.
  Status commit(const std::function<void(std::size_t committed)>& between = nullptr);
  // How many of the connections' transactions have committed: after a failed commit, 0 means
  // nothing was written, and anything less than all means some databases were.
  std::size_t committed() const { return committed_; }
  std::size_t connections() const { return transactions_.size(); }

 private:
  KeyTransaction() = default;
  // Declared before the transactions: those roll back before a connection may close.
  std::vector<core::TableAccess> accesses_;
  std::vector<platform::db::Transaction> transactions_;
  std::size_t committed_ = 0;
};

}  // namespace vexra::docreg
