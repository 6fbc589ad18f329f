/*
 * Tests SchemaRegistry and the build helpers on a small fixture of two databases. They cover
 * registration order, case-insensitive lookup, std::logic_error on undeclared keys and duplicates,
 * and what keyed_table, index_on and column_of produce.
 */
#include "platform/db/schema_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/schema_build.h"

namespace vexra::platform::db {
namespace {

using namespace build;

// Two databases, declared in an order that is not alphabetical.
SchemaRegistry two_databases() {
  SchemaRegistry r;
  r.add_database("ORDERS");
  r.add_database("Archive");
  r.add_tables("ORDERS", {keyed_table("Customer", "Id", {long_int("ID"), text("Name", 40)})});
  // Registered under "orders", so add_tables must find ORDERS in any case; LINES is appended after
  // Customer.
  r.add_tables("orders", {plain_table("LINES", {long_int("OrderId"), memo("Note")})});
  // A second LINES is allowed in ARCHIVE, because duplicates are checked only within one database.
  r.add_tables("ARCHIVE", {plain_table("LINES", {long_int("OrderId")})});
  return r;
}

TEST(SchemaRegistry, DatabasesAndTablesInTheOrderRegistered) {
  SchemaRegistry r = two_databases();
  std::vector<std::string> keys, tables;
  for (const auto& s : r.databases()) keys.push_back(s.key);
  for (const auto& t : r.schema_for("ORDERS")->tables) tables.push_back(t.name);
  // Archive stays second even though it sorts first alphabetically.
  EXPECT_EQ(keys, (std::vector<std::string>{"ORDERS", "Archive"}));
  EXPECT_EQ(tables, (std::vector<std::string>{"Customer", "LINES"}));
}

TEST(SchemaRegistry, LookupsIgnoreCase) {
  SchemaRegistry r = two_databases();
  ASSERT_NE(r.schema_for("archive"), nullptr);
  EXPECT_EQ(r.schema_for("archive")->key, "Archive");
  EXPECT_EQ(r.schema_for("NOSUCHDB"), nullptr);
  // An empty key matches no declared database.
  EXPECT_EQ(r.schema_for(""), nullptr);

  const TableDef* t = r.table_def("Orders", "CUSTOMER");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "Customer");
  // A table name belongs to its own database: the archive's LINES is another table.
  EXPECT_NE(r.table_def("ORDERS", "lines"), r.table_def("ARCHIVE", "lines"));
  EXPECT_EQ(r.table_def("ARCHIVE", "Customer"), nullptr);
  EXPECT_EQ(r.table_def("NOSUCHDB", "LINES"), nullptr);
}

// Definitions are program data: a slip in them must stop the program at once, not make a
// database without a table.
TEST(SchemaRegistry, RefusesUndeclaredDatabasesAndDuplicates) {
  SchemaRegistry r = two_databases();
  EXPECT_THROW(r.add_tables("NOSUCHDB", {plain_table("T", {long_int("A")})}), std::logic_error);
  EXPECT_THROW(r.add_database("orders"), std::logic_error);
  // "customer" clashes with the existing "Customer" in any case.
  EXPECT_THROW(r.add_tables("ORDERS", {plain_table("customer", {long_int("A")})}), std::logic_error);
  // "T" and "t" in one call: the second is refused after the first has already been added.
  EXPECT_THROW(r.add_tables("ARCHIVE", {plain_table("T", {long_int("A")}), plain_table("t", {long_int("B")})}),
               std::logic_error);
}

TEST(SchemaBuild, KeysIndexesAndColumnLookup) {
  TableDef t = keyed_table("Customer", "Id", {long_int("ID"), text("Name", 40)});
  // primary_key keeps the key as passed, "Id", not the column's spelling "ID".
  EXPECT_EQ(t.primary_key, std::vector<std::string>{"Id"});
  EXPECT_TRUE(t.columns[0].required) << "the key column is matched in any case";
  EXPECT_FALSE(t.columns[1].required);
  EXPECT_TRUE(plain_table("T", {long_int("A")}).primary_key.empty());

  IndexDef ix = index_on("LINES", {"OrderId", "Pos"}, true);
  EXPECT_EQ(ix.name, "LINES_OrderId_Pos");
  EXPECT_EQ(ix.columns, (std::vector<std::string>{"OrderId", "Pos"}));
  EXPECT_TRUE(ix.unique);

  // Looking up "NAME" returns the column as defined, "Name", with type text and size 40.
  ColumnDef name = column_of(t, "NAME");
  EXPECT_EQ(name.name, "Name");
  EXPECT_EQ(name.type, ColType::text);
  EXPECT_EQ(name.size, 40);
  EXPECT_THROW(column_of(t, "Phone"), std::logic_error);
}

}  // namespace
}  // namespace vexra::platform::db
