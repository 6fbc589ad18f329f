// Building blocks for table definitions, for the subsystems' own table files:
//
//   using namespace platform::db::build;
//   keyed_table("EMAILSETTINGS", "MAILTYPE", {text("MAILTYPE", 50), flag("ENABLED")});
#pragma once

#include <string>
#include <vector>

#include "platform/db/schema.h"

namespace vexra::platform::db::build {

ColumnDef text(std::string name, int size);
ColumnDef memo(std::string name);
ColumnDef integer(std::string name);
ColumnDef long_int(std::string name);
ColumnDef double_(std::string name);
ColumnDef currency(std::string name);
ColumnDef flag(std::string name);
ColumnDef datetime(std::string name);
ColumnDef autonumber(std::string name);

// A table keyed by `key_column`, which becomes required (NOT NULL).
TableDef keyed_table(std::string name, std::string key_column, std::vector<ColumnDef> columns);
// A table without a key.
TableDef plain_table(std::string name, std::vector<ColumnDef> columns);

// An index named after the table and its columns.
IndexDef index_on(std::string table, std::vector<std::string> columns, bool unique = false);

// The column of `table` named `name` (any case); std::logic_error when it has none.
ColumnDef column_of(const TableDef& table, const std::string& name);

}  // namespace vexra::platform::db::build
