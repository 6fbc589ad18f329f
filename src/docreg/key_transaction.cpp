/*
 * Opens one immediate transaction for each distinct connection behind the named keys and commits
 * them in the order the keys were named. A running count of commits lets a caller that sees a
 * failed commit tell whether nothing, some or all of the databases were written.
 */
#include "docreg/key_transaction.h"

#include <algorithm>


namespace vexra::docreg {

namespace db = platform::db;

Result<KeyTransaction> KeyTransaction::begin(const core::DbContext& dbs,
                                             const std::vector<std::pair<std::string, std::string>>& keys) {
  KeyTransaction kt;
  std::vector<db::Connection*> seen;
  for (const auto& [key, table] : keys) {
    auto access = core::OpenDBTable(dbs, table, key);
    if (!access) return access.error();
    db::Connection* conn = &access->conn();
    kt.accesses_.push_back(std::move(*access));
    // Two keys on one connection share its transaction: the second access is still kept, but no
    // second transaction is begun.
    if (std::find(seen.begin(), seen.end(), conn) != seen.end()) continue;
    seen.push_back(conn);
    auto tx = db::Transaction::begin(*conn, db::TxKind::immediate);
    if (!tx) return tx.error();
    kt.transactions_.push_back(std::move(*tx));
  }
  return kt;
}

Status KeyTransaction::commit(const std::function<void(std::size_t)>& between) {
  for (auto& tx : transactions_) {
    VEXRA_TRY(tx.commit());
    ++committed_;
    // between gets the running count and is skipped after the last commit: with three connections
    // it runs with 1 and 2.
    if (between && committed_ < transactions_.size()) between(committed_);
  }
  return ok_status();
}

}  // namespace vexra::docreg
