// The catalog of one database: what tables and columns exist, with their metadata, and the
// schema upkeep the program does at run time (add, rename, resize a column). Names are
// matched without regard to case. A Catalog holds nothing but the connection it was given:
// it may be made for one call and dropped.
//
// Every change runs in one transaction and either happens whole or not at all; in
// particular resize_text_column never loses or cuts a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/schema.h"

namespace vexra::platform::db {

class Catalog {
 public:
  explicit Catalog(Connection& conn) : conn_(conn) {}

  // The table's name as stored (its spelling may differ in case), or nullopt.
  Result<std::optional<std::string>> find_table(std::string_view table);
  Result<bool> table_exists(std::string_view table);

  // Columns in table order. Errc::missing_table when there is no such table.
  Result<std::vector<ColumnInfo>> columns(std::string_view table);
  Result<std::optional<ColumnInfo>> column(std::string_view table, std::string_view column);
  Result<bool> column_exists(std::string_view table, std::string_view column);

  // Creates the table `def.name` (with its indexes) when it does not exist.
  Status create_table(const TableDef& def);

  // Errors: missing_table; duplicate when the column is there already; unsupported for an
  // autonumber added to an existing SQLite table.
  Status add_column(std::string_view table, const ColumnDef& column);

  // Errors: missing_table, missing_column (nothing renamed), duplicate (new name taken).
  Status rename_column(std::string_view table, std::string_view from, std::string_view to);

  // Gives a text (or memo) column the defined size `size` (> 0), keeping every value. When a
  // value is longer than `size` nothing changes and the error is value_too_long. Other
  // column types are refused with invalid_argument.
  Status resize_text_column(std::string_view table, std::string_view column, int size);

 private:
  // The connection's KnownTables, first dropped when the SQLite schema moved on.
  Result<KnownTables*> known();
  // Drops what was learnt; called around every change of the schema made here.
  void forget();
  Result<std::string> stored_table(std::string_view table);
  Result<ColumnInfo> existing_column(const std::string& table, std::string_view column);

  Connection& conn_;
};

}  // namespace vexra::platform::db
