// An index over the several keys that one value of a column holds (a list of document keys,
// the tags inside a subject), for SQLite, which has none: a table of (KEYVALUE, ID) pairs
// beside the table, filled from the rows already there and kept in step by triggers on every
// insert, delete and update of the two columns, whoever writes them. ID is the row's value
// in `id_column`; rows that share an ID share their keys. Both columns compare without regard
// to ASCII case (NOCASE), as the system's text columns do.
//
// The statements go into an IndexDef's sqlite_sql: "{NAME}" is the pair table, "{TABLE}" the
// table it serves (ddl.h). PostgreSQL does this with a GIN index over an expression instead.
#pragma once

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/schema.h"

namespace vexra::platform::db {

// How a value's keys are split off one by one: a recursive step over the text `rest`.
struct KeySplit {
  std::string start;  // the text to split, from the column's value written `value`
  std::string key;    // the next key in `rest` ('' or NULL: none here)
  std::string rest;   // `rest` after that key
  std::string more;   // whether `rest` may hold another key
};

// The statements that make the pair table, its triggers, and its pairs for the rows there.
std::vector<std::string> sqlite_key_table(const std::string& id_column, const std::string& value_column,
                                          const KeySplit& split);

// The condition that picks the rows having the key given as `?` (twice when `id_may_be_null`:
// a row without an ID is found too), for the table whose pair table is `pair_table`.
std::string sqlite_key_match(const std::string& id_column, const std::string& pair_table, bool id_may_be_null);

// Runs `sql`, which reads the pair table `pair_table` of the table `def` stored as `stored`.
// When the pair table is missing (an installation made before it), the table's missing
// indexes are made and `sql` runs again; Errc::missing_table still when they cannot be.
Result<Rows> query_with_key_table(Connection& conn, const TableDef& def, const std::string& stored,
                                  const std::string& pair_table, const std::string& sql, const Params& params);

// Whether `e` is the missing pair table of query_with_key_table.
bool missing_key_table(const Error& e, const std::string& pair_table);

}  // namespace vexra::platform::db
