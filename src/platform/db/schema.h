// One schema definition for every table the system reads or writes, per database key.
// Both SQL dialects (SQLite, PostgreSQL) are generated from it by the db layer. Columns that
// the program itself adds at run time (schema upkeep) are left out on purpose.
#pragma once

#include <string>
#include <vector>

namespace vexra::platform::db {

// Column types as the original database files knew them.
enum class ColType {
  text,        // text of at most `size` characters (Jet TEXT(n))
  memo,        // long text, no limit
  byte,        // 0..255
  integer,     // 16-bit integer
  long_int,    // 32-bit integer
  double_,     // floating point
  currency,    // money, stored as a double
  flag,        // Yes/No: stored as -1 (true) and 0 (false)
  datetime,    // date and time, second precision; the empty date is 1900-01-01
  autonumber,  // 32-bit integer numbered by the engine
  binary,      // OLE object / binary data
};

struct ColumnDef {
  std::string name;
  ColType type = ColType::text;
  int size = 0;             // defined size for text columns (characters); 0 otherwise
  bool required = false;    // NOT NULL
};

struct IndexDef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
};

struct TableDef {
  std::string name;                       // canonical spelling, as the code names it
  std::vector<ColumnDef> columns;
  std::vector<std::string> primary_key;   // empty: none
  std::vector<IndexDef> indexes;
};

// The tables of one database key ("MAIN", "ARCH", "SCAN", "PARTS", "LOG", "QORIS", "VEXRA",
// "DESKTOP"). The key names the database; see db_keys for file names and SQL-mode suffixes.
struct DatabaseSchema {
  std::string key;
  std::vector<TableDef> tables;
};

// Every database of an installation, in a fixed order.
const std::vector<DatabaseSchema>& all_schemas();

// The schema of one key (case-insensitive), or nullptr.
const DatabaseSchema* schema_for(const std::string& key);

// The definition of one table of a key (both case-insensitive), or nullptr.
const TableDef* table_def(const std::string& key, const std::string& table);

}  // namespace vexra::platform::db
