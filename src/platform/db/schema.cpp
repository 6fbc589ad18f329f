/*
 * Builds the fixed table definitions of every database key and looks them up by key and table
 * name. Small constructors (text, flag, keyed_table, index_on and the rest) assemble ColumnDef,
 * TableDef and IndexDef values. all_schemas gathers each key's tables once into a function-local
 * static vector. schema_for and table_def walk that vector, matching names with same_name, which
 * ignores ASCII case only. The pointers they return point into that static and stay valid while
 * the program runs.
 */
#include "platform/db/schema.h"

#include <algorithm>
#include <utility>

#include "platform/db/schema_tables.h"

namespace vexra::platform::db {

namespace schema_detail {

namespace {

ColumnDef column(std::string name, ColType type, int size = 0) {
  ColumnDef c;
  c.name = std::move(name);
  c.type = type;
  c.size = size;
  return c;
}

// Only 'A'..'Z' are mapped; every other byte, non-ASCII ones included, passes through unchanged,
// so matching does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The length test comes first so std::equal never reads past the end of b: "Project" matches
// "PROJECT", but "Project" does not match "Projects".
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

ColumnDef text(std::string name, int size) { return column(std::move(name), ColType::text, size); }
ColumnDef memo(std::string name) { return column(std::move(name), ColType::memo); }
ColumnDef integer(std::string name) { return column(std::move(name), ColType::integer); }
ColumnDef long_int(std::string name) { return column(std::move(name), ColType::long_int); }
ColumnDef double_(std::string name) { return column(std::move(name), ColType::double_); }
ColumnDef currency(std::string name) { return column(std::move(name), ColType::currency); }
ColumnDef flag(std::string name) { return column(std::move(name), ColType::flag); }
ColumnDef datetime(std::string name) { return column(std::move(name), ColType::datetime); }
ColumnDef autonumber(std::string name) { return column(std::move(name), ColType::autonumber); }

ColumnDef required(ColumnDef c) {
  c.required = true;
  return c;
}

// Every column whose name matches the key in any case becomes required, but primary_key keeps
// key_column as passed, so key "Id" over column "ID" stores "Id". A key naming no column still
// becomes the primary key, with no column marked.
TableDef keyed_table(std::string name, std::string key_column, std::vector<ColumnDef> columns) {
  for (auto& c : columns) {
    if (same_name(c.name, key_column)) c.required = true;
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

// The name is built before the columns are moved into ix, since a moved-from vector is left
// unspecified: "LINES" with {"OrderId", "Pos"} gives "LINES_OrderId_Pos".
IndexDef index_on(std::string table, std::vector<std::string> columns, bool unique) {
  IndexDef ix;
  ix.name = std::move(table);
  for (const auto& c : columns) ix.name += "_" + c;
  ix.columns = std::move(columns);
  ix.unique = unique;
  return ix;
}

}  // namespace schema_detail

// The key order in this list is the order in which every caller that iterates all_schemas sees the
// databases.
const std::vector<DatabaseSchema>& all_schemas() {
  using namespace schema_detail;
  // Built once; the definitions never change while the program runs.
  static const std::vector<DatabaseSchema> schemas = {
      {"MAIN", main_tables()},   {"ARCH", arch_tables()},       {"SCAN", scan_tables()},
      {"PARTS", parts_tables()}, {"LOG", log_tables()},         {"QORIS", qoris_tables()},
      {"VEXRA", vexra_tables()}, {"DESKTOP", desktop_tables()},
  };
  return schemas;
}

// Linear scan in list order: "main" finds "MAIN", and an unknown key gives nullptr.
const DatabaseSchema* schema_for(const std::string& key) {
  for (const auto& s : all_schemas()) {
    if (schema_detail::same_name(s.key, key)) return &s;
  }
  return nullptr;
}

// Gives nullptr for an unknown key or for a table the key lacks. The same table built for two keys
// is two separate entries.
const TableDef* table_def(const std::string& key, const std::string& table) {
  const DatabaseSchema* s = schema_for(key);
  if (!s) return nullptr;
  for (const auto& t : s->tables) {
    if (schema_detail::same_name(t.name, table)) return &t;
  }
  return nullptr;
}

}  // namespace vexra::platform::db
