/*
 * Public counterparts of the schema constructors, for subsystems that define their own tables.
 * Each column helper makes a ColumnDef with its type and, for text, its size. keyed_table and
 * plain_table wrap columns into a TableDef, index_on names an index after its table and columns,
 * and column_of fetches a defined column back. Names are matched with
 * platform::text::ascii_iequals.
 */
#include "platform/text/case.h"
#include "platform/db/schema_build.h"

#include <stdexcept>
#include <utility>

#include "platform/db/sql.h"

namespace vexra::platform::db::build {

namespace {

ColumnDef column(std::string name, ColType type, int size = 0) {
  ColumnDef c;
  c.name = std::move(name);
  c.type = type;
  c.size = size;
  return c;
}

}  // namespace

ColumnDef text(std::string name, int size) { return column(std::move(name), ColType::text, size); }
ColumnDef memo(std::string name) { return column(std::move(name), ColType::memo); }
ColumnDef integer(std::string name) { return column(std::move(name), ColType::integer); }
ColumnDef long_int(std::string name) { return column(std::move(name), ColType::long_int); }
ColumnDef double_(std::string name) { return column(std::move(name), ColType::double_); }
ColumnDef currency(std::string name) { return column(std::move(name), ColType::currency); }
ColumnDef flag(std::string name) { return column(std::move(name), ColType::flag); }
ColumnDef datetime(std::string name) { return column(std::move(name), ColType::datetime); }
ColumnDef autonumber(std::string name) { return column(std::move(name), ColType::autonumber); }

// The key column is made required in whatever case it is written, while primary_key keeps the
// spelling given, e.g. "Id" over column "ID".
TableDef keyed_table(std::string name, std::string key_column, std::vector<ColumnDef> columns) {
  for (auto& c : columns) {
    if (platform::text::ascii_iequals(c.name, key_column)) c.required = true;
  }
  TableDef t = plain_table(std::move(name), std::move(columns));
  t.primary_key = {std::move(key_column)};
  return t;
}

TableDef plain_table(std::string name, std::vector<ColumnDef> columns) {
  TableDef t;
  t.name = std::move(name);
  t.columns = std::move(columns);
  return t;
}

// Columns are appended to the name before the move into ix: ("LINES", {"OrderId", "Pos"}) gives
// "LINES_OrderId_Pos".
IndexDef index_on(std::string table, std::vector<std::string> columns, bool unique) {
  IndexDef ix;
  ix.name = std::move(table);
  for (const auto& c : columns) ix.name += "_" + c;
  ix.columns = std::move(columns);
  ix.unique = unique;
  return ix;
}

// Returns a copy of the first column matching in any case. A missing column is a slip in the
// definitions, so it throws rather than returning an empty ColumnDef.
ColumnDef column_of(const TableDef& table, const std::string& name) {
  for (const auto& c : table.columns) {
    if (platform::text::ascii_iequals(c.name, name)) return c;
  }
  throw std::logic_error("no column " + name + " in " + table.name);
}

}  // namespace vexra::platform::db::build
