// One transaction over the databases of several keys, so that a move between them is all or
// nothing. In SQL mode every key shares one connection and this is one transaction; with one
// file per key each connection gets its own, committed in the order the keys were named
// (name the receiving database first: a commit failing after it leaves a copy, never a loss).
// Nested inside another, each becomes a savepoint.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/table_access.h"
#include "platform/db/connection.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

class KeyTransaction {
 public:
  // (key, a table of that key) pairs; the table only picks the connection.
  static Result<KeyTransaction> begin(Server& server,
                                      const std::vector<std::pair<std::string, std::string>>& keys);
  Status commit();

 private:
  KeyTransaction() = default;
  // Declared before the transactions: those roll back before a connection may close.
  std::vector<core::TableAccess> accesses_;
  std::vector<platform::db::Transaction> transactions_;
};

}  // namespace vexra::docreg
