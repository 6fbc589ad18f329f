// What the catalog learnt of one connection's schema, so that it need not ask the engine
// again: the stored spelling of each table name asked for and, where the catalog keeps them,
// the table's columns. Entries are by the name as asked (exact spelling). Only what was found
// is learnt: a table that is missing is asked for again next time.
//
// The connection drops all of it when it is opened again, lost or rolled back; the catalog
// drops it around every schema change it makes, and ties it to a schema version where the
// engine has one (see Catalog).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/schema.h"

namespace vexra::platform::db {

// A stamp of the schema as this process changed it: moved on by every change the catalog
// makes and every schema statement run on PostgreSQL, on any connection. Another process's
// changes do not move it.
std::int64_t process_schema_stamp();

class KnownTables {
 public:
  // The stored name learnt for `table`, or nullopt.
  std::optional<std::string> stored_name(std::string_view table) const;
  void learn_table(std::string_view table, std::string stored_name);

  // The columns learnt for `table`, or nullptr (valid until the next change of this object).
  const std::vector<ColumnInfo>* columns(std::string_view table) const;
  void learn_columns(std::string_view table, std::vector<ColumnInfo> columns);

  // Keeps what was learnt when it was learnt at `version` of the schema; drops it otherwise
  // and starts learning at `version`.
  void hold_at_version(std::int64_t version);

  // Drops everything learnt.
  void forget();

  // Called by the catalog after it changed the schema through this connection: what every
  // connection of the process learnt is dropped at once, and again when the change's
  // outermost transaction ends (settle), since another connection may have learnt the old
  // columns meanwhile.
  void note_schema_change();
  void settle();

 private:
  bool change_pending_ = false;
  std::int64_t version_ = -1;  // -1: not tied to a version
  std::map<std::string, std::string, std::less<>> tables_;
  std::map<std::string, std::vector<ColumnInfo>, std::less<>> columns_;
};

}  // namespace vexra::platform::db
