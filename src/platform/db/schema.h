// Table and column definitions as types. The subsystems define their own tables with them
// (schema_build.h) and register them (schema_registry.h); both SQL dialects (SQLite,
// PostgreSQL) are generated from the definitions by ddl.h.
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
  // An index that columns alone cannot describe (over the several keys one value holds, or
  // over parts of a text): the statements that make it, per engine, "{TABLE}" standing for
  // the quoted table and "{NAME}" for the index's name. It is made when nothing of that name
  // exists, all its statements in one transaction; an engine without statements gets none.
  std::vector<std::string> sqlite_sql = {}, pg_sql = {};
  // Made where the engine allows it: a failure leaves the table without it, not without a
  // schema (an extension the server does not offer, say).
  bool optional = false;

  bool custom() const { return !sqlite_sql.empty() || !pg_sql.empty(); }
};

struct TableDef {
  std::string name;                       // canonical spelling, as the code names it
  std::vector<ColumnDef> columns;
  std::vector<std::string> primary_key;   // empty: none
  std::vector<IndexDef> indexes;
};

// The tables of one database, named by its key ("MAIN", "VEXRA", ...).
struct DatabaseSchema {
  std::string key;
  std::vector<TableDef> tables;
};

// A column as a database's catalog holds it.
struct ColumnInfo {
  std::string name;  // as stored
  ColType type = ColType::text;  // ColType::autonumber for a column the engine numbers
  int size = 0;      // defined size of a text column; 0 for every other type
  bool required = false;

  bool autonumber() const { return type == ColType::autonumber; }

  ColumnDef def() const { return ColumnDef{name, type, size, required}; }
};

}  // namespace vexra::platform::db
