// The core's tables, and the column widths that tables of every subsystem share.
#pragma once

#include "platform/db/schema_registry.h"

namespace vexra::core {

// Widths chosen where the stored data gives none, kept in one place so that a value copied
// from one table to another (a document number into a log, a user into a workflow) fits.
namespace table_widths {
inline constexpr int kDocNoWidth = 100;   // document numbers, built from Sub IDs and list items
inline constexpr int kSheetWidth = 50;    // sheet numbers and revisions
inline constexpr int kCodeWidth = 50;     // codes, record IDs, keys, column names, types
inline constexpr int kUserWidth = 50;     // user and group names
inline constexpr int kProjectWidth = 50;  // project names
inline constexpr int kNameWidth = 255;    // names, addresses, subjects, paths, short texts
}  // namespace table_widths

// Declares every database of db_keys(), in that order, and adds the core's tables: the
// document system's server settings and the desktop database's data sets. Comes before every
// other subsystem's tables.
void register_tables(platform::db::SchemaRegistry& schema);

}  // namespace vexra::core
