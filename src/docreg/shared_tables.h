// Document-register tables that exist in more than one database (system, archive, scan,
// QORIS, parts); each call returns the same shape. Used by the register's table definitions.
#pragma once

#include "platform/db/schema.h"

namespace vexra::docreg {

platform::db::TableDef newmain_table();
platform::db::TableDef history_table();
platform::db::TableDef devhistory_table();
platform::db::TableDef distribution_table();
platform::db::TableDef foldertbl_table();
platform::db::TableDef treegroup_table();
platform::db::TableDef partslist_table();
platform::db::TableDef parts_table();
platform::db::TableDef workflowdocs_table();
// `with_comment` false leaves out the sign-off comment, which the start-up adds to the
// system database's table when it is missing.
platform::db::TableDef workflowentries_table(bool with_comment);

}  // namespace vexra::docreg
