/*
 * Collects table definitions per database key at start-up and answers lookups. add_database must
 * precede add_tables for a key. Both throw std::logic_error on an undeclared key or on a name
 * already present, comparing in any ASCII case. Databases and tables keep their registration
 * order.
 */
#include "platform/text/case.h"
#include "platform/db/schema_registry.h"

#include <stdexcept>
#include <utility>

#include "platform/db/sql.h"

namespace vexra::platform::db {

namespace {

// The database of `key` in `databases`, const or not.
template <class Databases>
auto find_database(Databases& databases, std::string_view key) -> decltype(&databases.front()) {
  // Works for const and non-const vectors; the returned pointer has the constness of the vector.
  for (auto& s : databases) {
    if (platform::text::ascii_iequals(s.key, key)) return &s;
  }
  return nullptr;
}

}  // namespace

void SchemaRegistry::add_database(std::string key) {
  // "orders" after "ORDERS" counts as a duplicate.
  if (schema_for(key)) throw std::logic_error("database " + key + " declared twice");
  databases_.push_back({std::move(key), {}});
}

void SchemaRegistry::add_tables(std::string_view key, std::vector<TableDef> tables) {
  DatabaseSchema* schema = find_database(databases_, key);
  if (!schema) throw std::logic_error("tables for undeclared database " + std::string(key));
  for (auto& t : tables) {
    // Checked table by table as each is pushed, so a duplicate within one call is caught too, and
    // the tables before it stay added.
    if (table_def(schema->key, t.name)) throw std::logic_error("table " + t.name + " registered twice in " + schema->key);
    schema->tables.push_back(std::move(t));
  }
}

const DatabaseSchema* SchemaRegistry::schema_for(std::string_view key) const {
  return find_database(databases_, key);
}

const TableDef* SchemaRegistry::table_def(std::string_view key, std::string_view table) const {
  const DatabaseSchema* s = schema_for(key);
  if (!s) return nullptr;
  for (const auto& t : s->tables) {
    if (platform::text::ascii_iequals(t.name, table)) return &t;
  }
  return nullptr;
}

}  // namespace vexra::platform::db
