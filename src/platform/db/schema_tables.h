// Building blocks of the schema definitions, shared by the per-database files. Private to
// platform/db: other code reads the finished definitions through schema.h.
#pragma once

#include <string>
#include <vector>

#include "platform/db/schema.h"

namespace vexra::platform::db::schema_detail {

// Widths chosen where the stored data gives none, kept in one place so that a value copied
// from one table to another (a document number into a log, a user into a workflow) fits.
inline constexpr int kDocNoWidth = 100;   // document numbers, built from Sub IDs and list items
inline constexpr int kSheetWidth = 50;    // sheet numbers and revisions
inline constexpr int kCodeWidth = 50;     // codes, record IDs, keys, column names, types
inline constexpr int kUserWidth = 50;     // user and group names
inline constexpr int kProjectWidth = 50;  // project names
inline constexpr int kNameWidth = 255;    // names, addresses, subjects, paths, short texts

ColumnDef text(std::string name, int size);
ColumnDef memo(std::string name);
ColumnDef integer(std::string name);
ColumnDef long_int(std::string name);
ColumnDef double_(std::string name);
ColumnDef currency(std::string name);
ColumnDef flag(std::string name);
ColumnDef datetime(std::string name);
ColumnDef autonumber(std::string name);

// Names compare without regard to ASCII case, as the database engines did.
bool same_name(const std::string& a, const std::string& b);

// The column made NOT NULL, for key columns.
ColumnDef required(ColumnDef column);

// A table keyed by `key_column`, which becomes required.
TableDef keyed_table(std::string name, std::string key_column, std::vector<ColumnDef> columns);
// A table without a key.
TableDef plain_table(std::string name, std::vector<ColumnDef> columns);

IndexDef index_on(std::string table, std::vector<std::string> columns, bool unique = false);

// Document-register tables that exist in more than one database (system, archive, scan,
// QORIS); each call returns the same shape.
TableDef newmain_table();
TableDef history_table();
TableDef devhistory_table();
TableDef distribution_table();
TableDef foldertbl_table();
TableDef treegroup_table();
TableDef partslist_table();
TableDef parts_table();
TableDef workflowdocs_table();
// `with_comment` false leaves out the sign-off comment, which the start-up adds to the
// system database's table when it is missing.
TableDef workflowentries_table(bool with_comment);

// A NEWMAIN column by name (case-insensitive), for tables that mirror register fields.
ColumnDef register_column(const std::string& name);

std::vector<TableDef> main_tables();
std::vector<TableDef> arch_tables();
std::vector<TableDef> scan_tables();
std::vector<TableDef> parts_tables();
std::vector<TableDef> log_tables();
std::vector<TableDef> qoris_tables();
std::vector<TableDef> vexra_tables();
std::vector<TableDef> desktop_tables();

}  // namespace vexra::platform::db::schema_detail
