// The definitions of every table the system makes, by database. The subsystems register their
// own tables at start-up; the installation maker and the run-time table creation read them
// back. Keys and table names are matched without regard to ASCII case.
//
// Definitions are fixed program data, so registering a table twice, or under a database that
// was not declared, is a programming error (std::logic_error), not a run-time failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/schema.h"

namespace vexra::platform::db {

class SchemaRegistry {
 public:
  // Declares a database; databases are listed in the order they were declared.
  void add_database(std::string key);

  // Adds tables to a declared database, after the ones it holds.
  void add_tables(std::string_view key, std::vector<TableDef> tables);

  // Every declared database with its tables.
  const std::vector<DatabaseSchema>& databases() const { return databases_; }

  // The schema of one key, or nullptr.
  const DatabaseSchema* schema_for(std::string_view key) const;

  // The definition of one table of a key, or nullptr.
  const TableDef* table_def(std::string_view key, std::string_view table) const;

 private:
  std::vector<DatabaseSchema> databases_;
};

}  // namespace vexra::platform::db
