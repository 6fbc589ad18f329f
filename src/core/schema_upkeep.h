// Schema upkeep at run time: make sure a column exists (adding it, or changing a text
// column's width without losing a value), set a column property, rename a column, copy one
// column's values into another.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::core {

// True when the column exists when the call returns (it was there, or it was added).
// The table is created first when missing. type_name: STRING (text of `size`), MEMO, LONG,
// INTEGER, BOOLEAN, DATE (any case); another type name is refused with an error line.
// A column of another width is resized when size is not 0 and add is set (Jet mode; in SQL
// mode the request is only logged); a resize that would cut a value is refused and logged.
bool fnDoesFieldExist(const DbContext& dbs, const std::string& key, const std::string& table,
                      const std::string& field, const std::string& type_name, int size, bool add,
                      int attributes);

// fnDoesFieldExist with a passing fault kept apart: a lock held past the busy time-out or a
// database out of reach, met while reading the table's columns or adding one, is reported as
// any failure to check is ("Error checking if field ... Exists", error-log entry "Resuming
// next") but answered as the error, never as a missing column or a failed change; other
// failures answer false.
Result<bool> ensure_field(const DbContext& dbs, const std::string& key, const std::string& table, const std::string& field,
                          const std::string& type_name, int size, bool add);

// Column properties: the only one the system sets is "Jet OLEDB:Allow Zero Length" (SQL mode:
// "Nullable"), and both engines store empty texts as they are, so there is nothing to change.
void fnSetFieldProperty(const DbContext& dbs, const std::string& key, const std::string& table,
                        const std::string& field, const std::string& property, bool value);

void fnRenameField(const DbContext& dbs, const std::string& key, const std::string& table,
                   const std::string& from, const std::string& to);

// True when at least one row changed.
bool fnCopyFieldValues(const DbContext& dbs, const std::string& key, const std::string& table,
                       const std::string& source, const std::string& target);

void fnRedefineFieldSize(const DbContext& dbs, const std::string& key, const std::string& table,
                         const std::string& field, int size);

// Makes the indexes the schema defines that an installation made before them lacks: those of
// the system and server databases (SQL mode: of every key's tables). Idempotent, and two
// catalog reads per database when nothing is missing. A failure is logged ("UpdateIndexes:"),
// as an error line unless the index is optional: the tables work without it, only slower.
void UpdateIndexes(const DbContext& dbs);

}  // namespace vexra::core
